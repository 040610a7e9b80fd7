#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tarnwick::platform {

// Keys typed into whatever window has the focus, through the desktop portal (org.freedesktop.portal.RemoteDesktop):
// one session with the keyboard device, which the desktop asks the user to approve when it starts, and which then
// takes keysyms (NotifyKeyboardKeysym) until it is closed. The desktop turns each keysym into a key of the user's
// layout, so any character with a keysym can be typed.
//
// A portal of version 2 or later keeps the approval: the session is asked to persist and the restore token it gives
// is handed to `keepToken`, and offered again at the next start (from `storedToken`), so the user approves once. The
// RemoteDesktop of xdg-desktop-portal 1.16 is version 1 and keeps nothing: the one session of a run is kept open, so
// its user approves once per login. Main thread only.
class PortalRemoteDesktop : public QObject {
    Q_OBJECT
public:
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
    static constexpr uint keyboardDevice = 1;
    static constexpr uint persistUntilRevoked = 2;

    struct TokenStore {
        std::function<QString()> storedToken;           // empty when none is kept
        std::function<void(const QString &)> keepToken; // an empty token forgets the kept one
    };

    explicit PortalRemoteDesktop(QDBusConnection bus = QDBusConnection::sessionBus(), TokenStore tokens = {},
                                 QObject *parent = nullptr);
    ~PortalRemoteDesktop() override;

    // The portal's RemoteDesktop version; empty when it offers none.
    static QCoro::Task<std::optional<uint>> offeredVersion(QDBusConnection bus = QDBusConnection::sessionBus());

    // Starts the session with the keyboard when none is running: true once it runs with a keyboard. Calls made while
    // a start is on its way wait for that one; a user who declined is asked again only by the next call.
    QCoro::Task<bool> start();
    bool isStarted() const { return started_; }
    // The user (or the desktop) refused the latest start.
    bool wasDeclined() const { return declined_; }

    // Presses and releases of keysyms (true for a press), in order; false when no session runs or the portal refused
    // one, and then nothing after it is sent. The portal handles each call on a thread of its own, so the next one
    // goes out only once the previous one was answered: sent at once, keys overtake each other.
    QCoro::Task<bool> notifyKeysyms(QList<std::pair<quint32, bool>> events);
    void close();

    // The keysym that types `codePoint` (xkbcommon's mapping: Latin-1 as itself, others as 0x1000000 plus the code
    // point, a few with names of their own), Return for a line break and Tab for a tab; empty for a code point no
    // keysym types as text (other control characters, surrogates).
    static std::optional<quint32> keysymFor(char32_t codePoint);

signals:
    // The session ended from the desktop's side (the user stopped the sharing, the compositor restarted).
    void ended();
    void startEnded();

private slots:
    void sessionClosed();

private:
    QCoro::Task<bool> runStart();

    QDBusConnection bus_;
    TokenStore tokens_;
    QString session_;
    bool started_ = false;
    bool starting_ = false;
    bool declined_ = false;
};

} // namespace tarnwick::platform
