#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick {

namespace platform {
class IdleTime;
}

class ActivityMonitor;

// The scan cycle the session scanners share: start and stop, the pause while the machine sleeps, one scan
// followed by re-arming, and the one-shot timer of 60 s, or 300 s once the user has been away for
// 1,800 s. Each scanner owns one cycle and gives it its scan; the scanner keeps its key, cache and log
// lines itself.
//
// One scan at a time: a cycle that is due while a scan runs (a timer, a wake, another start(), a
// scanNow()) does not start a second scan beside it; it is folded into exactly one follow-up scan that
// runs when the current one ends, however many triggers came meanwhile. After the last scan of such a run
// the next timer is armed, unless the cycle was stopped meanwhile: stop() during a scan lets the scan run
// to its end and leaves no timer armed afterwards. scanNow() (the re-import) never arms a timer of its
// own.
//
// The idle time comes from platform::IdleTime (any input of the session, not only the pointer); an
// unknown idle time counts as the user being at the machine. No timer is armed while the machine sleeps;
// the wake starts a cycle.
//
// Main thread only.
class SessionScanCycle : public QObject {
    Q_OBJECT

public:
    // The scan. It runs on the main thread, may suspend, must not throw (a throw is caught and dropped),
    // and must not destroy the cycle.
    using Scan = std::function<QCoro::Task<void>()>;

    struct Intervals {
        std::chrono::milliseconds active{60'000}; // while the user is at the machine
        std::chrono::milliseconds idle{300'000};  // once the user has been away for idleThreshold
        double idleThresholdSeconds = 1800;
    };

    SessionScanCycle(ActivityMonitor &monitor, platform::IdleTime &idleTime, Scan scan, QObject *parent = nullptr);
    // `intervals` other than the default are for tests that watch a timer fire.
    SessionScanCycle(ActivityMonitor &monitor, platform::IdleTime &idleTime, Scan scan, Intervals intervals,
                     QObject *parent = nullptr);
    ~SessionScanCycle() override;

    // Subscribes to the monitor's sleep flag (replacing an earlier subscription; the value current now is
    // not delivered) and starts one cycle at once. Calling it again on a running cycle does the same.
    // Later values of the flag: true disarms the timer, false starts one cycle.
    void start();
    // Disarms the timer and ends the subscription. A scan under way runs to its end and arms nothing.
    void stop();

    // One scan outside the timer, for the re-import: when a scan is running it is folded into the
    // follow-up. Returns once a scan that began after this call has finished (or after a ceiling of
    // 30 minutes). It arms no timer itself. A caller still waiting when the cycle is destroyed is not
    // resumed.
    QCoro::Task<void> scanNow();

    bool isRunning() const { return running_; }
    bool isScanning() const { return scanning_; }
    // The pending one-shot timer's interval; empty when none is armed.
    std::optional<std::chrono::milliseconds> armedInterval() const;
    // Scans finished since creation.
    quint64 completedScans() const { return completed_; }
    const Intervals &intervals() const { return intervals_; }

    // The interval the next timer gets now: empty while the machine sleeps.
    std::optional<std::chrono::milliseconds> nextInterval() const;

signals:
    // After every finished scan, with completedScans().
    void scanFinished(quint64 completed);

private:
    // Starts one cycle: a scan, then the timer (folded into the follow-up while a scan runs).
    void startCycle();
    void scheduleNext();
    void onSleepingChanged(bool sleeping);
    // Runs scans while follow-ups are asked for. `cycle`: the first scan belongs to a cycle (arms a timer).
    QCoro::Task<void> runScans(bool cycle);

    ActivityMonitor &monitor_;
    platform::IdleTime &idleTime_;
    Scan scan_;
    const Intervals intervals_;
    QTimer timer_;
    QMetaObject::Connection subscription_;
    bool running_ = false;
    bool scanning_ = false;
    bool followUpForCycle_ = false;  // a cycle is due once the running scan ends
    bool followUpForCaller_ = false; // scanNow() waits for a scan after the running one
    bool armAfterScans_ = false;     // a cycle scan ran in this run of scans
    quint64 started_ = 0;
    quint64 completed_ = 0;
};

} // namespace tarnwick
