/*
 * Keeps the calendar's jobs and runs in memory, writes them through the store, and starts what
 * falls due. A repeating timer calls tick(), which records due occurrences as waiting and either
 * hands them to onDue_ or queues them; pump() works the queue one item at a time, and jobs started
 * by hand join the same queue. A run goes from waiting or new to running, gets its process
 * recorded once the runner reports a pid, and ends with the runner's outcome. load() must come
 * before the timer exists, and it first fails what an earlier process left running. settleAtQuit()
 * sets quitting_, after which resumed coroutines leave the records alone. Coroutines hold a
 * QPointer to the monitor and test it after a wait, since the monitor may be gone by then.
 */
#include "crew/engine/CrewCalendarMonitor.h"

#include "crew/engine/CrewRole.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DamagedFile.h"
#include "platform/Paths.h"
#include "platform/ProcessGroup.h"
#include "platform/RegularFile.h"
#include "quota/FindClaudeCLI.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace tarnwick {

namespace {

// What an earlier process left running gets from this launch: SIGTERM, then SIGKILL after this.
constexpr std::chrono::seconds leftRunningGrace{1};

// A free coroutine with parameters taken by value, so its frame owns the home path, the job and
// the callback while it is suspended. A coroutine lambda would instead reach its captures through
// the lambda object, which may be destroyed before the run ends.
QCoro::Task<CrewJobRunner::Outcome> runWithRunner(QString home, QPointer<platform::ProcessRunner> runner, CrewJob job,
                                                  ClaudeCommandRunner::Started started) {
    // The lookup is made for every run, and an empty result is passed on to the runner instead of
    // being handled here.
    const std::optional<QString> claude = co_await findClaudeCLI();
    co_return co_await CrewJobRunner(home, {}, CrewJobRunner::defaultTimeout, std::move(runner))
        .run(std::move(job), claude, std::move(started));
}

// The note for a run an earlier process left running: its claude process is ended here when it still runs.
template <typename Run> QString endLeftRunning(Run &run, const QString &what) {
    // Stays false when the record names no process, as for a job that was still queued, so such a
    // run gets quitNote().
    bool ended = false;
    if (run.processGroup && run.processStart) {
        // Asked before end(), because afterwards the leader would be gone and the log could not
        // tell the two cases apart. With group 4242 the log names "the claude process (group
        // 4242)" if the leader ran, or "2 processes of the job (group 4242)" if it did not and two
        // marked processes were ended.
        const bool leader = platform::ProcessGroup::leaderRuns(*run.processGroup, *run.processStart);
        int marked = 0;
        ended = platform::ProcessGroup::end(*run.processGroup, *run.processStart, leftRunningGrace, &marked);
        if (ended) {
            // Once the run's own processes are gone, what is ended is what they started that carries the mark.
            const QString which =
                leader ? QStringLiteral("the claude process (group ") + QString::number(*run.processGroup) + u')'
                       : QString::number(marked) +
                             (marked == 1 ? QStringLiteral(" process of the job (group ")
                                          : QStringLiteral(" processes of the job (group ")) +
                             QString::number(*run.processGroup) + u')';
            DebugLog::shared().log(QStringLiteral("Crew calendar: ended ") + which + QStringLiteral(" of ") + what +
                                   QStringLiteral(", left running when Tarnwick last quit"));
        }
    }
    // Cleared whether or not anything was ended. failLeftRunning() takes a set processGroup as a
    // sign of unfinished business, so a record that kept it would be handled again at the next
    // launch.
    run.processGroup.reset();
    run.processStart.reset();
    return ended ? CrewCalendarMonitor::endedAtLaunchNote() : CrewCalendarMonitor::quitNote();
}

// Whether something of the run named in the record still runs: its supervisor, or a process with its mark.
template <typename Run> bool stillRuns(const Run &run) {
    // Both values are needed: the system can give a process number out again, and the start time
    // tells the recorded process from a later one with the same number.
    return run.processGroup && run.processStart && platform::ProcessGroup::runs(*run.processGroup, *run.processStart);
}

// Whether a process with the run's mark outlived a run whose outcome has come. Its supervisor is left out: it
// ends what the program left behind after the outcome and then goes by itself.
template <typename Run> bool outlivedItsRun(const Run &run) {
    return run.processGroup && run.processStart &&
           !platform::ProcessGroup::remains(*run.processGroup, *run.processStart).empty();
}

// The key is absent for some runs, so the log falls back to a general wording.
QString leftRunningName(const CrewRun &run) {
    return run.key().value_or(QStringLiteral("a calendar job"));
}

QString leftRunningName(const CrewDirectRun &) {
    return QStringLiteral("a job started by hand");
}

// Fails the runs an earlier process left running, ending what still runs of them; whether there were any. A run
// that ended while something of it could not be ended (its record still names its process) is ended too, and
// keeps its outcome unless that was the quit's.
template <typename Run> bool failLeftRunning(std::vector<Run> &runs) {
    // Reports whether a record was changed, which settleFile() uses to decide if the file needs
    // writing at all.
    bool any = false;
    for (Run &run : runs) {
        if (run.state == CrewRun::State::running) {
            run.state = CrewRun::State::failed;
            run.note = endLeftRunning(run, leftRunningName(run));
            any = true;
        } else if (run.processGroup) {
            // The state is left as it was: this run already has an outcome, and only its remaining
            // processes are dealt with. Its note changes only if it equals quitNote(), so a note
            // from the runner survives.
            const QString note = endLeftRunning(run, leftRunningName(run));
            if (run.note == CrewCalendarMonitor::quitNote()) {
                run.note = note;
            }
            any = true;
        }
    }
    return any;
}

// This overload and the next give settleFile() one way to reach the runs, whether the file decodes
// to a whole calendar or to a bare list.
std::vector<CrewRun> &runsOf(CrewCalendarFile &file) {
    return file.runs;
}

std::vector<CrewDirectRun> &runsOf(std::vector<CrewDirectRun> &runs) {
    return runs;
}

// One of the calendar's files as it is on disk, settled and written back through `write` when it held runs left
// running. What cannot be read or decoded is not touched: load() keeps it aside or refuses it, as it must.
template <typename T>
void settleFile(const QString &path, std::optional<T> (*decode)(const QByteArray &),
                const std::function<void(T &)> &write) {
    // The same size limit as in readFile(), so both accept the same files.
    const platform::RegularFile::Result read =
        platform::RegularFile::read(path, 0, CrewCalendarStore::maximumFileBytes);
    if (read.state != platform::RegularFile::State::readable) {
        return;
    }
    std::optional<T> decoded = decode(read.bytes);
    // A file with nothing left running is not rewritten. The decoded copy is local, so the
    // monitor's own members stay unchanged.
    if (decoded && failLeftRunning(runsOf(*decoded))) {
        write(*decoded);
    }
}

// The outcome a run gets when the app ends it, as its job would have recorded it: what identifies the run and when
// it started stay, the rest is the cancelled outcome's.
// What could not be ended by then (a supervisor that would not go) stays named, for the next launch to end.
template <typename Run> void endAtQuit(Run &run, double finished) {
    // Only the record is changed here; no process is ended. The findings and fixed values are
    // dropped so that a failed run does not show results next to the cancelled note.
    run.state = CrewRun::State::failed;
    run.finished = finished;
    run.findings.reset();
    run.fixed.reset();
    run.note = CrewDigestFailure(CrewDigestFailure::Kind::cancelled).text();
    if (!stillRuns(run)) {
        run.processGroup.reset();
        run.processStart.reset();
    }
}

// A run without a key matches nothing, not even another run without one.
bool sameKey(const CrewRun &run, const QString &key) {
    const std::optional<QString> own = run.key();
    return own && *own == key;
}

} // namespace

// Wraps a job function that takes no process callback into one that does, and drops the callback,
// so runs made this way never name a process in their record. An empty function has to stay empty:
// wrapped, it would count as set, and the other constructor would not fall back to
// defaultRunJob().
CrewCalendarMonitor::CrewCalendarMonitor(CrewCalendarStore store, Calendar calendar, const platform::Clock &clock,
                                         RunJob runJob, QObject *parent)
    : CrewCalendarMonitor(
          std::move(store), std::move(calendar), clock,
          runJob ? RunWatchedJob([runJob](CrewJob job, ClaudeCommandRunner::Started) { return runJob(std::move(job)); })
                 : RunWatchedJob(),
          parent) {}

CrewCalendarMonitor::CrewCalendarMonitor(CrewCalendarStore store, Calendar calendar, const platform::Clock &clock,
                                         RunWatchedJob runJob, QObject *parent)
    : QObject(parent)
    , store_(std::move(store))
    , calendar_(std::move(calendar))
    , clock_(clock)
    , runJob_(runJob ? std::move(runJob) : defaultRunJob(platform::Paths::home(), nullptr)) {}

CrewCalendarMonitor::~CrewCalendarMonitor() = default;

CrewCalendarMonitor::RunWatchedJob CrewCalendarMonitor::defaultRunJob(QString home,
                                                                      QPointer<platform::ProcessRunner> runner) {
    // The captures are copied into the call, so the returned function can be used for several
    // runs, also while an earlier one is still going.
    return [home, runner](CrewJob job, ClaudeCommandRunner::Started started) {
        return runWithRunner(home, runner, std::move(job), std::move(started));
    };
}

QString CrewCalendarMonitor::quitNote() {
    return QStringLiteral("Tarnwick quit while it was running.");
}

QString CrewCalendarMonitor::endedAtLaunchNote() {
    return QStringLiteral("Tarnwick quit while it was running, and the job kept going, so Tarnwick ended it when it "
                          "started again.");
}

double CrewCalendarMonitor::now() const {
    // Seconds since 1970 with milliseconds as the fraction: 1700000000500 ms becomes 1700000000.5.
    return static_cast<double>(clock_.now().toMSecsSinceEpoch()) / 1000.0;
}

bool CrewCalendarMonitor::timerActive() const {
    return timer_ != nullptr && timer_->isActive();
}

// Signals only on a real change, so repeated saves with the same result, good or bad, stay quiet.
void CrewCalendarMonitor::setProblem(std::optional<QString> problem) {
    if (problem_ != problem) {
        problem_ = std::move(problem);
        emit problemChanged();
    }
}

// Gives the decoded file or nothing, and through refusal tells the two kinds of nothing apart.
// Without a refusal the caller may start empty and save over the path; with one, save() and
// saveDirect() must not write there. A missing file, or a damaged one that was moved aside, leaves
// the refusal empty.
template <typename T>
std::optional<T> CrewCalendarMonitor::readFile(const QString &path, std::optional<T> (*decode)(const QByteArray &),
                                               std::optional<QString> &refusal) {
    // Cleared first, so a refusal from an earlier load does not go on blocking saves once the file
    // can be read.
    refusal.reset();
    const platform::RegularFile::Result read =
        platform::RegularFile::read(path, 0, CrewCalendarStore::maximumFileBytes);
    switch (read.state) {
    case platform::RegularFile::State::missing:
        return std::nullopt;
    case platform::RegularFile::State::notAFile:
        // A folder, a FIFO or a device in its place is not ours to move or replace.
        refusal = path + QStringLiteral(" is not a regular file, so it was left alone.");
        DebugLog::shared().log(QStringLiteral("Crew calendar: ") + *refusal);
        return std::nullopt;
    case platform::RegularFile::State::unreadable:
    case platform::RegularFile::State::readable:
        break;
    }
    if (read.state == platform::RegularFile::State::readable) {
        if (std::optional<T> decoded = decode(read.bytes)) {
            return decoded;
        }
    }
    // The save that follows would replace it: what could not be read or decoded is kept beside it first, and
    // when that fails the file is never written over.
    const platform::DamagedFile::Result kept = platform::DamagedFile::keepAside(path, clock_.now());
    // The error number is used only when reading failed; a file that was read but did not decode
    // has no system error to show.
    const QString why = read.state == platform::RegularFile::State::readable
                            ? QStringLiteral("could not be decoded")
                            : QStringLiteral("could not be read (") + qt_error_string(read.errorNumber) + u')';
    switch (kept.outcome) {
    case platform::DamagedFile::Result::Outcome::keptAside:
        DebugLog::shared().log(QStringLiteral("Crew calendar: ") + path + u' ' + why + QStringLiteral(", kept as ") +
                               kept.aside);
        break;
    // The file vanished between the read and the move, so there is nothing left to protect and
    // saving may go ahead.
    case platform::DamagedFile::Result::Outcome::gone:
        break;
    case platform::DamagedFile::Result::Outcome::failed:
        refusal = path + u' ' + why + QStringLiteral(" and could not be kept aside (") + qt_error_string(kept.error) +
                  QStringLiteral("), so it was left alone.");
        DebugLog::shared().log(QStringLiteral("Crew calendar: ") + *refusal);
        break;
    }
    return std::nullopt;
}

// Replaces what is in memory with what is on disk, then settles, saves and starts the timer. Both
// files are saved even if nothing was left running, and a later call replaces the timer instead of
// adding a second one.
void CrewCalendarMonitor::load() {
    holdsFiles_ = true;
    file_ = readFile<CrewCalendarFile>(store_.calendarPath(), &CrewCalendarFile::decode, calendarRefusal_)
                .value_or(CrewCalendarFile());
    // Announces the calendar as read, before the settling below, which can take a moment while
    // processes are being ended. A second signal follows once the left-over runs are failed.
    emit fileChanged();
    direct_ = readFile<std::vector<CrewDirectRun>>(store_.directPath(), &CrewCalendarFile::decodeDirect, directRefusal_)
                  .value_or(std::vector<CrewDirectRun>());
    failLeftRunning(direct_);
    emit directChanged();
    saveDirect();
    failLeftRunning(file_.runs);
    emit fileChanged();
    save();
    // Runs once right away, so that what fell due while the app was closed does not wait for the
    // first interval. It has to come after failLeftRunning(), or runs started here would be failed
    // as left over.
    tick();
    delete timer_;
    timer_ = new QTimer(this);
    timer_->setInterval(tickSeconds * 1000);
    connect(timer_, &QTimer::timeout, this, &CrewCalendarMonitor::tick);
    timer_->start();
}

// Settles the files on disk without loading them into the monitor. Once load(), save() or
// saveDirect() has run, memory is what counts: a running record on disk may then belong to this
// very process, and settling it would end a live job.
void CrewCalendarMonitor::settleLeftRunning() {
    if (holdsFiles_) {
        return;
    }
    settleFile<std::vector<CrewDirectRun>>(store_.directPath(), &CrewCalendarFile::decodeDirect,
                                           [this](std::vector<CrewDirectRun> &runs) { store_.saveDirect(runs); });
    settleFile<CrewCalendarFile>(store_.calendarPath(), &CrewCalendarFile::decode, [this](CrewCalendarFile &file) {
        // A failed write is only logged: no calendar is held in memory at this point, so problem_
        // stays as it is.
        try {
            store_.saveCalendar(file);
        } catch (const platform::AtomicFile::Error &error) {
            DebugLog::shared().log(QStringLiteral("Crew calendar: the runs left running could not be saved: ") +
                                   error.userText());
        }
    });
}

// Gives runs in progress their final record before the app goes. The flag is set first, so an
// outcome that arrives later is dropped in run() and runDirect() and cannot replace the record
// written here. Waiting runs keep their state.
void CrewCalendarMonitor::settleAtQuit() {
    quitting_ = true;
    if (timer_ != nullptr) {
        timer_->stop();
    }
    queue_.clear();
    const auto isRunning = [](const auto &run) { return run.state == CrewRun::State::running; };
    // Both answers are taken before the loops below, which leave no run in the running state. They
    // later decide which of the two files is announced and saved.
    const bool calendarRuns = std::any_of(file_.runs.begin(), file_.runs.end(), isRunning);
    const bool directRuns = std::any_of(direct_.begin(), direct_.end(), isRunning);
    if (!calendarRuns && !directRuns) {
        return;
    }
    // Read once, so that all runs ended by this quit carry the same finish time.
    const double finished = now();
    for (CrewRun &run : file_.runs) {
        if (isRunning(run)) {
            endAtQuit(run, finished);
        }
    }
    for (CrewDirectRun &run : direct_) {
        if (isRunning(run)) {
            endAtQuit(run, finished);
        }
    }
    if (directRuns) {
        emit directChanged();
        saveDirect();
    }
    if (calendarRuns) {
        emit fileChanged();
        save();
    }
}

// Writes the calendar, or explains through problem_ why it was not written. A success clears an
// earlier problem. While a refusal stands nothing is written, and changes live in memory only.
void CrewCalendarMonitor::save() {
    holdsFiles_ = true;
    if (calendarRefusal_) {
        // A file that was there and could not be read: the calendar in memory is not what it held.
        setProblem(QStringLiteral("The calendar could not be saved: ") + *calendarRefusal_);
        return;
    }
    try {
        store_.saveCalendar(file_);
        setProblem(std::nullopt);
    } catch (const platform::AtomicFile::Error &error) {
        setProblem(QStringLiteral("The calendar could not be saved: ") + error.userText());
    }
}

void CrewCalendarMonitor::saveDirect() {
    holdsFiles_ = true;
    // Unlike in save(), a refusal raises no problem here; readFile() has already logged it.
    if (!directRefusal_) {
        store_.saveDirect(direct_);
    }
}

// Called by the timer, by load() and after a job is saved. All due occurrences are recorded and
// saved as waiting before any of them is asked about or started, so the file already lists them
// when onDue_ or the first run begins.
void CrewCalendarMonitor::tick() {
    if (quitting_) {
        return;
    }
    const std::vector<CrewCalendar::DueRun> pairs = CrewCalendar::dueRuns(file_, now(), calendar_);
    if (pairs.empty()) {
        return;
    }
    for (const CrewCalendar::DueRun &pair : pairs) {
        CrewRun run;
        run.job = pair.job.id;
        run.due = pair.due;
        run.state = CrewRun::State::waiting;
        file_.runs.push_back(run);
    }
    emit fileChanged();
    save();
    // A job whose asksFirst is absent counts as not asking. With three due runs of which one asks,
    // onDue_ gets a list of one, and the other two go into the queue as a single item that runs
    // them in order.
    std::vector<CrewCalendar::DueRun> asks;
    std::vector<CrewCalendar::DueRun> own;
    for (const CrewCalendar::DueRun &pair : pairs) {
        (pair.job.asksFirst.value_or(false) ? asks : own).push_back(pair);
    }
    // Runs that ask first are not started here; they stay waiting until run() is called for them.
    if (!asks.empty() && onDue_) {
        onDue_(asks);
    }
    if (!own.empty()) {
        enqueue([this, own] { return runQueued(own); });
    }
}

// Only one pump exists at a time: if one is active it will reach the new item by itself, and a
// second would let two items run side by side.
void CrewCalendarMonitor::enqueue(std::function<QCoro::Task<void>()> work) {
    if (quitting_) {
        return;
    }
    queue_.push_back(std::move(work));
    if (!pumping_) {
        pumping_ = true;
        fireAndForget(pump());
    }
}

QCoro::Task<void> CrewCalendarMonitor::pump() {
    const QPointer<CrewCalendarMonitor> self(this);
    // Each queued piece of work starts only when the one before it has finished.
    while (self && !queue_.empty()) {
        // Taken out of the queue before it is awaited. settleAtQuit() may clear the queue, or the
        // monitor may go, while the work is suspended, and the local copy keeps the function and
        // its captures alive until it is done.
        const std::function<QCoro::Task<void>()> work = std::move(queue_.front());
        queue_.pop_front();
        co_await work();
    }
    // The flag is a member, so it can be reset only if the monitor still exists; without the reset
    // enqueue() would never start a pump again.
    if (self) {
        pumping_ = false;
    }
}

// The list is taken by value, so its pairs stay valid across the waits between runs.
QCoro::Task<void> CrewCalendarMonitor::runQueued(std::vector<CrewCalendar::DueRun> pairs) {
    const QPointer<CrewCalendarMonitor> self(this);
    for (const CrewCalendar::DueRun &pair : pairs) {
        if (!self) {
            co_return;
        }
        co_await run(pair.job, pair.due);
        // Checked before file_ is touched. At quit the remaining pairs are not started and
        // onFinished_ is not called.
        if (!self || quitting_) {
            co_return;
        }
        // Looked up afresh, because put() erased the earlier record and appended a new one with
        // the outcome.
        const std::optional<QString> key = CrewRun::key(pair.job.id, pair.due);
        const auto found = std::find_if(file_.runs.begin(), file_.runs.end(),
                                        [&key](const CrewRun &run) { return key && sameKey(run, *key); });
        if (found != file_.runs.end() && onFinished_) {
            onFinished_(pair.job, *found);
        }
    }
}

// Runs one occurrence from start to outcome. It returns without a record if the occurrence has no
// key or the app is quitting, and does nothing if the same occurrence is already running, so a
// second request cannot start it twice. It does not go through the queue itself.
QCoro::Task<void> CrewCalendarMonitor::run(CrewJob job, double due) {
    const std::optional<QString> key = CrewRun::key(job.id, due);
    if (!key || quitting_) {
        co_return;
    }
    const bool running = std::any_of(file_.runs.begin(), file_.runs.end(), [&key](const CrewRun &run) {
        return run.state == CrewRun::State::running && sameKey(run, *key);
    });
    if (running) {
        co_return;
    }
    CrewRun started;
    started.job = job.id;
    started.due = due;
    started.state = CrewRun::State::running;
    started.started = now();
    // Replaces the waiting record with the same key, and saves the running state before the job
    // starts, so a later launch can see that it was cut short.
    put(started);

    const QPointer<CrewCalendarMonitor> self(this);
    const CrewJobRunner::Outcome outcome = co_await runJob_(job, recordProcess(*key));
    // After the quit the record already holds the outcome of a run the app ended.
    if (!self || quitting_) {
        co_return;
    }
    CrewRun finished;
    finished.job = job.id;
    finished.due = due;
    // The search is done after the wait and not kept from before it: the list can change while the
    // job runs, and recordProcess() has meanwhile added the process to the stored record, not to
    // the local one.
    const auto current =
        std::find_if(file_.runs.begin(), file_.runs.end(), [&key](const CrewRun &run) { return sameKey(run, *key); });
    if (current != file_.runs.end()) {
        finished.started = current->started;
        // The run is over, but what it started could not all be ended: the record keeps naming it, for the
        // next launch to end.
        if (outlivedItsRun(*current)) {
            finished.processGroup = current->processGroup;
            finished.processStart = current->processStart;
        }
    }
    finished.state = outcome.state;
    finished.finished = now();
    finished.findings = outcome.findings;
    finished.note = outcome.note;
    finished.fixed = outcome.fixed;
    // Stored before put() announces the finished run, so whoever reacts to that signal can already
    // read the report. An empty report is not saved.
    if (!outcome.report.isEmpty()) {
        store_.saveReport(finished, outcome.report);
    }
    put(finished);
}

// Finds the recorded occurrence by key and runs its job again from the job list. Nothing happens
// if the record or its job no longer exists.
QCoro::Task<void> CrewCalendarMonitor::run(QString key) {
    const auto record =
        std::find_if(file_.runs.begin(), file_.runs.end(), [&key](const CrewRun &run) { return sameKey(run, key); });
    if (record == file_.runs.end()) {
        co_return;
    }
    // The job is passed on by value, so the run keeps its own copy even if file_.jobs is changed
    // while it is under way.
    const QUuid jobId = record->job;
    const double due = record->due;
    const auto job = std::find_if(file_.jobs.begin(), file_.jobs.end(),
                                  [&jobId](const CrewJob &candidate) { return candidate.id == jobId; });
    if (job == file_.jobs.end()) {
        co_return;
    }
    co_await run(*job, due);
}

// Builds a job that is not added to the calendar and a direct record that shares its id, which is
// how runDirect() finds the record later. The record says running from the start, even while the
// job still waits in the queue.
void CrewCalendarMonitor::startNow(const QString &agent, const QString &task, const QString &folder) {
    CrewJob job;
    job.id = QUuid::createUuid();
    job.agent = agent;
    job.task = task;
    job.folder = folder;
    job.repeats = CrewJob::Repeats::once;
    job.first = now();
    CrewDirectRun direct;
    direct.id = job.id;
    direct.agent = agent;
    direct.task = task;
    direct.folder = folder;
    direct.started = job.first;
    direct.state = CrewRun::State::running;
    direct_.push_back(direct);
    emit directChanged();
    saveDirect();
    enqueue([this, job] { return runDirect(job); });
}

// Makes the callback that notes the process in the run's record. It searches by key when called,
// and ignores the pid if the monitor is gone or the run is no longer running.
ClaudeCommandRunner::Started CrewCalendarMonitor::recordProcess(QString key) {
    const QPointer<CrewCalendarMonitor> self(this);
    return [self, key](qint64 pid) {
        if (!self) {
            return;
        }
        const auto found = std::find_if(self->file_.runs.begin(), self->file_.runs.end(), [&key](const CrewRun &run) {
            return run.state == CrewRun::State::running && sameKey(run, key);
        });
        if (found == self->file_.runs.end()) {
            return;
        }
        found->processGroup = pid;
        // Kept together with the pid, since the pair is what the checks at quit and at the next
        // launch need. It is saved at once, so it is on disk even if the app stops without
        // settling.
        found->processStart = platform::ProcessGroup::startTime(pid);
        emit self->fileChanged();
        self->save();
    };
}

// The same as recordProcess() for runs started by hand, which are found by id because they have no
// due time.
ClaudeCommandRunner::Started CrewCalendarMonitor::recordDirectProcess(QUuid id) {
    const QPointer<CrewCalendarMonitor> self(this);
    return [self, id](qint64 pid) {
        if (!self) {
            return;
        }
        const auto found = std::find_if(self->direct_.begin(), self->direct_.end(), [&id](const CrewDirectRun &run) {
            return run.state == CrewRun::State::running && run.id == id;
        });
        if (found == self->direct_.end()) {
            return;
        }
        found->processGroup = pid;
        found->processStart = platform::ProcessGroup::startTime(pid);
        emit self->directChanged();
        self->saveDirect();
    };
}

// Writes the outcome into the existing record in place, so the run keeps its position in the list,
// whereas put() moves a calendar run to the end.
QCoro::Task<void> CrewCalendarMonitor::runDirect(CrewJob job) {
    const QPointer<CrewCalendarMonitor> self(this);
    const CrewJobRunner::Outcome outcome = co_await runJob_(job, recordDirectProcess(job.id));
    if (!self || quitting_) {
        co_return;
    }
    const auto direct = std::find_if(direct_.begin(), direct_.end(),
                                     [&job](const CrewDirectRun &candidate) { return candidate.id == job.id; });
    if (direct == direct_.end()) {
        co_return;
    }
    direct->state = outcome.state;
    direct->findings = outcome.findings;
    direct->fixed = outcome.fixed;
    direct->note = outcome.note;
    direct->finished = now();
    // The process stays named only while something with the run's mark remains, so that the next
    // launch can end it.
    if (!outlivedItsRun(*direct)) {
        direct->processGroup.reset();
        direct->processStart.reset();
    }
    // Copied before the signal below: a listener may change direct_, and then the iterator could
    // no longer be used.
    const CrewDirectRun done = *direct;
    // The report is stored before the run is heard to end: a report page open on it reads it then.
    if (!outcome.report.isEmpty()) {
        store_.saveReport(done, outcome.report);
    }
    emit directChanged();
    saveDirect();
    if (onFinished_) {
        // The callback expects a calendar run, so one is made up for it, with the start time
        // standing in for the due time. It is not added to file_.runs.
        CrewRun run;
        run.job = done.id;
        run.due = done.started;
        run.started = done.started;
        run.state = done.state;
        run.finished = done.finished;
        run.findings = done.findings;
        run.note = done.note;
        run.fixed = done.fixed;
        onFinished_(job, run);
    }
}

// Replaces the job with the same id in its place, which keeps the user's order, or appends a new
// one. The tick at the end starts a job that is already due without waiting for the timer.
void CrewCalendarMonitor::saveJob(const CrewJob &job) {
    const auto found = std::find_if(file_.jobs.begin(), file_.jobs.end(),
                                    [&job](const CrewJob &candidate) { return candidate.id == job.id; });
    if (found != file_.jobs.end()) {
        *found = job;
    } else {
        file_.jobs.push_back(job);
    }
    emit fileChanged();
    save();
    tick();
}

// Matches by id alone, so a copy with outdated fields still removes the right job, together with
// its runs.
void CrewCalendarMonitor::deleteJob(const CrewJob &job) {
    std::erase_if(file_.jobs, [&job](const CrewJob &candidate) { return candidate.id == job.id; });
    std::erase_if(file_.runs, [&job](const CrewRun &run) { return run.job == job.id; });
    emit fileChanged();
    save();
}

// Changes only the paused flag of the stored job, not its other fields from the copy passed in. An
// unknown id changes nothing. No tick follows, so an effect on what is due shows at the next one.
void CrewCalendarMonitor::setPaused(bool paused, const CrewJob &job) {
    const auto found = std::find_if(file_.jobs.begin(), file_.jobs.end(),
                                    [&job](const CrewJob &candidate) { return candidate.id == job.id; });
    if (found == file_.jobs.end()) {
        return;
    }
    found->paused = paused;
    emit fileChanged();
    save();
}

// Keeps at most one record per key: older ones are erased and the new one goes to the end. A run
// without a key replaces the other runs without one.
void CrewCalendarMonitor::put(const CrewRun &run) {
    const std::optional<QString> key = run.key();
    std::erase_if(file_.runs, [&key](const CrewRun &other) { return key ? sameKey(other, *key) : !other.key(); });
    file_.runs.push_back(run);
    emit fileChanged();
    save();
}

// The store is asked with the stored record, so a report is found only while its run is still in
// the calendar.
std::optional<QString> CrewCalendarMonitor::report(const CrewJob &job, double due) const {
    const std::optional<QString> key = CrewRun::key(job.id, due);
    if (!key) {
        return std::nullopt;
    }
    const auto found =
        std::find_if(file_.runs.begin(), file_.runs.end(), [&key](const CrewRun &run) { return sameKey(run, *key); });
    if (found == file_.runs.end()) {
        return std::nullopt;
    }
    return store_.report(*found);
}

// Counts finished runs by their due time, not by when they ended. Runs of 3 findings and of no
// stated number give "Last 7 days: 2 runs, 3 findings."; if none states a number, the findings are
// left out.
QString CrewCalendarMonitor::weekSummary(const CrewJob &job) const {
    const double since = now() - weekSeconds;
    qint64 count = 0;
    bool counted = false;
    qint64 findings = 0;
    for (const CrewRun &run : file_.runs) {
        if (run.job != job.id || run.state != CrewRun::State::done || run.due < since) {
            continue;
        }
        ++count;
        if (run.findings) {
            // Kept apart from the sum, so that a stated zero is shown as "0 findings" and differs
            // from no number at all.
            counted = true;
            findings += *run.findings;
        }
    }
    if (count == 0) {
        return QStringLiteral("No runs in the last 7 days.");
    }
    QString text = QStringLiteral("Last 7 days: ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" run") : QStringLiteral(" runs"));
    if (counted) {
        text += QStringLiteral(", ") + QString::number(findings) +
                (findings == 1 ? QStringLiteral(" finding") : QStringLiteral(" findings"));
    }
    return text + u'.';
}

// ---- Names ----------------------------------------------------------------------------------------------------

CrewCalendarMonitor::Display CrewCalendarMonitor::display(const QString &agent, const QList<TeamMember> &members) {
    // A team member's persona wins over the built-in role with the same id. A member without a
    // persona ends this search, and the catalog is tried next; the last resort is a name derived
    // from the id, without a face.
    for (const TeamMember &member : members) {
        if (member.name == agent) {
            if (member.persona) {
                return {member.persona->name, member.persona->face};
            }
            break;
        }
    }
    for (const CrewRole &role : CrewRole::catalog()) {
        if (role.id == agent) {
            return {role.name, role.face};
        }
    }
    return {TeamMember::derivedName(agent), std::nullopt};
}

CrewCalendarMonitor::Detail CrewCalendarMonitor::detail(const QString &agent, const QList<TeamMember> &members) {
    // The order is the reverse of display(): the built-in role comes first here, and the team
    // members are looked at only when no role has this id.
    for (const CrewRole &role : CrewRole::catalog()) {
        if (role.id == agent) {
            Detail detail{role.title, role.does, std::nullopt};
            // A role without an entry in defaultTasks() is returned with no task.
            for (const auto &[id, task] : defaultTasks()) {
                if (id == agent) {
                    detail.task = task;
                    break;
                }
            }
            return detail;
        }
    }
    for (const TeamMember &member : members) {
        if (member.name != agent) {
            continue;
        }
        QString description = member.description.value_or(QString());
        Detail detail;
        if (member.persona) {
            // Strips the standard frame around the description, since the name is shown
            // separately. For the name "Nib", "Nib. Reads logs. Use when asked for Nib." becomes
            // "Reads logs."; text without that exact start or end is kept as it is.
            const QString &name = member.persona->name;
            const QString lead = name + QStringLiteral(". ");
            if (description.startsWith(lead)) {
                description.remove(0, lead.size());
            }
            const QString tail = QStringLiteral(" Use when asked for ") + name + u'.';
            if (description.endsWith(tail)) {
                description.chop(tail.size());
            }
            // A title equal to the name would only say the same thing twice, so it is left unset.
            if (member.persona->title && *member.persona->title != name) {
                detail.title = member.persona->title;
            }
        }
        if (!description.isEmpty()) {
            detail.description = description;
        }
        return detail;
    }
    return {};
}

const std::vector<std::pair<QString, QString>> &CrewCalendarMonitor::defaultTasks() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The first string must equal a role's id in the catalog, or detail() will not
    // find the task.
    static const std::vector<std::pair<QString, QString>> tasks = {
        {QStringLiteral("security-reviewer"),
         QStringLiteral("Review everything merged to main since your last review.")},
        {QStringLiteral("release-reviewer"),
         QStringLiteral("Check the release branch against what was planned for this week.")},
        {QStringLiteral("data-analyst"),
         QStringLiteral("Read this week's export and say what changed since last week.")},
        {QStringLiteral("bug-catcher"), QStringLiteral("Trace the newest failure in the logs folder to its cause.")},
        {QStringLiteral("linter"), QStringLiteral("Look over everything committed today for small slips.")},
        {QStringLiteral("copy-editor"), QStringLiteral("Read the words added to the interface this week.")},
        {QStringLiteral("design-reviewer"), QStringLiteral("Review the screens changed this week.")},
        {QStringLiteral("fresh-eyes"), QStringLiteral("Read the README as a newcomer and say where you get lost.")},
        {QStringLiteral("tooling-reviewer"),
         QStringLiteral("Look over the dev setup and say what has gone slow or fragile.")},
        {QStringLiteral("pipeline-reviewer"),
         QStringLiteral("Review the CI and release workflows for anything slow, flaky or unsafe.")},
        {QStringLiteral("upkeep-reviewer"), QStringLiteral("Walk the project and say what needs upkeep.")},
        {QStringLiteral("cleanup-reviewer"), QStringLiteral("Find what can be removed from the Sources folder.")},
        {QStringLiteral("growth-analyst"),
         QStringLiteral("Walk through the sign-up flow and say where people would drop out.")},
        {QStringLiteral("experiment-designer"),
         QStringLiteral("Check this week's experiment results against the plan.")},
        {QStringLiteral("cost-controller"),
         QStringLiteral("Go through the infrastructure and say what costs more than it should.")},
        {QStringLiteral("seo-specialist"), QStringLiteral("Review the public pages changed this week for search.")},
    };
    return tasks;
}

} // namespace tarnwick

#include "moc_CrewCalendarMonitor.cpp"
