#include "platform/TrayItemFactory.h"

#include "platform/StatusNotifierTrayItem.h"
#include "platform/SystemTrayItem.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <algorithm>
#include <climits>

namespace tarnwick::platform {

namespace {

QCoro::Task<QDBusMessage> callWithin(QDBusConnection bus, QDBusMessage call, std::chrono::milliseconds timeout) {
    const QDBusPendingCall pending =
        bus.asyncCall(call, static_cast<int>(std::clamp<qint64>(timeout.count(), 1, INT_MAX)));
    co_return co_await pending;
}

QDBusMessage nameHasOwner(const QString &name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << name;
    return call;
}

} // namespace

QCoro::Task<TrayItemFactory::Kind> TrayItemFactory::choose(QDBusConnection bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        co_return Kind::SystemTray;
    }
    const QDBusMessage call = nameHasOwner(StatusNotifierTrayItem::watcherService);
    const QDBusMessage reply = co_await callWithin(bus, call, timeout);
    const bool watcherRuns = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
                             reply.arguments().constFirst().toBool();
    co_return watcherRuns ? Kind::StatusNotifier : Kind::SystemTray;
}

std::unique_ptr<TrayItem> TrayItemFactory::make(Kind kind, QDBusConnection bus) {
    switch (kind) {
    case Kind::StatusNotifier:
        return std::make_unique<StatusNotifierTrayItem>(std::move(bus), StatusNotifierTrayItem::defaultId, QString(),
                                                        StatusNotifierTrayItem::defaultCallTimeout);
    case Kind::SystemTray:
        break;
    }
    return std::make_unique<SystemTrayItem>();
}

QCoro::Task<std::unique_ptr<TrayItem>> TrayItemFactory::create(QDBusConnection bus, std::chrono::milliseconds timeout) {
    const Kind kind = co_await choose(bus, timeout);
    co_return make(kind, std::move(bus));
}

} // namespace tarnwick::platform
