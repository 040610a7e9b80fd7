#pragma once

#include "dictation/DictationController.h"
#include "dictation/HoldDetector.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tarnwick {

class DebugLog;

namespace platform {
class PortalGlobalShortcuts;
class PortalRemoteDesktop;
class XkbKeymap;
} // namespace platform

// Whether the push-to-talk shortcut is held right now, as the desktop's portal last said. The typing waits while it
// is: the desktop would read every typed key together with the modifiers the user still holds.
class PortalHold : public QObject {
    Q_OBJECT
public:
    bool isHeld() const { return held_; }
    void setHeld(bool held);

signals:
    void released();

private:
    bool held_ = false;
};

// The push-to-talk key of a Wayland session: the desktop's global shortcut (PortalGlobalShortcuts) bound under
// "dictation" with the user's shortcut as its suggested trigger, Activated as the press and Deactivated as the
// release, through the same hold rules as on X11. The desktop decides the key in the end (its settings may change
// it), and tells nothing of other keys or clicks during the hold; Escape is the desktop's to handle. Stopping keeps
// the binding (its signals are ignored meanwhile), since a desktop may ask its user about every new one; a new
// shortcut is bound in a session of its own. Main thread only.
class PortalDictationKey final : public DictationKey {
public:
    static inline const QString shortcutId = QStringLiteral("dictation");

    PortalDictationKey(platform::PortalGlobalShortcuts &shortcuts, PortalHold &hold, std::function<double()> seconds,
                       DebugLog *log = nullptr);
    ~PortalDictationKey() override;

    void setCallbacks(std::function<void()> onBegin, std::function<void()> onCommit,
                      std::function<void()> onDiscard) override;
    void start() override;
    void stop() override;
    void setShortcut(const DictationShortcut &shortcut) override;
    void cancelReleaseCheck() override {}
    QString title(const DictationShortcut &shortcut) const override;

    // The freedesktop shortcut form of `shortcut` ("CTRL+ALT+k", "LOGO+F5"; a modifier held alone by its
    // keysym name, "Control_R"), its key named as on a US keyboard; empty for a key without a name there.
    static QString preferredTrigger(const DictationShortcut &shortcut);

private:
    void bind();
    void handle(HoldDetector::Event event);
    void cancelHold();
    void log(const QString &line);

    QPointer<platform::PortalGlobalShortcuts> shortcuts_;
    PortalHold &hold_;
    std::function<double()> seconds_;
    DebugLog *log_;
    std::function<void()> onBegin_ = [] {};
    std::function<void()> onCommit_ = [] {};
    std::function<void()> onDiscard_ = [] {};
    DictationShortcut shortcut_ = DictationShortcut::defaultShortcut();
    std::optional<DictationShortcut> bound_; // what the open session was asked to bind
    HoldDetector detector_;
    bool running_ = false;
    std::unique_ptr<platform::XkbKeymap> layout_; // US, for the shortcut's names
    QList<QMetaObject::Connection> connections_;
};

// Types through the desktop's remote-desktop portal: one keysym press and release per code point, BackSpace for a
// deletion. The session is started (the desktop asks the user) on the first text, and typing waits while the
// shortcut is held. A text with a code point no keysym types is refused whole, before any key goes out.
class PortalTypist final : public TextStreamTypist {
public:
    PortalTypist(platform::PortalRemoteDesktop &desktop, PortalHold &hold);

    QCoro::Task<bool> type(QString text) override;
    QCoro::Task<bool> deleteCharacters(int count) override;

    // The keysyms that type `text`, in order; empty when one of its code points has none.
    static std::optional<QList<quint32>> keysyms(const QString &text);

private:
    QCoro::Task<bool> post(QList<quint32> keysyms);

    QPointer<platform::PortalRemoteDesktop> desktop_;
    QPointer<PortalHold> hold_;
};

// Dictation in a Wayland session, on the desktop portals: the hold from GlobalShortcuts, typing and pasting through
// one RemoteDesktop session (a paste types the whole text on release, since a window-less app cannot write the
// Wayland clipboard), and dictation unavailable, with a sentence saying why, where the portal lacks either.
class PortalDictation {
public:
    struct Portals {
        platform::PortalGlobalShortcuts *shortcuts = nullptr;
        platform::PortalRemoteDesktop *typing = nullptr;
        PortalHold *hold = nullptr;
        QDBusConnection bus = QDBusConnection::sessionBus();
    };

    // Replaces the key, the typing, the paste and the permission checks of `parts` (made by liveParts) with the
    // portals' own; the engine stays. The portals outlive the controller the parts go to.
    static void adapt(DictationController::Parts &parts, const Portals &portals, DebugLog *log = nullptr);

    // The portals' answer first (noShortcutPortal, noTypingPortal), then `speech`'s.
    static QCoro::Task<DictationAvailability> availability(QDBusConnection bus,
                                                           std::function<QCoro::Task<DictationAvailability>()> speech);
    static QCoro::Task<PasteOutcome> typeWhole(QString text, QPointer<platform::PortalRemoteDesktop> desktop,
                                               std::shared_ptr<PortalTypist> typist, std::function<void(QString)> copy,
                                               DebugLog *log);
};

} // namespace tarnwick
