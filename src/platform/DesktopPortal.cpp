#include "platform/DesktopPortal.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace tarnwick::platform {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Catches the Response of one request object.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    ResponseCatcher(QDBusConnection bus, QString path)
        : bus_(std::move(bus)) {
        listen(std::move(path));
    }
    ~ResponseCatcher() override { stop(); }

    void listen(QString path) {
        stop();
        path_ = std::move(path);
        bus_.connect(DesktopPortal::service, path_, requestInterface, QStringLiteral("Response"), this,
                     SLOT(respond(uint, QVariantMap)));
    }
    const QString &path() const { return path_; }
    const std::optional<DesktopPortal::Answer> &answer() const { return answer_; }

signals:
    void answered();

private slots:
    void respond(uint response, const QVariantMap &results) {
        if (!answer_) {
            answer_ = DesktopPortal::Answer{response, results};
            emit answered();
        }
    }

private:
    void stop() {
        if (!path_.isEmpty()) {
            bus_.disconnect(DesktopPortal::service, path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(respond(uint, QVariantMap)));
        }
    }

    QDBusConnection bus_;
    QString path_;
    std::optional<DesktopPortal::Answer> answer_;
};

} // namespace

QString DesktopPortal::token(const QString &prefix) {
    static quint64 serial = 0;
    return QStringLiteral("%1%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++serial);
}

QVariantMap DesktopPortal::sessionOptions(const QString &prefix) {
    return {{QStringLiteral("session_handle_token"), token(prefix)}};
}

QString DesktopPortal::requestPath(const QDBusConnection &bus, const QString &token) {
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    return path + QStringLiteral("/request/") + sender + u'/' + token;
}

QString DesktopPortal::sessionHandle(const QVariantMap &results) {
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return handle.value<QDBusObjectPath>().path();
    }
    return handle.toString();
}

QCoro::Task<std::optional<DesktopPortal::Answer>> DesktopPortal::request(QDBusConnection bus, QString interface,
                                                                         QString method, QVariantList arguments,
                                                                         QVariantMap options) {
    if (!bus.isConnected()) {
        co_return std::nullopt;
    }
    // Listening before the call, on the path the portal will use, so a quick answer is not lost.
    const QString handleToken = token(QStringLiteral("tarnwick"));
    options.insert(QStringLiteral("handle_token"), handleToken);
    ResponseCatcher catcher(bus, requestPath(bus, handleToken));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    arguments << options;
    call.setArguments(arguments);
    const QDBusPendingReply<QDBusObjectPath> reply =
        co_await bus.asyncCall(call, int(std::chrono::milliseconds(answerLimit).count()));
    if (reply.isError()) {
        co_return std::nullopt;
    }
    if (reply.value().path() != catcher.path()) {
        catcher.listen(reply.value().path()); // a portal older than handle tokens names its own
    }
    if (!catcher.answer()) {
        co_await qCoro(&catcher, &ResponseCatcher::answered, answerLimit);
    }
    co_return catcher.answer();
}

QCoro::Task<std::optional<uint>> DesktopPortal::version(QDBusConnection bus, QString interface) {
    if (!bus.isConnected()) {
        co_return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << QStringLiteral("version");
    // The bus starts the portal on the first call; a desktop's portal is up within seconds.
    const QDBusPendingReply<QDBusVariant> reply = co_await bus.asyncCall(call, 25000);
    if (reply.isError()) {
        co_return std::nullopt;
    }
    bool ok = false;
    const uint version = reply.value().variant().toUInt(&ok);
    co_return ok ? std::optional<uint>(version) : std::nullopt;
}

} // namespace tarnwick::platform

#include "DesktopPortal.moc"
