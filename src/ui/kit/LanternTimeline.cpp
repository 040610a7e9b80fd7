#include "LanternTimeline.h"

#include "LanternMotion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace tarnwick {

// The one timer behind the running timelines of a thread. It ticks no faster than once every 1/30 s (it
// also skips a tick that a late timer would bring too soon after the last one) and stops when no timeline
// needs it.
class LanternTimelineTicker : public QObject {
public:
    // The ticker of this thread, made on first use when `create` (else nullptr when there is none).
    static LanternTimelineTicker *forThisThread(bool create) {
        thread_local QPointer<LanternTimelineTicker> ticker;
        if (ticker.isNull() && create) {
            // Parented to the application on the main thread, so it goes away with it and never outlives
            // the event loop it runs in.
            QCoreApplication *app = QCoreApplication::instance();
            ticker =
                new LanternTimelineTicker(app != nullptr && app->thread() == QThread::currentThread() ? app : nullptr);
        }
        return ticker.data();
    }

    void add(LanternTimeline *timeline) {
        if (!timelines_.contains(timeline)) {
            timelines_.append(timeline);
        }
        if (!timer_.isActive()) {
            timer_.start();
        }
    }

    void remove(LanternTimeline *timeline) {
        timelines_.removeAll(timeline);
        if (timelines_.isEmpty()) {
            timer_.stop();
        }
    }

    int count() const { return static_cast<int>(timelines_.size()); }

    // The time a timeline shows as soon as it starts: the last tick's while the ticker runs, so a new
    // indicator joins the others in step.
    double currentTime() {
        if (!timelines_.isEmpty() && lastTick_.isValid()) {
            return lastTime_;
        }
        return LanternMotion::timeOf(QDateTime::currentDateTimeUtc());
    }

private:
    explicit LanternTimelineTicker(QObject *parent)
        : QObject(parent) {
        // Precise timers never fire early; coarse ones may by 5 %, which would break the 30-a-second bound.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>((LanternTimeline::minimumIntervalNanoseconds + 999'999) / 1'000'000));
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }

    void tick() {
        if (lastTick_.isValid() && lastTick_.nsecsElapsed() < LanternTimeline::minimumIntervalNanoseconds) {
            return;
        }
        lastTick_.start();
        lastTime_ = LanternMotion::timeOf(QDateTime::currentDateTimeUtc());
        // A timeline may stop (or be deleted) while the others are told; work on a copy.
        const QList<QPointer<LanternTimeline>> targets(timelines_.cbegin(), timelines_.cend());
        for (const auto &timeline : targets) {
            if (!timeline.isNull() && timelines_.contains(timeline.data())) {
                timeline->advance(lastTime_);
            }
        }
    }

    QTimer timer_;
    QList<LanternTimeline *> timelines_;
    QElapsedTimer lastTick_;
    double lastTime_ = 0.0;
};

LanternTimeline::LanternTimeline(QObject *parent)
    : QObject(parent) {
    time_ = LanternTimelineTicker::forThisThread(true)->currentTime();
}

LanternTimeline::~LanternTimeline() {
    if (running_) {
        if (auto *ticker = LanternTimelineTicker::forThisThread(false)) {
            ticker->remove(this);
        }
    }
}

void LanternTimeline::setRunning(bool running) {
    if (running_ == running) {
        return;
    }
    running_ = running;
    auto *ticker = LanternTimelineTicker::forThisThread(true);
    if (running_) {
        advance(ticker->currentTime());
        ticker->add(this);
    } else {
        ticker->remove(this);
    }
    emit runningChanged();
}

int LanternTimeline::runningCount() {
    const auto *ticker = LanternTimelineTicker::forThisThread(false);
    return ticker != nullptr ? ticker->count() : 0;
}

void LanternTimeline::advance(double time) {
    if (time_ == time) {
        return;
    }
    time_ = time;
    emit timeChanged();
}

} // namespace tarnwick

#include "moc_LanternTimeline.cpp"
