#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

namespace platform {
class IdleTime;
} // namespace platform

class DebugLog;

// Holds a downloaded update's install action until the user is away. A menu-bar application is rarely
// quit, so the install cannot wait for the quit: once an action is held, a repeating tick (every 60 s)
// runs it as soon as nothing of the application is open (isInterfaceOpen) and there has been no keyboard
// or pointer input for at least 180 s. An idle time that cannot be known (no X11 display to ask) never
// counts as away: the update then waits for the user's own "Check for Updates…" (UpdateHooks), and the
// log says so once per held update.
//
// Two states. Empty: no action, no timer. Held: an action and a running timer; hold() replaces the action
// (the replaced one is dropped unrun) and leaves the timer's phase alone. A passing tick, or
// takePendingInstall(), stops the timer and clears the action together, and the gate is empty again.
//
// Main thread only.
class UpdateInstallGate : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTickInterval{std::chrono::seconds(60)};
    // Seconds without input from which the user counts as away (inclusive).
    static constexpr double idleThreshold = 180.0;

    // Seconds since the last input, or empty when that cannot be known.
    using IdleSource = std::function<std::optional<double>()>;
    using Action = std::function<void()>;

    struct Options {
        // Empty: a platform::IdleTime of the gate's own.
        IdleSource idleSeconds;
        // Null: DebugLog::shared().
        DebugLog *log = nullptr;
        std::chrono::milliseconds tickInterval = defaultTickInterval;
    };

    explicit UpdateInstallGate(QObject *parent = nullptr);
    explicit UpdateInstallGate(Options options, QObject *parent = nullptr);
    ~UpdateInstallGate() override;

    // True while the user is looking at the application. Until it is set the gate answers false; an empty
    // function counts as false too.
    void setIsInterfaceOpen(std::function<bool()> test);
    bool isInterfaceOpen() const;

    // Keeps `install` as the pending action and makes sure the tick runs. An empty action is ignored.
    void hold(Action install);
    // One tick: runs the held action when the user is away. Does nothing while nothing is held.
    void installIfIdle();
    // Stops the tick and hands the held action over (empty when nothing is held); the gate is empty after.
    Action takePendingInstall();

    bool hasPendingInstall() const { return static_cast<bool>(pendingInstall_); }
    // The tick timer exists exactly while an action is held.
    bool hasTimer() const { return timer_ != nullptr; }
    std::chrono::milliseconds tickInterval() const { return tickInterval_; }

private:
    DebugLog &log() const;

    std::function<bool()> isInterfaceOpen_;
    Action pendingInstall_;
    QTimer *timer_ = nullptr; // a child of the gate
    IdleSource idleSeconds_;
    std::unique_ptr<platform::IdleTime> ownIdleTime_;
    DebugLog *log_;
    std::chrono::milliseconds tickInterval_;
    bool unknownIdleLogged_ = false;
};

} // namespace tarnwick
