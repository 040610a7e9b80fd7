#pragma once

#include "platform/XkbKeymap.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

struct xcb_connection_t;
class QSocketNotifier;

namespace tarnwick::platform {

// The session's keyboard on X11, on a connection of its own that the event loop reads through a
// QSocketNotifier: passive key grabs on the root window, the keys held (XInput 2.1 raw events on the
// root, seeded by QueryKeymap), the core keyboard's layout (xkbcommon-x11, kept current on XKB
// changes), keys posted through XTest, the active window's owner and whether another client holds
// the keyboard grabbed. Key codes are X key codes (the evdev code plus 8).
//
// Usable only when isConnected(): an X server that has XTest, XInput 2.1 and XKB. Times are
// CLOCK_MONOTONIC seconds taken when an event is read, not the server's time stamps. Main thread only.
class X11Keyboard : public QObject {
    Q_OBJECT
public:
    enum class GrabResult { grabbed, taken, failed };

    // Core modifier masks of a key grab.
    static constexpr quint16 shiftMask = 1;
    static constexpr quint16 lockMask = 2;
    static constexpr quint16 controlMask = 4;
    static constexpr quint16 mod1Mask = 8;  // Alt
    static constexpr quint16 mod4Mask = 64; // Super

    // Connects to `display` (DISPLAY when left out).
    explicit X11Keyboard(const QByteArray &display = qgetenv("DISPLAY"), QObject *parent = nullptr);
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard &) = delete;
    X11Keyboard &operator=(const X11Keyboard &) = delete;

    // Whether the environment names an X11 session (DisplaySession::kind()). Never in a Wayland session, even
    // with XWayland: there the grabs and the raw keys would see X11 clients only.
    static bool isX11Session();
    // The probe: an X11 session whose display has XTest, XInput 2.1 and XKB.
    static bool isAvailable();
    // CLOCK_MONOTONIC in seconds.
    static double monotonicSeconds();

    bool isConnected() const { return connection_ != nullptr; }

    // The core keyboard's layout now; null when not connected.
    const XkbKeymap *keymap() const { return keymap_.get(); }

    // Grabs `keycode` with exactly `modifiers` on the root window, once for every combination of Caps
    // Lock and Num Lock so that neither stops the key. `taken` when another client grabs it already
    // (BadAccess); any other refusal is `failed`. Nothing stays grabbed unless every grab succeeded.
    GrabResult grabKey(quint32 keycode, quint16 modifiers);
    void ungrabKey(quint32 keycode, quint16 modifiers);

    // The keys held, as raw events have told them since the connection was made (seeded by QueryKeymap).
    const QSet<quint32> &keysDown() const { return keysDown_; }
    // The keys held now, asked of the server; empty when it does not answer.
    std::optional<QSet<quint32>> queryKeymap();

    // XTest. The number of key codes without any keysym, which bindKeysyms() can lend (the neutral key is never
    // lent).
    int spareKeycodeCount() const;
    // Binds each keysym to a spare key code (one mapping change for each run of neighbouring ones), with auto-repeat
    // off on each (a posted press whose release comes late must not repeat); the key codes in order, or empty when
    // there are not enough spare ones or the change fails. restoreBinding() gives them back, the ones still bound as
    // they were lent (a new layout replaces them all), and returns once the server has them back.
    std::optional<QList<quint32>> bindKeysyms(const QList<quint32> &keysyms);
    // Binds a lent key code anew: `first` without Shift, `second` with it (never a letter and its own other case, which
    // Caps Lock would swap). False when the key code is not lent or the change fails.
    bool bindLevels(quint32 keycode, quint32 first, quint32 second);
    // The keysyms the server binds to `keycode` without and with Shift in the first group; empty when it does not
    // answer.
    std::optional<std::pair<quint32, quint32>> boundLevels(quint32 keycode) const;
    void restoreBinding(const QList<quint32> &keycodes);
    // Gives these lent key codes back once `after` has passed (at once when this keyboard goes), unless they were
    // given back meanwhile: for keys whose last events a receiver may still be reading.
    void restoreBindingLater(const QList<quint32> &keycodes, std::chrono::milliseconds after);
    // Whether the server binds `keycode` to `keysym` now (asked of it, not of the layout kept here, which
    // follows a change only once its notification is read).
    bool isBound(quint32 keycode, quint32 keysym);
    // Posts a press (or release) of `keycode` through XTest; its raw event comes back with posted true.
    bool postKey(quint32 keycode, bool press);
    // Posts presses and releases in one write, so the server handles a key's press and release together and
    // never repeats it in between, however late this process runs.
    bool postKeys(const QList<std::pair<quint32, bool>> &events);
    // The modifiers the server has locked (Caps Lock, Num Lock), as a core modifier mask; empty when it does not
    // answer.
    std::optional<quint16> lockedModifiers();
    // A key code without any keysym, none lent and none held: a press of it types nothing and no application
    // acts on it, yet every toolkit sees a key come between a modifier's press and its release. The same one for
    // as long as it stays so, since a press still on its way must never meet a binding. Empty when the keymap has
    // none.
    std::optional<quint32> neutralKeycode() const;
    // Posts a release of a key the user holds, so the keys posted next arrive without it. The server then has the
    // key up while the user still holds it; it is "lifted" until the user's own release (or press) of it comes in
    // the raw events, and the user's release then reaches no window, as the server already let it go.
    bool liftKey(quint32 keycode);
    const QSet<quint32> &liftedKeys() const { return lifted_; }
    // Waits for the server to have handled every request so far; false when the connection broke.
    bool sync();

    // The keyboard's group (layout index) in effect, and the locked one a layout switch sets.
    struct GroupState {
        quint32 effective = 0;
        quint32 locked = 0;
    };
    // Asked of the server; empty when it does not answer.
    std::optional<GroupState> groupState();
    // Locks `group`, as the user's own layout switch does; queued with the requests that follow (postKeys() sends
    // them), so the keys posted next are read in that group by every client.
    void lockGroup(quint32 group);

    // The process id (_NET_WM_PID) of the active window (_NET_ACTIVE_WINDOW), else that window's id;
    // empty without an active window.
    std::optional<qint64> activeWindowOwner();
    // Whether another client holds an active keyboard grab (a password prompt, polkit, a lock screen):
    // a momentary grab of ours fails with AlreadyGrabbed.
    bool keyboardGrabbedByOther();

signals:
    // A raw key press or release of any keyboard. `posted`: an XTest event matching one postKey() sent.
    void rawKey(quint32 keycode, bool pressed, double time, bool posted);
    // A raw press of a pointer button.
    void rawButton(quint32 button, double time, bool posted);
    // A press of a key grabbed with grabKey() (with the modifiers held), then its release (modifiers 0).
    // The keyboard is given back at once, so keys typed while it is held, posted ones included, reach
    // the focused window; the key does not repeat meanwhile, and its release comes from the raw events.
    void grabbedKey(quint32 keycode, quint16 modifiers, bool pressed, double time);
    // The layout or its group changed.
    void keymapChanged();

private:
    struct State {
        quint16 lockedModifiers = 0;
        GroupState groups;
    };
    // The core keyboard's XKB state, asked of the server.
    std::optional<State> keyboardState();
    void readEvents();
    void handleEvent(void *event); // an xcb_generic_event_t
    void reloadKeymap();
    void finishGrab(quint32 keycode, double time);
    void setRepeat(quint32 keycode, bool on);
    bool matchPosted(quint32 keycode, bool pressed);
    quint16 findNumLockMask();
    // The key codes without keysyms and not held, lowest first; without the neutral one unless `withNeutral`.
    QList<quint32> spareKeycodes(bool withNeutral = false) const;
    // The first keysym of each key code from `first` on, 0 for none; empty when the server does not answer.
    std::optional<QList<quint32>> firstKeysyms(quint32 first, quint32 count) const;

    xcb_connection_t *connection_ = nullptr;
    quint32 root_ = 0;
    quint8 xinputOpcode_ = 0;
    quint8 xkbFirstEvent_ = 0;
    qint32 coreKeyboard_ = -1;
    QSet<int> xtestDevices_;
    std::unique_ptr<XkbKeymap> keymap_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QSet<quint32> keysDown_;
    QSet<quint32> lifted_;
    std::deque<std::pair<quint32, bool>> posted_;
    QHash<quint32, quint32> lent_; // key code to the keysym lent to it
    mutable std::optional<quint32> neutral_;
    QSet<quint32> heldGrabs_;  // grabbed keys pressed and not yet released
    QSet<quint32> repeatOff_;  // keys whose auto-repeat we turned off while held
    quint16 numLockMask_ = 16; // Mod2 until the keymap says otherwise
    quint32 activeWindowAtom_ = 0;
    quint32 pidAtom_ = 0;
};

} // namespace tarnwick::platform
