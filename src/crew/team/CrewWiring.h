#pragma once

#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewJobRunner.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamMonitor.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

class CrewJobNotices;
class CrewCalendarMonitor;
class CrewWatcher;
class LiveActivityWatcher;

namespace platform {
class Clock;
class ProcessRunner;
} // namespace platform

// The one team monitor of the application and what the status bar asks of it. Made once by the application
// delegate for the Claude Code folder, with a keeper whose installer is rooted at the home folder (history in
// the crew support folder's History folder); lives as long as the delegate. Owns the runner of the crew's
// claude processes (the calendar's jobs and the digest), and ends them when it goes.
class CrewWiring : public QObject {
    Q_OBJECT

public:
    // `clock` must outlive the wiring.
    CrewWiring(const QString &claudeFolder, const QString &home, const platform::Clock &clock,
               QObject *parent = nullptr);
    // A wiring around a monitor made elsewhere (tests).
    explicit CrewWiring(std::unique_ptr<TeamMonitor> monitor, QObject *parent = nullptr);
    // Ends the crew's claude processes (endRuns()).
    ~CrewWiring() override;

    // How long a claude process may take to go after SIGTERM at quit before its group gets SIGKILL.
    static constexpr std::chrono::milliseconds quitGrace{1000};
    // The app quits: every claude process of the crew and what it started get SIGTERM, and SIGKILL once
    // the process has gone or `quitGrace` has passed. Blocks for at most that long. Then the calendar's runs
    // still running get the outcome of a run the app ended, written before this returns (the runs' own
    // outcomes would come from an event loop that no longer turns), and no run of the calendar starts after.
    void endRuns();
    // Claude processes of the crew started and not yet ended.
    int runningProcesses() const;

    TeamMonitor &monitor() const { return *monitor_; }

    // With the team tab on: hands first-raised attention items on (newAttention()) and starts a light refresh.
    // Once only; later calls do nothing.
    void start(bool teamTabEnabled);
    bool started() const { return started_; }

    // The crew calendar on <crew support folder of `home`>/Calendar, running jobs with `runJob` (the claude
    // runner on the wiring's process runner when empty), and the crew file watcher on `home`, which uses the changes
    // `live` sees (when given) instead of watching the projects folder itself. Made once; nothing is read or watched
    // yet.
    void setUpCalendar(const QString &home, const platform::Clock &clock, LiveActivityWatcher *live = nullptr,
                       std::function<QCoro::Task<CrewJobRunner::Outcome>(CrewJob)> runJob = {});
    // At every launch, whether the crew is on or not: the runs an earlier process left running in the
    // calendar's files are ended and failed (CrewCalendarMonitor::settleLeftRunning()), without loading the
    // calendar. Nothing before setUpCalendar() or once the calendar is loaded.
    void settleLeftRuns();
    // None before setUpCalendar().
    CrewCalendarMonitor *calendar() const { return calendar_.get(); }
    CrewWatcher *watcher() const { return watcher_.get(); }
    // With the team tab on: due and finished runs go to `notices` (with the members of the current snapshot;
    // none: they go unannounced), the calendar loads and the watcher starts. Once only.
    void loadCalendar(CrewJobNotices *notices);
    bool calendarLoaded() const { return calendarLoaded_; }
    // A "Run now" answer.
    QCoro::Task<void> runJob(QString key);

    // The status bar's hooks.
    void refresh(int ifOlderThanSeconds);
    bool attentionWaiting() const { return !monitor_->unnoticed().isEmpty(); }
    bool hasAttention() const { return !monitor_->report().attention.isEmpty(); }
    void markNoticed() { monitor_->markNoticed(); }
    // The `member` of every unnoticed item, in list order (the crew dot of the tray item).
    std::vector<QString> unnoticedMembers() const;

signals:
    // The report or the unnoticed items changed: what the status bar's attention hooks answer may differ.
    void attentionChanged();
    // Items raised for the first time.
    void newAttention(const QList<tarnwick::CrewAttention> &fresh);

private:
    void connectMonitor();

    QList<TeamMember> members() const;

    // First, so it goes last: the monitors' runs refer to it.
    std::unique_ptr<platform::ProcessRunner> runner_;
    std::unique_ptr<TeamMonitor> monitor_;
    std::unique_ptr<CrewCalendarMonitor> calendar_;
    std::unique_ptr<CrewWatcher> watcher_;
    bool started_ = false;
    bool calendarLoaded_ = false;
};

} // namespace tarnwick
