/*
 * Owns the process runner, the team monitor, the calendar and the watcher, and passes the
 * monitor's changes on as signals. The monitor is there from construction, while setUpCalendar()
 * has to make the calendar and watcher before loadCalendar() can load and start them. start()
 * depends only on the monitor. Each of these three does its work once and returns early
 * afterwards.
 */
#include "crew/team/CrewWiring.h"

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewWatcher.h"
#include "crew/team/CrewJobNotices.h"
#include "platform/ProcessRunner.h"
#include "service/FireAndForget.h"

#include <QPointer>

namespace tarnwick {

CrewWiring::CrewWiring(const QString &claudeFolder, const QString &home, const platform::Clock &clock, QObject *parent)
    : CrewWiring(std::make_unique<TeamMonitor>(claudeFolder, CrewKeeper(CrewInstaller(home)), clock), parent) {}

CrewWiring::CrewWiring(std::unique_ptr<TeamMonitor> monitor, QObject *parent)
    : QObject(parent)
    , runner_(std::make_unique<platform::ProcessRunner>())
    , monitor_(std::move(monitor)) {
    monitor_->setProcessRunner(runner_.get());
    connectMonitor();
}

CrewWiring::~CrewWiring() {
    // Runs in the destructor's body, while the runner and the calendar still exist; members are
    // destroyed only after it.
    endRuns();
}

void CrewWiring::endRuns() {
    // The processes are stopped first, so the calendar then settles just the runs that are still
    // open.
    runner_->stop(quitGrace);
    if (calendar_) {
        calendar_->settleAtQuit();
    }
}

void CrewWiring::settleLeftRuns() {
    if (calendar_) {
        calendar_->settleLeftRunning();
    }
}

int CrewWiring::runningProcesses() const {
    return runner_->activeCount();
}

void CrewWiring::connectMonitor() {
    // Two signals feed one: hasAttention() reads the report, while attentionWaiting() and
    // unnoticedMembers() read the unnoticed items.
    connect(monitor_.get(), &TeamMonitor::reportChanged, this, &CrewWiring::attentionChanged);
    connect(monitor_.get(), &TeamMonitor::unnoticedChanged, this, &CrewWiring::attentionChanged);
}

void CrewWiring::start(bool teamTabEnabled) {
    // A call with the tab off leaves `started_` false, so a later call with the tab on still
    // starts the crew.
    if (started_ || !teamTabEnabled) {
        return;
    }
    started_ = true;
    const QPointer<CrewWiring> self(this);
    // Set before the refresh below, so items raised by that first refresh are handed on too.
    monitor_->setOnNewAttention([self](const QList<CrewAttention> &fresh) {
        if (self) {
            emit self->newAttention(fresh);
        }
    });
    fireAndForget(monitor_->refresh());
}

void CrewWiring::setUpCalendar(const QString &home, const platform::Clock &clock, LiveActivityWatcher *live,
                               std::function<QCoro::Task<CrewJobRunner::Outcome>(CrewJob)> runJob) {
    if (calendar_) {
        return;
    }
    const QString folder = CrewInstaller(home).supportDirectory() + QStringLiteral("/Calendar");
    if (runJob) {
        calendar_ = std::make_unique<CrewCalendarMonitor>(CrewCalendarStore(folder), Calendar::current(), clock,
                                                          std::move(runJob));
    } else {
        // The default job gets this wiring's runner, which is what lets endRuns() stop its
        // processes and runningProcesses() count them.
        calendar_ = std::make_unique<CrewCalendarMonitor>(CrewCalendarStore(folder), Calendar::current(), clock,
                                                          CrewCalendarMonitor::defaultRunJob(home, runner_.get()));
    }
    watcher_ = std::make_unique<CrewWatcher>(home, *monitor_, clock, live);
}

QList<TeamMember> CrewWiring::members() const {
    const std::optional<TeamSnapshot> &snapshot = monitor_->snapshot();
    return snapshot ? snapshot->members : QList<TeamMember>();
}

void CrewWiring::loadCalendar(CrewJobNotices *notices) {
    // Without a calendar the flag stays false, so a call made too early does not use up the one
    // load.
    if (calendarLoaded_ || !calendar_) {
        return;
    }
    calendarLoaded_ = true;
    const QPointer<CrewWiring> self(this);
    // The notices outlive the crew (they come from a feature made before it), so only the crew is watched.
    calendar_->setOnDue([self, notices](const std::vector<CrewCalendar::DueRun> &due) {
        if (self && notices != nullptr) {
            // The members are looked up when a run falls due, not when the callback is set, so the
            // names come from the snapshot of that moment.
            notices->notifyCrewJobsDue(due, self->members());
        }
    });
    calendar_->setOnFinished([self, notices](const CrewJob &job, const CrewRun &run) {
        if (self && notices != nullptr) {
            notices->notifyCrewJobFinished(job, run, self->members());
        }
    });
    // Both callbacks are in place before the calendar loads. The watcher needs no check of its
    // own, as setUpCalendar() makes it together with the calendar.
    calendar_->load();
    watcher_->start();
}

QCoro::Task<void> CrewWiring::runJob(QString key) {
    if (calendar_) {
        co_await calendar_->run(std::move(key));
    }
}

void CrewWiring::refresh(int ifOlderThanSeconds) {
    fireAndForget(monitor_->refresh(static_cast<double>(ifOlderThanSeconds)));
}

std::vector<QString> CrewWiring::unnoticedMembers() const {
    std::vector<QString> names;
    // One entry per item, so a member with two items appears twice;
    // CrewTrayPiece::attentionCount() does the merging.
    for (const CrewAttention &item : monitor_->unnoticed()) {
        names.push_back(item.member);
    }
    return names;
}

} // namespace tarnwick

#include "moc_CrewWiring.cpp"
