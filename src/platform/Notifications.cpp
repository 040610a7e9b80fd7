#include "platform/Notifications.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace tarnwick::platform {

namespace {

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");

// The label of the default action; most servers show none and take a click on the notification instead.
const QString defaultActionTitle = QStringLiteral("Open");

int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::clamp<qint64>(timeout.count(), 1, INT_MAX));
}

QCoro::Task<QDBusMessage> callWithin(QDBusConnection bus, QDBusMessage call, std::chrono::milliseconds timeout) {
    const QDBusPendingCall pending = bus.asyncCall(call, milliseconds(timeout));
    co_return co_await pending;
}

// Calls go to the server's unique name rather than the well-known one: the ids it gives belong to it alone.
QDBusMessage serverCall(const QString &owner, const QString &method, const QVariantList &arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(owner, serverPath, serverInterface, method);
    call.setArguments(arguments);
    return call;
}

QString failureText(const QDBusMessage &reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    }
    return QStringLiteral("The notification server gave an answer of the wrong form");
}

Notifications::PostResult postResult(Notifications::Status status, QString errorText, uint serverId = 0) {
    Notifications::PostResult result;
    result.status = status;
    result.serverId = serverId;
    result.errorText = std::move(errorText);
    return result;
}

QCoro::Task<bool> closeNotification(QDBusConnection bus, QString owner, uint serverId,
                                    std::chrono::milliseconds timeout) {
    // Built outside the co_await: GCC 12 rejects QStringLiteral and braced lists inside one.
    const QDBusMessage call = serverCall(owner, QStringLiteral("CloseNotification"), {serverId});
    const QDBusMessage reply = co_await callWithin(std::move(bus), call, timeout);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

Notifications::Notifications(QObject *parent)
    : Notifications(QDBusConnection::sessionBus(), defaultCallTimeout, parent) {}

Notifications::Notifications(QDBusConnection bus, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , callTimeout_(callTimeout) {
    // Signals from any sender reach the handlers, which keep only those of the current owner of the name.
    bus_.connect(QString(), serverPath, serverInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(handleActionInvoked(QDBusMessage)));
    bus_.connect(QString(), serverPath, serverInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(handleNotificationClosed(QDBusMessage)));
    watcher_ = new QDBusServiceWatcher(serverName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });
}

Notifications::~Notifications() {
    bus_.disconnect(QString(), serverPath, serverInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(handleActionInvoked(QDBusMessage)));
    bus_.disconnect(QString(), serverPath, serverInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(handleNotificationClosed(QDBusMessage)));
}

void Notifications::setCategories(QList<Category> categories) {
    categories_ = std::move(categories);
}

QList<Notifications::Category> Notifications::categories() const {
    return categories_;
}

std::optional<Notifications::Category> Notifications::category(const QString &identifier) const {
    for (const Category &candidate : categories_) {
        if (candidate.identifier == identifier) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString Notifications::escapeMarkup(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        case u'\'':
            escaped += QLatin1String("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QCoro::Task<std::optional<QString>> Notifications::currentOwner() {
    QPointer<Notifications> self(this);
    if (!bus_.isConnected()) {
        co_return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call.setArguments({serverName});
    const QDBusMessage reply = co_await callWithin(bus_, call, callTimeout_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    const QString owner = reply.arguments().constFirst().toString();
    if (owner.isEmpty()) {
        co_return std::nullopt;
    }
    if (self) {
        ownerChanged(owner);
    }
    co_return owner;
}

QCoro::Task<bool> Notifications::rendersBodyMarkup(QString owner) {
    QPointer<Notifications> self(this);
    if (server_.owner == owner && server_.bodyMarkup) {
        co_return *server_.bodyMarkup;
    }
    const QDBusMessage call = serverCall(owner, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await callWithin(bus_, call, callTimeout_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return true; // unknown: escape, which is safe either way
    }
    const bool markup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    if (self && self->server_.owner == owner) {
        self->server_.bodyMarkup = markup;
    }
    co_return markup;
}

void Notifications::ownerChanged(const QString &newOwner) {
    if (newOwner == server_.owner) {
        return;
    }
    // The ids of the old server mean nothing to a new one, and its notifications went with it.
    delivered_.clear();
    byServerId_.clear();
    server_ = Server{newOwner, std::nullopt};
}

QCoro::Task<Notifications::Permission> Notifications::permission() {
    const std::optional<QString> owner = co_await currentOwner();
    co_return owner ? Permission::Allowed : Permission::Unavailable;
}

QCoro::Task<Notifications::PostResult> Notifications::post(Request request) {
    QPointer<Notifications> self(this);
    if (request.identifier.isEmpty()) {
        co_return postResult(Status::Failed, QStringLiteral("The notification has no identifier"));
    }
    const std::optional<QString> owner = co_await currentOwner();
    if (!self) {
        co_return postResult(Status::Failed, QStringLiteral("The notification centre went away"));
    }
    if (!owner) {
        co_return postResult(Status::Unavailable, QStringLiteral("No notification server is running"));
    }
    const bool markup = co_await rendersBodyMarkup(*owner);
    if (!self) {
        co_return postResult(Status::Failed, QStringLiteral("The notification centre went away"));
    }

    QString body = request.body;
    if (!request.subtitle.isEmpty()) {
        body = body.isEmpty() ? request.subtitle : request.subtitle + QLatin1Char('\n') + body;
    }
    if (markup) {
        body = escapeMarkup(body);
    }
    QStringList actions;
    if (const std::optional<Category> chosen = category(request.categoryIdentifier)) {
        for (const Action &action : chosen->actions) {
            actions << action.identifier << action.title;
        }
    }
    actions << defaultActionIdentifier << defaultActionTitle;
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    if (request.urgency) {
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(*request.urgency)));
    }
    if (!request.hintCategory.isEmpty()) {
        hints.insert(QStringLiteral("category"), request.hintCategory);
    }
    if (!request.imagePath.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(request.imagePath).toString());
    }
    if (!request.soundName.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), request.soundName);
    }
    const auto earlier = delivered_.constFind(request.identifier);
    const uint replacesId = earlier != delivered_.constEnd() ? earlier->serverId : 0u;

    const QDBusMessage notify = serverCall(*owner, QStringLiteral("Notify"),
                                           {appName, replacesId, QString(), request.title, body, actions, hints, -1});
    const QDBusMessage reply = co_await callWithin(bus_, notify, callTimeout_);
    if (!self) {
        co_return postResult(Status::Failed, QStringLiteral("The notification centre went away"));
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        co_return postResult(Status::Failed, failureText(reply));
    }
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (serverId == 0) {
        co_return postResult(Status::Failed, QStringLiteral("The notification server gave no id"));
    }
    if (server_.owner != *owner) {
        co_return postResult(Status::Failed, QStringLiteral("The notification server went away"));
    }

    // The identifier now names this notification. Whatever it named before (a server that did not
    // replace, or a post of the same identifier that finished in between) is closed, so one is left.
    std::optional<uint> superseded;
    if (const auto previous = delivered_.constFind(request.identifier);
        previous != delivered_.constEnd() && previous->serverId != serverId) {
        superseded = previous->serverId;
        byServerId_.remove(previous->serverId);
    }
    if (const QString holder = byServerId_.value(serverId); !holder.isEmpty() && holder != request.identifier) {
        delivered_.remove(holder); // the server reused the id of one that has gone
    }
    delivered_.insert(request.identifier, Delivered{request.identifier, serverId, request.categoryIdentifier,
                                                    request.threadIdentifier, request.userInfo});
    byServerId_.insert(serverId, request.identifier);
    if (superseded) {
        co_await closeNotification(bus_, *owner, *superseded, callTimeout_);
    }
    co_return postResult(Status::Posted, QString(), serverId);
}

void Notifications::forget(const QString &identifier) {
    const auto entry = delivered_.constFind(identifier);
    if (entry == delivered_.constEnd()) {
        return;
    }
    byServerId_.remove(entry->serverId);
    delivered_.erase(entry);
}

QCoro::Task<bool> Notifications::withdraw(QString identifier) {
    const auto entry = delivered_.constFind(identifier);
    if (entry == delivered_.constEnd()) {
        co_return false;
    }
    const uint serverId = entry->serverId;
    forget(identifier);
    co_return co_await closeNotification(bus_, server_.owner, serverId, callTimeout_);
}

QCoro::Task<void> Notifications::withdrawAll() {
    QList<QDBusPendingCall> pending;
    for (const Delivered &entry : std::as_const(delivered_)) {
        pending.append(bus_.asyncCall(serverCall(server_.owner, QStringLiteral("CloseNotification"), {entry.serverId}),
                                      milliseconds(callTimeout_)));
    }
    delivered_.clear();
    byServerId_.clear();
    for (const QDBusPendingCall &call : std::as_const(pending)) {
        co_await call;
    }
}

QList<Notifications::Delivered> Notifications::delivered() const {
    QList<Delivered> entries = delivered_.values();
    std::sort(entries.begin(), entries.end(),
              [](const Delivered &a, const Delivered &b) { return a.identifier < b.identifier; });
    return entries;
}

std::optional<Notifications::Delivered> Notifications::deliveredNotification(const QString &identifier) const {
    const auto entry = delivered_.constFind(identifier);
    if (entry == delivered_.constEnd()) {
        return std::nullopt;
    }
    return *entry;
}

bool Notifications::fromServer(const QDBusMessage &message) const {
    return !server_.owner.isEmpty() && message.service() == server_.owner;
}

void Notifications::handleActionInvoked(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (!fromServer(message) || arguments.size() < 2) {
        return;
    }
    const QString identifier = byServerId_.value(arguments.at(0).toUInt());
    if (identifier.isEmpty()) {
        return; // not one of ours
    }
    const QString actionIdentifier = arguments.at(1).toString();
    const QVariantMap userInfo = delivered_.value(identifier).userInfo;
    emit actionInvoked(identifier, actionIdentifier, userInfo);
}

void Notifications::handleNotificationClosed(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (!fromServer(message) || arguments.size() < 2) {
        return;
    }
    const QString identifier = byServerId_.value(arguments.at(0).toUInt());
    if (identifier.isEmpty()) {
        return;
    }
    forget(identifier);
    emit closed(identifier, arguments.at(1).toUInt());
}

} // namespace tarnwick::platform

#include "moc_Notifications.cpp"
