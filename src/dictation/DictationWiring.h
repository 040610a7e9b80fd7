#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;

namespace tarnwick {

class ActivityMonitor;
class DebugLog;
class DictationController;
class DictationHUD;

class PortalHold;

namespace platform {
class Clock;
class PortalGlobalShortcuts;
class PortalRemoteDesktop;
class Preferences;
class X11Keyboard;
} // namespace platform

// Push-to-talk dictation as the application runs it: the X keyboard connection in an X11 session, the desktop
// portals in a Wayland one (XWayland's X11 input sees only X11 clients), the controller over the live engine, key and
// typing, and the listening panel following the desktop's reduced motion. Made once at launch; main thread only.
class DictationWiring : public QObject {
    Q_OBJECT
public:
    DictationWiring(platform::Preferences &preferences, ActivityMonitor *activity, const platform::Clock &clock,
                    DebugLog *log, QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~DictationWiring() override;

    // Hands the shortcut to the key and reads the permissions; nothing is recorded until the key is held.
    void start();
    DictationController *controller() const { return controller_.get(); }
    DictationHUD *hud() const { return hud_.get(); }

    // How long a notice ("Copied. Press Ctrl+V to paste.") stays.
    static constexpr std::chrono::milliseconds noticeDuration{2500};

private:
    std::unique_ptr<platform::X11Keyboard> keyboard_;
    std::unique_ptr<platform::PortalGlobalShortcuts> shortcuts_;
    std::unique_ptr<platform::PortalRemoteDesktop> typing_;
    std::unique_ptr<PortalHold> hold_;
    std::unique_ptr<DictationController> controller_;
    std::unique_ptr<DictationHUD> hud_;
};

} // namespace tarnwick
