#pragma once

#include "dictation/DictationShortcut.h"
#include "dictation/HoldDetector.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarnwick {

class ActivityMonitor;
class DebugLog;

namespace platform {
class X11Keyboard;
class XkbKeymap;
} // namespace platform

// The global push-to-talk key. A combination is grabbed on the X root window and its press and
// release arrive as the grab's key events; a modifier key held alone is watched through the raw key
// and button events of every keyboard and pointer, whose held modifiers make the flags word
// ModifierKey reads. HoldDetector decides begin, commit and discard; a check every 0.25 s catches a
// release that never arrived, and the watching is set up again after the machine wakes.
//
// Keys this process posted itself (typing, the paste keystroke, the neutral key posted when a hold of Alt or Super
// begins, so that its release is no tap) never reach the detector. Main thread only; the callbacks run there.
class DictationHotkey : public QObject {
    Q_OBJECT
public:
    class ShortcutError : public std::runtime_error {
    public:
        enum class Kind { taken };
        explicit ShortcutError(QString text);
        Kind kind() const { return Kind::taken; }
        // Why the shortcut cannot be used, for the user.
        const QString &userText() const { return text_; }
        bool operator==(const ShortcutError &other) const { return text_ == other.text_; }

    private:
        QString text_;
    };

    static constexpr int releaseCheckIntervalMs = 250;

    // `keyboard` may be null or unconnected (no X11 session): nothing can be registered then.
    // `activity` (may be null) tells of wake-ups. Lines go to `log` (DebugLog::shared() when null).
    explicit DictationHotkey(platform::X11Keyboard *keyboard, ActivityMonitor *activity = nullptr,
                             DebugLog *log = nullptr, QObject *parent = nullptr);
    ~DictationHotkey() override;

    std::function<void()> onBegin = [] {};
    std::function<void()> onCommit = [] {};
    std::function<void()> onDiscard = [] {};

    const DictationShortcut &shortcut() const { return shortcut_; }
    bool isRunning() const { return isRunning_; }
    bool isHolding() const { return detector_.isHolding(); }
    bool hasHotKey() const { return hotKey_.has_value(); }
    bool isReleaseCheckRunning() const { return releaseTimer_.isActive(); }

    void start();
    void stop();
    // Throws ShortcutError when the shortcut cannot be used; the old one then stays.
    void setShortcut(const DictationShortcut &shortcut);
    void cancelReleaseCheck();
    // Whether a press and release of `key` alone is a command of its own in the toolkits and desktops, as the
    // layout binds it (Alt: the menu bar; Super: the overview; a Right Alt that is AltGr is none). Without a layout
    // the key's name decides.
    static bool tapIsACommand(ModifierKey key, const platform::XkbKeymap *layout);
    // The missed-release check itself (run by the timer).
    void checkRelease();

private:
    struct HotKey {
        quint32 keycode;
        quint16 mask;
    };

    void installMonitors();
    void removeMonitors();
    void installHandler();
    std::optional<HotKey> registerShortcut(const DictationShortcut &shortcut);
    void unregister();
    void handleRawKey(quint32 keycode, bool pressed, double time, bool posted);
    void handleRawButton(quint32 button, double time);
    void handleHotKey(quint32 keycode, quint16 modifiers, bool pressed, double time);
    void perform(std::optional<HoldDetector::Action> action);
    void startReleaseTimer();
    void coverTap();
    void cancelHold();
    void rearmAfterWake();
    QString title(const DictationShortcut &shortcut) const;
    DebugLog &log() const;

    QPointer<platform::X11Keyboard> keyboard_;
    ActivityMonitor *activity_;
    DebugLog *log_;
    DictationShortcut shortcut_ = DictationShortcut::defaultShortcut();
    HoldDetector detector_;
    QList<QMetaObject::Connection> monitors_;
    QMetaObject::Connection wakeObserver_;
    QTimer releaseTimer_;
    QMetaObject::Connection hotKeyHandler_;
    std::optional<HotKey> hotKey_;
    bool isRunning_ = false;
};

} // namespace tarnwick
