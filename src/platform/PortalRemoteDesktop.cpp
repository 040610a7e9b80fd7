/*
 * Types keysyms into the focused window through one RemoteDesktop portal session. start() lets one
 * attempt run at a time and leaves the work to runStart(), which sends CreateSession,
 * SelectDevices and Start in that order. session_ is set as soon as the session is created, but
 * started_ only once a keyboard is granted, and notifyKeysyms() sends nothing before that. The
 * session ends through close() on this side or sessionClosed() on the desktop's, and both reset
 * the two fields.
 */
#include "platform/PortalRemoteDesktop.h"

#include "platform/DesktopPortal.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QPointer>

#include <xkbcommon/xkbcommon.h>

namespace tarnwick::platform {

namespace {

const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(QDBusConnection bus, TokenStore tokens, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , tokens_(std::move(tokens)) {}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    close();
}

QCoro::Task<std::optional<uint>> PortalRemoteDesktop::offeredVersion(QDBusConnection bus) {
    co_return co_await DesktopPortal::version(bus, interface);
}

std::optional<quint32> PortalRemoteDesktop::keysymFor(char32_t codePoint) {
    // Line break and tab are picked out first, since the control character test below would refuse
    // them. A carriage return (0x0d) is refused there.
    if (codePoint == U'\n') {
        return XKB_KEY_Return;
    }
    if (codePoint == U'\t') {
        return XKB_KEY_Tab;
    }
    // Control characters would reach the window as keys of their own (Escape, Delete), or as nothing.
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0) || (codePoint >= 0xd800 && codePoint < 0xe000) ||
        codePoint > 0x10ffff) {
        return std::nullopt;
    }
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
    if (keysym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return keysym;
}

QCoro::Task<bool> PortalRemoteDesktop::start() {
    QPointer self(this);
    if (started_) {
        co_return true;
    }
    if (starting_) {
        // The signal comes for a failed start too, so the result is read from started_ afterwards,
        // once self shows that the object still lives.
        co_await qCoro(this, &PortalRemoteDesktop::startEnded);
        co_return self && self->started_;
    }
    starting_ = true;
    const bool started = co_await runStart();
    if (!self) {
        co_return false;
    }
    // The state is settled before startEnded() goes out, because waiting callers act on it. Any
    // failed start sets declined_, and a later successful one clears it.
    starting_ = false;
    declined_ = !started;
    emit startEnded();
    co_return started;
}

QCoro::Task<bool> PortalRemoteDesktop::runStart() {
    QPointer self(this);
    const std::optional<uint> version = co_await DesktopPortal::version(bus_, interface);
    if (!self || !version) {
        co_return false;
    }
    const std::optional<DesktopPortal::Answer> created =
        co_await DesktopPortal::request(bus_, interface, QStringLiteral("CreateSession"), QVariantList(),
                                        DesktopPortal::sessionOptions(QStringLiteral("tarnwick_typing")));
    if (!self || !created || !created->granted()) {
        co_return false;
    }
    const QString session = DesktopPortal::sessionHandle(created->results);
    if (session.isEmpty()) {
        co_return false;
    }
    // Stored before the user is asked, so that close() and the desktop's Closed signal can end the
    // session while SelectDevices or Start is still waiting.
    session_ = session;
    bus_.connect(DesktopPortal::service, session_, sessionInterface, QStringLiteral("Closed"), this,
                 SLOT(sessionClosed()));

    QVariantMap devices;
    devices.insert(QStringLiteral("types"), keyboardDevice);
    // Version 1 has no persist_mode or restore_token, so both options are left out for it.
    const bool persists = *version >= 2;
    if (persists) {
        devices.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        // Either function of the store may be unset, and calling an empty std::function would
        // throw.
        const QString kept = tokens_.storedToken ? tokens_.storedToken() : QString();
        if (!kept.isEmpty()) {
            devices.insert(QStringLiteral("restore_token"), kept);
        }
    }
    const QVariantList selecting{QVariant::fromValue(QDBusObjectPath(session))};
    const std::optional<DesktopPortal::Answer> selected =
        co_await DesktopPortal::request(bus_, interface, QStringLiteral("SelectDevices"), selecting, devices);
    // A changed session_ means the session ended during the wait; close() then finds it empty and
    // does nothing.
    if (!self || session_ != session || !selected || !selected->granted()) {
        if (self) {
            close();
        }
        co_return false;
    }
    const QVariantList starting{QVariant::fromValue(QDBusObjectPath(session)), QString()};
    const std::optional<DesktopPortal::Answer> answer =
        co_await DesktopPortal::request(bus_, interface, QStringLiteral("Start"), starting, QVariantMap());
    if (!self || session_ != session) {
        co_return false;
    }
    // Approval alone is not enough: the keyboard bit must be among the granted devices. An answer
    // of 3 passes (3 & 1 is 1), while 2 gives 0 and the session is closed.
    if (!answer || !answer->granted() ||
        (answer->results.value(QStringLiteral("devices")).toUInt() & keyboardDevice) == 0) {
        close();
        co_return false;
    }
    if (persists && tokens_.keepToken) {
        // A token is good for one restore: the one given now replaces the one offered.
        tokens_.keepToken(answer->results.value(QStringLiteral("restore_token")).toString());
    }
    started_ = true;
    co_return true;
}

// The list is taken by value, so the loop's references stay valid across the waits. The first
// failure stops the loop, and events already answered stay delivered. An empty list gives true
// without looking at the session.
QCoro::Task<bool> PortalRemoteDesktop::notifyKeysyms(QList<std::pair<quint32, bool>> events) {
    QPointer self(this);
    for (const auto &[keysym, pressed] : std::as_const(events)) {
        // Checked again for each event, since the session or the object may have gone during the
        // previous wait.
        if (!self || !self->started_) {
            co_return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path, interface,
                                                           QStringLiteral("NotifyKeyboardKeysym"));
        // The casts choose the D-Bus types, i for the keysym and u for the state, because QtDBus
        // sends an argument as the type it has. The largest Unicode keysym, 0x110ffff, fits an
        // int.
        call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << int(keysym) << uint(pressed ? 1 : 0);
        // A portal started afresh by this call would not know the session.
        call.setAutoStartService(false);
        const QDBusPendingReply<> reply = co_await bus_.asyncCall(call);
        if (reply.isError()) {
            co_return false;
        }
    }
    co_return true;
}

void PortalRemoteDesktop::close() {
    if (session_.isEmpty()) {
        return;
    }
    // Disconnected before Close is sent, so that closing from this side does not come back as
    // ended().
    bus_.disconnect(DesktopPortal::service, session_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(sessionClosed()));
    bus_.send(
        QDBusMessage::createMethodCall(DesktopPortal::service, session_, sessionInterface, QStringLiteral("Close")));
    session_.clear();
    started_ = false;
}

void PortalRemoteDesktop::sessionClosed() {
    bus_.disconnect(DesktopPortal::service, session_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(sessionClosed()));
    session_.clear();
    // ended() is only for a session that was running. One closed while still starting is reported
    // by start() returning false.
    const bool was = started_;
    started_ = false;
    if (was) {
        emit ended();
    }
}

} // namespace tarnwick::platform

#include "moc_PortalRemoteDesktop.cpp"
