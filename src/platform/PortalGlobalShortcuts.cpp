/*
 * Binds global shortcuts through the desktop portal and reports their presses and releases as Qt
 * signals. bind() opens the portal session on first use, keeps its handle in session_, and then
 * sends BindShortcuts in it; later binds reuse that session. The portal's Activated and
 * Deactivated signals are passed on only when they name this session. Each wait in bind() may
 * outlast a close or the object itself, so generation_ and a QPointer are checked after it.
 */
#include "platform/PortalGlobalShortcuts.h"

#include "platform/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>

namespace tarnwick::platform {

namespace {

struct Shortcut {
    QString id;
    QVariantMap properties;
};

// Writes the D-Bus structure (sa{sv}); the reader below must take the two fields in the same
// order. Both operators sit in Shortcut's own namespace so that QtDBus's templates find them, for
// the elements of a QList<Shortcut> too.
QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// The session and shortcut a signal names: Activated/Deactivated (o session_handle, s shortcut_id, t, a{sv}).
std::optional<std::pair<QString, QString>> signalled(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const QVariant session = arguments.at(0);
    // The handle is accepted either as an object path or as a plain string.
    const QString path = session.metaType() == QMetaType::fromType<QDBusObjectPath>()
                             ? session.value<QDBusObjectPath>().path()
                             : session.toString();
    return std::pair{path, arguments.at(1).toString()};
}

} // namespace

} // namespace tarnwick::platform

// The macro must stand outside any namespace and ahead of the first use of Shortcut in a QVariant,
// so the namespace is closed for it and opened again below.
Q_DECLARE_METATYPE(tarnwick::platform::Shortcut)

namespace tarnwick::platform {

namespace {

// BindShortcuts (o session_handle, a(sa{sv}) shortcuts, s parent_window), before the options.
QVariantList bindArguments(const QString &session, const QString &id, const QString &description,
                           const QString &preferredTrigger) {
    const QList<Shortcut> shortcuts{
        {id, {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), preferredTrigger}}}};
    // The handle is wrapped in QDBusObjectPath because a bare QString would be sent with the D-Bus
    // type s instead of o.
    return {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString()};
}

// The trigger description the desktop gave `id` in a BindShortcuts answer; empty when it gave none.
QString boundTrigger(const QVariantMap &results, const QString &id) {
    const QVariant given = results.value(QStringLiteral("shortcuts"));
    QString trigger;
    // A nested a(sa{sv}) arrives still undecoded, as a QDBusArgument. A missing entry, or one of
    // another kind, leaves the trigger empty.
    if (given.canConvert<QDBusArgument>()) {
        QList<Shortcut> list;
        given.value<QDBusArgument>() >> list;
        for (const Shortcut &shortcut : std::as_const(list)) {
            if (shortcut.id == id) {
                trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
            }
        }
    }
    return trigger;
}

void closeSession(QDBusConnection &bus, const QString &session) {
    bus.send(QDBusMessage::createMethodCall(DesktopPortal::service, session,
                                            QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus)) {
    // QtDBus marshals only types it has been told of, so the structure and its list are registered
    // before any bind can send them.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    // Connected once for the object's whole life, before a session exists; the slots sort the
    // signals by session handle.
    bus_.connect(DesktopPortal::service, DesktopPortal::path, interface, QStringLiteral("Activated"), this,
                 SLOT(portalActivated(QDBusMessage)));
    bus_.connect(DesktopPortal::service, DesktopPortal::path, interface, QStringLiteral("Deactivated"), this,
                 SLOT(portalDeactivated(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    close();
}

QCoro::Task<bool> PortalGlobalShortcuts::offered(QDBusConnection bus) {
    const std::optional<uint> version = co_await DesktopPortal::version(bus, interface);
    co_return version.has_value() && *version >= 1;
}

// The strings are taken by value so that they live in the coroutine's frame across the waits; a
// reference could outlast the caller's string.
QCoro::Task<std::optional<QString>> PortalGlobalShortcuts::bind(QString id, QString description,
                                                                QString preferredTrigger) {
    QPointer self(this);
    // close() and sessionClosed() raise the count. A bind begun at 0 that wakes to find 1 gives
    // up, even if a newer session is open by then.
    const quint64 generation = generation_;
    if (session_.isEmpty()) {
        const std::optional<DesktopPortal::Answer> created =
            co_await DesktopPortal::request(bus_, interface, QStringLiteral("CreateSession"), {},
                                            DesktopPortal::sessionOptions(QStringLiteral("tarnwick_keys")));
        // self is tested first: generation_ can be read only while the object lives.
        if (!self || generation != generation_ || !created || !created->granted()) {
            co_return std::nullopt;
        }
        const QString session = DesktopPortal::sessionHandle(created->results);
        if (session.isEmpty()) {
            co_return std::nullopt;
        }
        if (!session_.isEmpty()) { // another bind opened one meanwhile
            // The new session is surplus; this shortcut goes into the one already held.
            closeSession(bus_, session);
        } else {
            session_ = session;
            // The desktop may end the session (its shortcut settings, a restart): then the next bind opens another.
            bus_.connect(DesktopPortal::service, session_, QStringLiteral("org.freedesktop.portal.Session"),
                         QStringLiteral("Closed"), this, SLOT(sessionClosed()));
        }
    }
    const QVariantList arguments = bindArguments(session_, id, description, preferredTrigger);
    const std::optional<DesktopPortal::Answer> bound =
        co_await DesktopPortal::request(bus_, interface, QStringLiteral("BindShortcuts"), arguments, QVariantMap());
    if (!self || generation != generation_ || !bound || !bound->granted()) {
        co_return std::nullopt;
    }
    co_return boundTrigger(bound->results, id);
}

void PortalGlobalShortcuts::close() {
    // Raised even when no session is open, so that a bind still waiting for CreateSession does not
    // store one after the close.
    ++generation_;
    if (session_.isEmpty()) {
        return;
    }
    // The disconnect names the path held in session_, so it must run before the clear.
    forget();
    closeSession(bus_, session_);
    session_.clear();
}

void PortalGlobalShortcuts::forget() {
    bus_.disconnect(DesktopPortal::service, session_, QStringLiteral("org.freedesktop.portal.Session"),
                    QStringLiteral("Closed"), this, SLOT(sessionClosed()));
}

// The desktop has already ended the session, so no Close is sent; a bind still waiting in it gives
// up because of the raised count.
void PortalGlobalShortcuts::sessionClosed() {
    ++generation_;
    forget();
    session_.clear();
}

void PortalGlobalShortcuts::portalActivated(const QDBusMessage &message) {
    const auto named = signalled(message);
    // A message whose handle cannot be read yields an empty path, which would equal an empty
    // session_; the isEmpty() test keeps that from passing as a match.
    if (named && !session_.isEmpty() && named->first == session_) {
        emit activated(named->second);
    }
}

void PortalGlobalShortcuts::portalDeactivated(const QDBusMessage &message) {
    const auto named = signalled(message);
    if (named && !session_.isEmpty() && named->first == session_) {
        emit deactivated(named->second);
    }
}

} // namespace tarnwick::platform

#include "moc_PortalGlobalShortcuts.cpp"
