#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewJobRunner.h"
#include "crew/team/TeamSnapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace tarnwick {

namespace platform {
class Clock;
}

// The live owner of the crew's job calendar: holds calendar.json and direct.json in memory, records every due
// occurrence each 30 s tick, hands the ones that ask first to onDue and runs the others, one at a time behind
// each other and behind the runs started by hand, through `runJob`; records each run's outcome and report.
// Main thread only; dates are seconds since 1970.
class CrewCalendarMonitor : public QObject {
    Q_OBJECT

public:
    using RunJob = std::function<QCoro::Task<CrewJobRunner::Outcome>(CrewJob job)>;
    // A runner that also says when each claude process of the job starts, so the run's record can name it.
    using RunWatchedJob =
        std::function<QCoro::Task<CrewJobRunner::Outcome>(CrewJob job, ClaudeCommandRunner::Started started)>;
    using DueHandler = std::function<void(const std::vector<CrewCalendar::DueRun> &due)>;
    using FinishedHandler = std::function<void(const CrewJob &job, const CrewRun &run)>;

    static constexpr int tickSeconds = 30;
    static constexpr double weekSeconds = 604800;

    // `clock` must outlive the monitor. Without `runJob`, defaultRunJob() on the home folder with no runner.
    CrewCalendarMonitor(CrewCalendarStore store, Calendar calendar, const platform::Clock &clock, RunJob runJob,
                        QObject *parent = nullptr);
    CrewCalendarMonitor(CrewCalendarStore store, Calendar calendar, const platform::Clock &clock, RunWatchedJob runJob,
                        QObject *parent = nullptr);
    ~CrewCalendarMonitor() override;

    // A fresh runner for every job on `home`, with the crew support folder and 900 s per claude process, and
    // the claude command line looked up anew for each run; the processes are children of `runner` (the
    // crew's, which ends them at quit).
    static RunWatchedJob defaultRunJob(QString home, QPointer<platform::ProcessRunner> runner);

    // The note of a run an earlier process left running, whose claude process is gone.
    static QString quitNote();
    // The note of a run an earlier process left running whose claude process still ran at this launch and
    // was ended by it.
    static QString endedAtLaunchNote();

    const CrewCalendarFile &file() const { return file_; }
    const std::vector<CrewDirectRun> &direct() const { return direct_; }
    const std::optional<QString> &problem() const { return problem_; }
    const CrewCalendarStore &store() const { return store_; }
    const Calendar &calendar() const { return calendar_; }

    void setOnDue(DueHandler handler) { onDue_ = std::move(handler); }
    void setOnFinished(FinishedHandler handler) { onFinished_ = std::move(handler); }

    // Reads both files (a file that exists but cannot be read or decoded is kept aside first, and one that is not
    // a regular file or cannot be kept aside is never written over until the next load), fails the runs left
    // running by an earlier process (ending the claude process of one that still runs: SIGTERM to its group,
    // SIGKILL a second later, without waiting here; an ended run whose record still names its process, as one the
    // quit could not end, has that ended too), saves, ticks and (re)starts the 30 s timer.
    void load();
    // Settles what an earlier process left running, as load() does (ending what still runs, failing the records
    // and writing both files), without loading the calendar: at every launch, whether the crew is on or not. A
    // file that is missing, is not a regular file or cannot be read or decoded is left for load(), and one with
    // nothing running is not written. Nothing once the monitor holds the files (after load() or any write of
    // its own): its running records are then its own runs.
    void settleLeftRunning();
    // The app quits: every run still running (or queued by hand) gets the outcome of a run the app ended (failed,
    // "Tarnwick quit while it was running.", finished now, no process named unless something of the run still
    // runs, which the next launch then ends) and the files are written at once,
    // since the runs' own outcomes would only come from an event loop that no longer turns. The timer stops, the
    // queue empties, and no run starts or records anything after it. Call after the runs' processes are ended.
    void settleAtQuit();
    // Writes calendar.json; `problem` says why it could not be.
    void save();
    // Records the occurrences due now, hands the asks-first ones to onDue and queues the others.
    void tick();

    // Runs one occurrence now and records it; nothing when its record is running.
    QCoro::Task<void> run(CrewJob job, double due);
    // Runs the recorded occurrence with that run key (a "Run now" answer); nothing for an unknown key or job.
    QCoro::Task<void> run(QString key);
    // Queues a hand-started run of a one-off job that the calendar does not keep.
    void startNow(const QString &agent, const QString &task, const QString &folder);

    // Adds the job or replaces the one with its id, saves and ticks.
    void saveJob(const CrewJob &job);
    // Removes the job and all its run records and saves; the reports stay.
    void deleteJob(const CrewJob &job);
    void setPaused(bool paused, const CrewJob &job);
    // Replaces the records of that occurrence by `run` and saves.
    void put(const CrewRun &run);

    // The stored report of one occurrence that has a record.
    std::optional<QString> report(const CrewJob &job, double due) const;
    // "Last 7 days: 3 runs, 1 finding." over the job's done runs due in the last seven days.
    QString weekSummary(const CrewJob &job) const;

    // Whether queued runs are waiting or running.
    bool queueBusy() const { return pumping_; }
    bool timerActive() const;

    // ---- Names ----------------------------------------------------------------------------------------------

    struct Display {
        QString name;
        std::optional<QString> face;
        bool operator==(const Display &) const = default;
    };
    struct Detail {
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QString> task;
        bool operator==(const Detail &) const = default;
    };
    // The name and face people see for an agent id: a member's persona, else the built-in role, else the id
    // made readable ("night_shift-bot" reads "Night shift bot").
    static Display display(const QString &agent, const QList<TeamMember> &members);
    // Title, description and suggested task: the built-in role first, then the member's own description.
    static Detail detail(const QString &agent, const QList<TeamMember> &members);
    // The suggested task of each built-in role, by role id, in catalog order.
    static const std::vector<std::pair<QString, QString>> &defaultTasks();

    // The monitor's clock now, in seconds since 1970.
    double now() const;

signals:
    void fileChanged();
    void directChanged();
    void problemChanged();

private:
    void setProblem(std::optional<QString> problem);
    void enqueue(std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> pump();
    QCoro::Task<void> runQueued(std::vector<CrewCalendar::DueRun> pairs);
    QCoro::Task<void> runDirect(CrewJob job);
    // The hook that names the claude process of the run with that key (calendar) or id (direct) in its record.
    ClaudeCommandRunner::Started recordProcess(QString key);
    ClaudeCommandRunner::Started recordDirectProcess(QUuid id);
    // The decoded file; nothing when it is missing or was not read. `refusal` is set to why it must not be written
    // over when it is there and could neither be read nor kept aside.
    template <typename T>
    std::optional<T> readFile(const QString &path, std::optional<T> (*decode)(const QByteArray &),
                              std::optional<QString> &refusal);
    void saveDirect();

    CrewCalendarStore store_;
    Calendar calendar_;
    const platform::Clock &clock_;
    RunWatchedJob runJob_;
    CrewCalendarFile file_;
    std::vector<CrewDirectRun> direct_;
    std::optional<QString> problem_;
    std::optional<QString> calendarRefusal_; // calendar.json is never written while set
    std::optional<QString> directRefusal_;   // direct.json likewise
    DueHandler onDue_;
    FinishedHandler onFinished_;
    QTimer *timer_ = nullptr;
    std::deque<std::function<QCoro::Task<void>()>> queue_;
    bool pumping_ = false;
    bool holdsFiles_ = false; // loaded or written: records running on disk are this monitor's own
    bool quitting_ = false;
};

} // namespace tarnwick
