#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The clock an animated indicator draws from. While `running`, `time` (seconds since 2001-01-01T00:00:00Z)
// moves on at most 30 times a second; stopped, it keeps its last value and costs nothing.
//
// Every running timeline of a thread follows one shared ticker, which runs only while at least one of them
// runs, so all indicators on screen change in the same frame and stay in step. Indicators bind `running` to
// whether they are visible and motion is allowed:
//
//     LanternTimeline { id: clock; running: dots.visible && !Appearance.reduceMotion }
//     opacity: LanternMotion.opacityForLevel(LanternMotion.levelAt(clock.time, 0, false))
class LanternTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
public:
    // The shortest time between two ticks: 1/30 s.
    static constexpr qint64 minimumIntervalNanoseconds = 1'000'000'000 / 30;

    explicit LanternTimeline(QObject *parent = nullptr);
    ~LanternTimeline() override;

    bool running() const { return running_; }
    void setRunning(bool running);
    double time() const { return time_; }

    // How many timelines of this thread are running (so the shared ticker runs), for tests and diagnostics.
    static int runningCount();

signals:
    void runningChanged();
    void timeChanged();

private:
    friend class LanternTimelineTicker;
    void advance(double time);

    bool running_ = false;
    double time_ = 0.0;
};

} // namespace tarnwick
