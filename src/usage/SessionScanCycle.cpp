#include "usage/SessionScanCycle.h"

#include "platform/IdleTime.h"
#include "usage/ActivityMonitor.h"

#include <QPointer>

#include <QCoroSignal>

#include <exception>
#include <utility>

namespace tarnwick {

namespace {

// How long a re-import waits for its scan at most; a scan has time-outs of its own well below this.
constexpr std::chrono::milliseconds scanWaitCeiling{30 * 60'000};

} // namespace

SessionScanCycle::SessionScanCycle(ActivityMonitor &monitor, platform::IdleTime &idleTime, Scan scan, QObject *parent)
    : SessionScanCycle(monitor, idleTime, std::move(scan), Intervals{}, parent) {}

SessionScanCycle::SessionScanCycle(ActivityMonitor &monitor, platform::IdleTime &idleTime, Scan scan,
                                   Intervals intervals, QObject *parent)
    : QObject(parent)
    , monitor_(monitor)
    , idleTime_(idleTime)
    , scan_(std::move(scan))
    , intervals_(intervals) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &SessionScanCycle::startCycle);
}

SessionScanCycle::~SessionScanCycle() {
    timer_.stop();
    disconnect(subscription_);
}

void SessionScanCycle::start() {
    disconnect(subscription_);
    // The flag's signal carries every value it is set to, from now on; the current one is not replayed.
    subscription_ = connect(&monitor_, &ActivityMonitor::isSleepingChanged, this, &SessionScanCycle::onSleepingChanged);
    running_ = true;
    startCycle();
}

void SessionScanCycle::stop() {
    timer_.stop();
    disconnect(subscription_);
    subscription_ = {};
    running_ = false;
    followUpForCycle_ = false;
}

void SessionScanCycle::onSleepingChanged(bool sleeping) {
    if (sleeping) {
        timer_.stop();
    } else {
        startCycle();
    }
}

void SessionScanCycle::startCycle() {
    if (scanning_) {
        followUpForCycle_ = true;
        return;
    }
    // The task runs until its first suspension right here and then finishes on its own.
    runScans(true);
}

QCoro::Task<void> SessionScanCycle::scanNow() {
    // The first scan to start from now on is the one the caller waits for.
    const quint64 target = started_ + 1;
    if (scanning_) {
        followUpForCaller_ = true;
    } else {
        runScans(false);
    }
    QPointer<SessionScanCycle> self(this);
    while (self && self->completed_ < target) {
        const auto finished = co_await qCoro(self.data(), &SessionScanCycle::scanFinished, scanWaitCeiling);
        if (!finished) {
            break;
        }
    }
}

QCoro::Task<void> SessionScanCycle::runScans(bool cycle) {
    QPointer<SessionScanCycle> self(this);
    scanning_ = true;
    armAfterScans_ = false;
    bool nextIsCycle = cycle;
    for (;;) {
        if (nextIsCycle) {
            // This run ends by arming the timer anew; one pending now would only fire a folded scan.
            // A re-import's scan leaves a pending timer alone.
            armAfterScans_ = true;
            timer_.stop();
        }
        followUpForCycle_ = false;
        followUpForCaller_ = false;
        ++started_;
        const Scan scan = scan_;
        try {
            co_await scan();
        } catch (...) {
            // A scan reports its own failures; nothing may reach the event loop.
        }
        if (!self) {
            co_return;
        }
        ++self->completed_;
        emit self->scanFinished(self->completed_);
        if (!self) {
            co_return;
        }
        if (!self->followUpForCycle_ && !self->followUpForCaller_) {
            break;
        }
        nextIsCycle = self->followUpForCycle_;
    }
    self->scanning_ = false;
    if (self->running_ && self->armAfterScans_) {
        self->scheduleNext();
    }
}

std::optional<std::chrono::milliseconds> SessionScanCycle::nextInterval() const {
    if (monitor_.isSleeping()) {
        return std::nullopt;
    }
    const std::optional<double> idle = idleTime_.secondsSinceLastInput();
    // An idle time nobody can tell counts as the user being here.
    if (idle && *idle >= intervals_.idleThresholdSeconds) {
        return intervals_.idle;
    }
    return intervals_.active;
}

void SessionScanCycle::scheduleNext() {
    timer_.stop();
    const std::optional<std::chrono::milliseconds> interval = nextInterval();
    if (!interval) {
        return; // asleep: the wake starts the next cycle
    }
    timer_.start(*interval);
}

std::optional<std::chrono::milliseconds> SessionScanCycle::armedInterval() const {
    if (!timer_.isActive()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(timer_.interval());
}

} // namespace tarnwick

#include "moc_SessionScanCycle.cpp"
