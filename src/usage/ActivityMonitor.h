#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace tarnwick::platform {
class IdleTime;
}

namespace tarnwick {

// Tells the rest of the app whether the machine is asleep. On Linux the news comes from logind:
// org.freedesktop.login1.Manager's PrepareForSleep(true) before the system suspends or hibernates,
// PrepareForSleep(false) once it has resumed. Without a system bus, or with no logind on it, the
// machine never counts as asleep; a logind that appears later is heard from then on (QtDBus follows
// the owner of the name).
//
// `isSleeping` starts false. Every value it is set to is announced through isSleepingChanged(), in
// order, also when it equals the old one: two sleeps in a row announce true twice. The flag changes in
// a later turn of the event loop than the signal that caused it. stop() leaves the flag as it is, so a
// monitor stopped while asleep stays asleep until it is started again and sees a wake.
//
// The monitor also carries the app's idle threshold (1800 s) and answers "has the user been away for
// N seconds" from IdleTime for the components that slow down while nobody is at the machine. Any
// input counts (X11 does not tell the mouse from the keyboard); an unknown idle time counts as active.
//
// Main thread only. Nothing is observed until start(); tests hand it a private bus connection.
class ActivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSleeping READ isSleeping NOTIFY isSleepingChanged)
    Q_PROPERTY(double idleThreshold READ idleThreshold CONSTANT)

public:
    // What the application delegate creates the monitor with.
    static constexpr double defaultIdleThreshold = 1800;

    // Listens on the system bus once started (QDBusConnection::systemBus(), connected at start()).
    ActivityMonitor(double idleThreshold, platform::IdleTime &idleTime, QObject *parent = nullptr);
    // Listens on `systemBus` once started.
    ActivityMonitor(double idleThreshold, platform::IdleTime &idleTime, QDBusConnection systemBus,
                    QObject *parent = nullptr);
    ~ActivityMonitor() override;

    double idleThreshold() const { return idleThreshold_; }
    bool isSleeping() const { return isSleeping_; }
    // Whether sleep and wake are being listened for.
    bool isStarted() const { return started_; }

    // Whether no input has reached the session for at least `seconds`. False when the idle time is
    // unknown (no display to ask).
    bool hasBeenIdleFor(double seconds) const;

    // Does what stop() does first, so a second start never listens twice; then listens for logind's
    // PrepareForSleep. A bus that is not there is no error: the machine simply never sleeps.
    void start();
    // Stops listening. Does not change isSleeping. Harmless when not started.
    void stop();

public slots:
    // The system's announcement: true before going to sleep, false after waking. logind's signal is
    // delivered here; anything else that learns of sleep and wake may call it too. The flag follows in
    // a later turn of the event loop.
    void prepareForSleep(bool goingToSleep);

signals:
    void isSleepingChanged(bool isSleeping);

private:
    void setSleeping(bool sleeping);

    const double idleThreshold_;
    bool isSleeping_ = false;
    bool started_ = false;
    platform::IdleTime &idleTime_;
    // Empty until the first start() when the default system bus is meant.
    std::optional<QDBusConnection> bus_;
};

} // namespace tarnwick
