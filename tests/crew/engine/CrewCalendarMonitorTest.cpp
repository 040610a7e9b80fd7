/*
 * Drives CrewCalendarMonitor with a clock moved by hand, a temporary folder and job runs that end
 * only when the test says so. The monitor loads jobs and records through CrewCalendarStore, gives
 * an occurrence that is due a record, and then runs it or, for a job that asks first, reports it
 * through the due callback. FakeRuns keeps each requested run as an open promise; once the test
 * finishes it, the event loop has to turn before the outcome is recorded and announced. Many
 * checks set the monitor's memory against what a fresh store reads from disk. The CrewNames tests
 * at the end need none of this and check static functions that give names and suggested tasks.
 */
#include "crew/engine/CrewCalendarMonitor.h"

#include "CrewLeftRunning.h"
#include "CrewTestCalendars.h"
#include "FifoWatchdog.h"
#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewRole.h"
#include "platform/Clock.h"
#include "service/DebugLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTimeZone>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <memory>

#include <sys/stat.h>

using tarnwick::Calendar;
using tarnwick::CrewCalendar;
using tarnwick::CrewCalendarFile;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewDirectRun;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewRole;
using tarnwick::CrewRun;
using tarnwick::DebugLog;
using tarnwick::TeamMember;
using tarnwick::platform::ManualClock;
using tarnwick::test::at;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::LeftRunning;
using tarnwick::test::london;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using Outcome = CrewJobRunner::Outcome;
using State = CrewRun::State;

namespace {

// Turns a future into the coroutine type a RunJob returns. The future is taken by value, so it
// lives in the coroutine's own frame while it waits.
QCoro::Task<Outcome> awaitOutcome(QFuture<Outcome> future) {
    co_return co_await future;
}

// The job runs the monitor asked for, each waiting until the test finishes it.
struct FakeRuns {
    struct Call {
        CrewJob job;
        // Kept here until finish() is called, since a QPromise destroyed before it is finished
        // cancels its future. Shared because the vector and the lambda that makes it both hold it.
        std::shared_ptr<QPromise<Outcome>> promise;
    };
    std::vector<Call> calls;

    CrewCalendarMonitor::RunJob runJob() {
        // The lambda is no coroutine itself, so a call is in the list as soon as the monitor asks
        // for a run. It captures `this`: the FakeRuns must outlive each monitor that holds the
        // lambda.
        return [this](CrewJob job) {
            auto promise = std::make_shared<QPromise<Outcome>>();
            promise->start();
            calls.push_back({job, promise});
            return awaitOutcome(promise->future());
        };
    }
    // Adds the result before finishing, as a finished promise takes no more results. The monitor
    // doesn't react within this call, so tests wait afterwards with waitUntil or runTask. An index
    // with no call yet makes at() throw.
    void finish(std::size_t index, const Outcome &outcome) {
        calls.at(index).promise->addResult(outcome);
        calls.at(index).promise->finish();
    }
};

// Leaving `findings` unset means the run gave no count, which is not the same as zero: the week's
// summary words the two differently.
Outcome done(std::optional<qint64> findings = std::nullopt, QString report = {}) {
    Outcome outcome;
    outcome.state = State::done;
    outcome.findings = findings;
    outcome.report = std::move(report);
    return outcome;
}

QDateTime utc(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), QTimeZone::utc());
}

class CrewCalendarMonitorTest : public ::testing::Test {
protected:
    // Every monitor made here shares the clock, the fake runs and the two lists, so calls from a
    // second monitor land in the same `fake.calls`, in the order they are made.
    std::unique_ptr<CrewCalendarMonitor> make(const QString &directory) {
        auto made = std::make_unique<CrewCalendarMonitor>(CrewCalendarStore(directory), calendar, clock, fake.runJob());
        made->setOnDue([this](const std::vector<CrewCalendar::DueRun> &due) {
            // The records are on disk before anyone is asked.
            dueSeen.push_back({due, CrewCalendarStore(folder).readCalendar().runs});
        });
        made->setOnFinished([this](const CrewJob &job, const CrewRun &run) { finished.push_back({job, run}); });
        return made;
    }

    // The first occurrence is on 1 March, nine days before the clock's start. With the clock at
    // 14:00 on 10 March, a job at 9 or 10 is already due today, while one at 18 has nothing due
    // yet. `asksFirst` left unset makes a job that runs without a question.
    CrewJob job(int hour, int minute = 0, std::optional<bool> asksFirst = std::nullopt,
                CrewJob::Repeats repeats = CrewJob::Repeats::daily) const {
        CrewJob made;
        made.id = QUuid::createUuid();
        made.agent = QStringLiteral("security-reviewer");
        made.task = QStringLiteral("Look.");
        made.folder = QStringLiteral("/work/app");
        made.repeats = repeats;
        made.first = at(calendar, 2026, 3, 1, hour, minute);
        made.asksFirst = asksFirst;
        return made;
    }

    // Writes through a store of its own, behind the monitor's back, so the monitor sees it only at
    // its next load().
    void saveFile(const std::vector<CrewJob> &jobs, const std::vector<CrewRun> &runs = {}) const {
        CrewCalendarFile file;
        file.jobs = jobs;
        file.runs = runs;
        CrewCalendarStore(folder).saveCalendar(file);
    }

    // Returns a pointer into the monitor's own list: look the record up again after a step that
    // may change the records. The due times can be compared exactly because both sides come from
    // the same calendar calculation.
    const CrewRun *record(const CrewJob &made, double due) const {
        for (const CrewRun &run : monitor->file().runs) {
            if (run.job == made.id && run.due == due) {
                return &run;
            }
        }
        return nullptr;
    }

    // Waits for at least `count` calls. A test that must rule out an extra run has to check the
    // exact size itself.
    bool waitForCalls(std::size_t count) {
        return waitUntil([&] { return fake.calls.size() >= count; });
    }

    // The clock's time in seconds since the epoch, the unit in which records keep their times.
    double now() const { return static_cast<double>(clock.now().toMSecsSinceEpoch()) / 1000.0; }

    TempHome home;
    Calendar calendar = london();
    ManualClock clock{utc(at(london(), 2026, 3, 10, 14, 0))};
    QString folder = home.file(QStringLiteral("Crew/Calendar"));
    FakeRuns fake;
    // Each entry pairs the occurrences announced with the records that were on disk at that
    // moment.
    std::vector<std::pair<std::vector<CrewCalendar::DueRun>, std::vector<CrewRun>>> dueSeen;
    std::vector<std::pair<CrewJob, CrewRun>> finished;
    // Declared last, because make() uses the clock, the calendar and the fake runs above. For the
    // same reason it is destroyed first, before the things its callbacks point to.
    std::unique_ptr<CrewCalendarMonitor> monitor = make(folder);
};

} // namespace

TEST_F(CrewCalendarMonitorTest, LoadRecordsTodaysOccurrenceAndRunsIt) {
    const CrewJob daily = job(9);
    saveFile({daily});
    monitor->load();
    const double today = at(calendar, 2026, 3, 10, 9);
    ASSERT_EQ(monitor->file().runs.size(), 1u); // yesterday's 09:00 gets no record
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(fake.calls.at(0).job, daily);
    // Taken before the clock moves on, so that the record must show 14:00 as its start and 14:05
    // as its finish.
    const double started = now();
    ASSERT_NE(record(daily, today), nullptr);
    EXPECT_EQ(record(daily, today)->state, State::running);
    // The file for hand-started runs is there by now too, although nobody started one.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/direct.json")));
    EXPECT_TRUE(monitor->timerActive());

    clock.advance(std::chrono::minutes(5));
    Outcome outcome = done(2, QStringLiteral("The report."));
    outcome.fixed = 1;
    fake.finish(0, outcome);
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    // The whole record is compared, so a field that is not set here, such as the note, must be
    // empty in the monitor's record as well.
    CrewRun expected;
    expected.job = daily.id;
    expected.due = today;
    expected.state = State::done;
    expected.started = started;
    expected.finished = now();
    expected.findings = 2;
    expected.fixed = 1;
    EXPECT_EQ(*record(daily, today), expected);
    EXPECT_EQ(finished.at(0).first, daily);
    EXPECT_EQ(finished.at(0).second, expected);
    // The report's text is no part of the record; it is looked up by job and due time.
    EXPECT_EQ(monitor->report(daily, today), QStringLiteral("The report."));
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs, std::vector<CrewRun>{expected});
    // The job doesn't ask first, so the due callback stays silent.
    EXPECT_TRUE(dueSeen.empty());

    // Loading again replaces the timer and finds nothing new.
    monitor->load();
    EXPECT_TRUE(monitor->timerActive());
    EXPECT_EQ(monitor->findChildren<QTimer *>().size(), 1);
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(CrewCalendarMonitorTest, LoadFailsWhatAnEarlierProcessLeftRunning) {
    const CrewJob daily = job(9);
    CrewRun left;
    left.job = daily.id;
    left.due = at(calendar, 2026, 3, 10, 9);
    left.state = State::running;
    // A start a little after the due time shows that the two are kept apart when the record is
    // failed.
    left.started = left.due + 1.5;
    saveFile({daily}, {left});
    CrewDirectRun direct;
    direct.id = QUuid::createUuid();
    direct.agent = QStringLiteral("linter");
    direct.started = left.due;
    direct.state = State::running;
    CrewCalendarStore(folder).saveDirect({direct});

    monitor->load();
    // Only the state and the note may change. The start stays at one and a half seconds past nine,
    // and the finish stays unset: a run found left over gets no invented end.
    CrewRun failed = left;
    failed.state = State::failed;
    failed.note = QStringLiteral("Tarnwick quit while it was running.");
    EXPECT_EQ(monitor->file().runs, std::vector<CrewRun>{failed});
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs, std::vector<CrewRun>{failed});
    ASSERT_EQ(monitor->direct().size(), 1u);
    EXPECT_EQ(monitor->direct().at(0).state, State::failed);
    EXPECT_EQ(monitor->direct().at(0).note, failed.note);
    EXPECT_EQ(monitor->direct().at(0).finished, std::nullopt);
    EXPECT_EQ(CrewCalendarStore(folder).readDirect(), monitor->direct());
    // The occurrence has a record: nothing runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.calls.empty());
}

// At a launch with the crew off: what an earlier process left running is failed on disk as load() would, and
// nothing of the calendar loads, runs or is written besides; a file it cannot read is left for load().
TEST_F(CrewCalendarMonitorTest, SettlingWhatWasLeftRunningLoadsNothing) {
    const LeftRunning left(QStringLiteral("linter"), QStringLiteral("/work/app"), at(calendar, 2026, 3, 10, 9));
    const CrewJob &daily = left.job;
    // Its state is left at the default. Settling has to pass over a record that isn't running, and
    // keep it in its place before the failed one.
    CrewRun waiting;
    waiting.job = daily.id;
    waiting.due = at(calendar, 2026, 3, 9, 9);
    saveFile({daily}, {waiting, left.run});
    CrewCalendarStore(folder).saveDirect({left.direct});

    monitor->settleLeftRunning();
    CrewRun failed = left.run;
    failed.state = State::failed;
    failed.note = CrewCalendarMonitor::quitNote();
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs, (std::vector<CrewRun>{waiting, failed}));
    const std::vector<CrewDirectRun> stored = CrewCalendarStore(folder).readDirect();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].state, State::failed);
    EXPECT_EQ(stored[0].note, CrewCalendarMonitor::quitNote());
    // The settling went from disk to disk: the monitor holds no jobs afterwards and has no timer.
    EXPECT_TRUE(monitor->file().jobs.empty());
    EXPECT_FALSE(monitor->timerActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.calls.empty());
    // The calendar still loads as it did: the settled records are found as they were left.
    monitor->load();
    ASSERT_NE(record(daily, left.run.due), nullptr);
    EXPECT_EQ(record(daily, left.run.due)->note, CrewCalendarMonitor::quitNote());
    EXPECT_EQ(monitor->direct(), stored);

    // A file with nothing running, or one that cannot be decoded, stays byte for byte; nothing is kept aside.
    struct Case {
        const char *what;
        QByteArray calendarBytes;
        QByteArray directBytes;
    };
    CrewCalendarFile settled;
    settled.jobs = {daily};
    settled.runs = {failed};
    // The extra newlines in the first case are not part of what encode() gives, so reading the
    // file and saving it again would lose them and show up, even with nothing else changed.
    const Case cases[] = {
        {"nothing running", CrewCalendarFile::encode(settled) + "\n\n", "[]\n\n"},
        {"not decoded", "{\"jobs\": [ not json", "[{"},
    };
    for (const Case &test : cases) {
        const QString other = QStringLiteral("Other/") + QString::fromUtf8(test.what);
        home.write(other + QStringLiteral("/calendar.json"), test.calendarBytes);
        home.write(other + QStringLiteral("/direct.json"), test.directBytes);
        make(home.file(other))->settleLeftRunning();
        EXPECT_EQ(home.read(other + QStringLiteral("/calendar.json")), test.calendarBytes) << test.what;
        EXPECT_EQ(home.read(other + QStringLiteral("/direct.json")), test.directBytes) << test.what;
        // Two files means that no damaged copy was put beside them. That step belongs to load(),
        // as KeepsADamagedFileAside shows.
        EXPECT_EQ(QDir(home.file(other)).entryList(QDir::Files).size(), 2) << test.what;
    }
    // Missing files stay missing.
    make(home.file(QStringLiteral("Empty")))->settleLeftRunning();
    // Even the folder must not be created.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Empty"))));
}

// Once the monitor holds the files, a record running on disk is its own run: settling leaves it alone.
TEST_F(CrewCalendarMonitorTest, SettlingLeavesTheMonitorsOwnRunsAlone) {
    const CrewJob daily = job(9);
    saveFile({daily});
    monitor->load();
    ASSERT_TRUE(waitForCalls(1));
    // The daily job holds the queue, so this run has not reached the runner yet, but its record
    // already says running. On disk both look just like runs left by a dead process.
    monitor->startNow(QStringLiteral("linter"), QStringLiteral("Now."), QStringLiteral("/work/site"));
    const CrewCalendarFile before = CrewCalendarStore(folder).readCalendar();
    ASSERT_EQ(before.runs.size(), 1u);
    ASSERT_EQ(before.runs[0].state, State::running);
    monitor->settleLeftRunning();
    // Both records still say running; had settling gone by the disk alone, it would have failed
    // them.
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs, before.runs);
    EXPECT_EQ(CrewCalendarStore(folder).readDirect(), monitor->direct());
    EXPECT_EQ(monitor->direct().at(0).state, State::running);

    // A monitor that only started a run by hand holds its file too.
    auto other = make(home.file(QStringLiteral("Other")));
    other->startNow(QStringLiteral("linter"), QStringLiteral("Now."), QStringLiteral("/work/site"));
    other->settleLeftRunning();
    ASSERT_EQ(CrewCalendarStore(home.file(QStringLiteral("Other"))).readDirect().size(), 1u);
    EXPECT_EQ(CrewCalendarStore(home.file(QStringLiteral("Other"))).readDirect().at(0).state, State::running);

    // Every run finishes before the monitors go.
    ASSERT_TRUE(waitUntil([&] {
        // Ending one run lets the next in its queue start, which adds a call while this wait is
        // still going on. So the list is walked again on each turn, and promises already finished
        // are skipped.
        for (std::size_t index = 0; index < fake.calls.size(); ++index) {
            if (!fake.calls[index].promise->future().isFinished()) {
                fake.finish(index, done());
            }
        }
        return !monitor->queueBusy() && !other->queueBusy();
    }));
}

// The quit: the records of the runs in flight get the outcome of a run the app ended, on disk at once, without
// the event loop; what is only waiting stays so, and nothing runs, records or is announced after it.
TEST_F(CrewCalendarMonitorTest, AQuitWritesTheEndedOutcomeAtOnceAndRunsNothingAfter) {
    const CrewJob first = job(9);
    // Due as well, but behind the first in the queue: this is the run that is only waiting when
    // the quit comes.
    const CrewJob second = job(10);
    saveFile({first, second});
    monitor->load();
    ASSERT_TRUE(waitForCalls(1));
    const double today9 = at(calendar, 2026, 3, 10, 9);
    const double today10 = at(calendar, 2026, 3, 10, 10);
    // Copied now, as a value, because the record is about to change.
    const std::optional<double> started = record(first, today9)->started;
    monitor->startNow(QStringLiteral("linter"), QStringLiteral("Now."), QStringLiteral("/work/site"));
    clock.advance(std::chrono::minutes(3));

    // From here to the checks the event loop doesn't turn, so whatever they read from disk was
    // written within this call.
    monitor->settleAtQuit();
    CrewRun ended;
    ended.job = first.id;
    ended.due = today9;
    ended.state = State::failed;
    ended.started = started;
    // Unlike a run found left over at the next launch, this one gets a finish time: 14:03, three
    // minutes after its start.
    ended.finished = now();
    ended.note = QStringLiteral("Tarnwick quit while it was running.");
    CrewRun waiting;
    waiting.job = second.id;
    waiting.due = today10;
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs, (std::vector<CrewRun>{ended, waiting}));
    const std::vector<CrewDirectRun> direct = CrewCalendarStore(folder).readDirect();
    ASSERT_EQ(direct.size(), 1u);
    // The hand-started run never got as far as the runner, but its record said running, so it is
    // failed like the one in flight.
    EXPECT_EQ(direct[0].state, State::failed);
    EXPECT_EQ(direct[0].note, ended.note);
    EXPECT_EQ(direct[0].finished, now());
    EXPECT_EQ(direct, monitor->direct());
    EXPECT_FALSE(monitor->timerActive());

    // The job's own outcome, should its coroutine still resume, changes nothing, and nothing follows it.
    fake.finish(0, done(1, QStringLiteral("late")));
    // The queue still has to drain after the quit, but without starting the second job or the
    // hand-started run behind it.
    ASSERT_TRUE(waitUntil([&] { return !monitor->queueBusy(); }));
    clock.advance(std::chrono::days(1));
    // A day later both jobs have a new occurrence. The counts below stay at one call and two
    // records, so a tick after the quit records nothing.
    monitor->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(monitor->file().runs.size(), 2u);
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().runs.at(0), ended);
    // The late outcome's report is dropped along with the outcome itself.
    EXPECT_EQ(monitor->report(first, today9), std::nullopt);
    // A second quit finds nothing left to settle.
    monitor->settleAtQuit();
    // The clock is a day further on by now, so settling the same run twice would show as a changed
    // finish time.
    EXPECT_EQ(CrewCalendarStore(folder).readDirect(), direct);
}

TEST_F(CrewCalendarMonitorTest, QueuedRunsGoOneAtATimeAcrossTicksAndHandStartedRuns) {
    const CrewJob first = job(9);
    const CrewJob second = job(10);
    saveFile({first, second});
    monitor->load();
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(fake.calls.at(0).job, first);

    // A tick during the run adds nothing for the occurrences that have records.
    const std::vector<CrewRun> before = monitor->file().runs;
    // Both of today's occurrences have their records, one running and one waiting. Comparing the
    // whole list shows that neither was added again nor altered.
    monitor->tick();
    EXPECT_EQ(monitor->file().runs, before);

    // A new occurrence due meanwhile is recorded at once and queued behind.
    CrewJob third = job(14, 10);
    // Moves the start from 1 March to today, so that 14:10 today is the job's first occurrence.
    third.first = at(calendar, 2026, 3, 10, 14, 10);
    // The clock lands exactly on 14:10, and an occurrence at the present moment already counts as
    // due. Saving the job is enough to record it; no tick is needed.
    clock.advance(std::chrono::minutes(10));
    monitor->saveJob(third);
    ASSERT_NE(record(third, third.first), nullptr);
    EXPECT_EQ(record(third, third.first)->state, State::waiting);
    // A hand-started run shows at once and runs last.
    monitor->startNow(QStringLiteral("linter"), QStringLiteral("Now."), QStringLiteral("/work/site"));
    ASSERT_EQ(monitor->direct().size(), 1u);
    EXPECT_EQ(monitor->direct().at(0).state, State::running);
    EXPECT_EQ(CrewCalendarStore(folder).readDirect(), monitor->direct());
    // Gives a run started out of turn the chance to show itself before the calls are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls.size(), 1u);

    fake.finish(0, done(0));
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(fake.calls.at(1).job, second);
    // The first job's end was announced by the time the second was running.
    EXPECT_EQ(finished.size(), 1u);
    fake.finish(1, done());
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(fake.calls.at(2).job, third);
    fake.finish(2, done());
    ASSERT_TRUE(waitForCalls(4));
    const CrewJob oneOff = fake.calls.at(3).job;
    // A hand-started run reaches the runner as a job of its own that carries the run's id, which
    // is how its outcome finds the way back to the right record.
    EXPECT_EQ(oneOff.id, monitor->direct().at(0).id);
    EXPECT_EQ(oneOff.agent, QStringLiteral("linter"));
    EXPECT_EQ(oneOff.folder, QStringLiteral("/work/site"));
    EXPECT_EQ(oneOff.repeats, CrewJob::Repeats::once);
    EXPECT_TRUE(monitor->queueBusy());

    // Whoever hears the hand-started run end can read its report at once.
    std::optional<QString> reportWhenAnnounced;
    QObject::connect(monitor.get(), &CrewCalendarMonitor::directChanged, [&] {
        // Looks only once the run is done. At that moment its report must already be on disk, so
        // the report has to be saved before the signal goes out.
        if (!monitor->direct().empty() && monitor->direct().at(0).state == State::done)
            reportWhenAnnounced = CrewCalendarStore(folder).report(monitor->direct().at(0));
    });
    Outcome last = done(3, QStringLiteral("Hand report"));
    fake.finish(3, last);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 4; }));
    EXPECT_FALSE(monitor->queueBusy());
    EXPECT_EQ(finished.at(1).first, second);
    EXPECT_EQ(finished.at(2).first, third);
    const CrewDirectRun &direct = monitor->direct().at(0);
    EXPECT_EQ(direct.state, State::done);
    EXPECT_EQ(direct.findings, 3);
    EXPECT_EQ(direct.finished, now());
    EXPECT_EQ(CrewCalendarStore(folder).report(direct), QStringLiteral("Hand report"));
    EXPECT_EQ(reportWhenAnnounced, QStringLiteral("Hand report"));
    EXPECT_EQ(finished.at(3).second.job, direct.id);
    // There is no calendar occurrence behind a hand-started run, so its announcement gives the
    // start time as the due time too.
    EXPECT_EQ(finished.at(3).second.due, direct.started);
    EXPECT_EQ(finished.at(3).second.started, direct.started);
    EXPECT_EQ(finished.at(3).second.findings, 3);
    EXPECT_EQ(CrewCalendarStore(folder).readDirect(), monitor->direct());
}

TEST_F(CrewCalendarMonitorTest, AsksFirstAndRunsByKey) {
    const CrewJob asks = job(9, 0, true);
    saveFile({asks});
    monitor->load();
    const double due = at(calendar, 2026, 3, 10, 9);
    // Filled by the time load() returns, without a turn of the event loop. The record on disk
    // beside it is already there, still waiting for an answer.
    ASSERT_EQ(dueSeen.size(), 1u);
    ASSERT_EQ(dueSeen.at(0).first.size(), 1u);
    EXPECT_EQ(dueSeen.at(0).first.at(0).job, asks);
    EXPECT_EQ(dueSeen.at(0).first.at(0).due, due);
    ASSERT_EQ(dueSeen.at(0).second.size(), 1u);
    EXPECT_EQ(dueSeen.at(0).second.at(0).state, State::waiting);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.calls.empty());

    // Pausing keeps the waiting record.
    monitor->setPaused(true, asks);
    EXPECT_EQ(record(asks, due)->state, State::waiting);

    // The key names one record by its job and its due time, so an answer to a reminder can find it
    // again. key() gives an optional, and here it must hold a value.
    const QString key = *CrewRun::key(asks.id, due);
    // run() gets as far as the runner before it first has to wait, so the call can be counted at
    // once. The task is kept and awaited only after the promise is finished; awaiting it here
    // would wait for an end that never comes.
    auto answered = monitor->run(key);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(record(asks, due)->state, State::running);
    runTask(monitor->run(key)); // running: nothing happens
    EXPECT_EQ(fake.calls.size(), 1u);
    fake.finish(0, done(1));
    runTask(std::move(answered));
    EXPECT_EQ(record(asks, due)->state, State::done);
    EXPECT_TRUE(finished.empty()); // an answered reminder brings no finished notice

    // Done: it runs again and its record is replaced.
    auto again = monitor->run(key);
    ASSERT_EQ(fake.calls.size(), 2u);
    fake.finish(1, done(4));
    runTask(std::move(again));
    // Still one record: the new findings, 4, took the place of the earlier 1 instead of adding a
    // second record for the same occurrence.
    EXPECT_EQ(monitor->file().runs.size(), 1u);
    EXPECT_EQ(record(asks, due)->findings, 4);

    // Unknown keys and gone jobs do nothing.
    runTask(monitor->run(QStringLiteral("nothing@1")));
    EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(CrewCalendarMonitorTest, ADeletedJobsRunIsStillRecorded) {
    const CrewJob asks = job(9, 0, true);
    saveFile({asks});
    monitor->load();
    const double due = at(calendar, 2026, 3, 10, 9);
    // Held until the job has been deleted, so that the run's end comes back to a calendar that no
    // longer knows the job.
    auto running = monitor->run(asks, due);
    ASSERT_EQ(fake.calls.size(), 1u);
    monitor->deleteJob(asks);
    EXPECT_TRUE(monitor->file().jobs.empty());
    // Deleting the job takes its records along, even the one of the run in flight.
    EXPECT_TRUE(monitor->file().runs.empty());
    fake.finish(0, done(0, QStringLiteral("late")));
    runTask(std::move(running));
    ASSERT_NE(record(asks, due), nullptr);
    EXPECT_EQ(record(asks, due)->state, State::done);
    // The start time was in the record that went with the job. The new one is built from the
    // outcome alone, so it has none, while state and report are kept.
    EXPECT_EQ(record(asks, due)->started, std::nullopt);
    EXPECT_EQ(monitor->report(asks, due), QStringLiteral("late"));
}

TEST_F(CrewCalendarMonitorTest, WritesOnlyWhatChangesAndSaysWhenItCannot) {
    const CrewJob later = job(18);
    saveFile({later});
    monitor->load();
    int problems = 0;
    QObject::connect(monitor.get(), &CrewCalendarMonitor::problemChanged, [&] { ++problems; });
    // With the file gone, a needless save would show by bringing it back.
    QFile::remove(folder + QStringLiteral("/calendar.json"));
    monitor->tick(); // nothing due
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/calendar.json")));
    EXPECT_EQ(problems, 0);

    // A file where the folder should be.
    home.write(QStringLiteral("Blocked"), "file");
    auto blocked = make(home.file(QStringLiteral("Blocked")));
    // load() itself tries to save, so the problem is there before anything is changed by hand.
    blocked->load();
    ASSERT_TRUE(blocked->problem().has_value());
    EXPECT_TRUE(blocked->problem()->startsWith(QStringLiteral("The calendar could not be saved: ")));
    blocked->saveJob(later);
    EXPECT_EQ(blocked->file().jobs.size(), 1u); // memory keeps the change
    QFile::remove(home.file(QStringLiteral("Blocked")));
    // Once the path is free, a save that succeeds clears the problem; no fresh load is needed.
    blocked->save();
    EXPECT_EQ(blocked->problem(), std::nullopt);
}

TEST_F(CrewCalendarMonitorTest, KeepsADamagedFileAside) {
    home.write(QStringLiteral("Crew/Calendar/calendar.json"), "{\"jobs\": [ not json");
    // This is valid JSON, but an object where the file holds a list, and it is treated as damaged
    // just the same.
    home.write(QStringLiteral("Crew/Calendar/direct.json"), "{}");
    monitor->load();
    EXPECT_TRUE(monitor->file().jobs.empty());
    // Sorted by name, so the calendar's copy comes before the one of direct.json.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("*.damaged-*")}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 2);
    EXPECT_TRUE(aside.at(0).startsWith(QStringLiteral("calendar.json.damaged-")));
    EXPECT_TRUE(aside.at(1).startsWith(QStringLiteral("direct.json.damaged-")));
    EXPECT_EQ(home.read(QStringLiteral("Crew/Calendar/") + aside.at(0)), "{\"jobs\": [ not json");
    EXPECT_EQ(home.read(QStringLiteral("Crew/Calendar/") + aside.at(1)), "{}");
    // The monitor works on from an empty calendar.
    monitor->saveJob(job(18));
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().jobs.size(), 1u);
    EXPECT_EQ(monitor->problem(), std::nullopt);
}

TEST_F(CrewCalendarMonitorTest, NeverWritesOverAFileItCouldNotRead) {
    const auto lastLogLine = [] {
        const auto &entries = DebugLog::shared().entries();
        return entries.isEmpty() ? QString() : entries.last().message;
    };
    // There but not read (here: larger than the store reads; EACCES or EIO likewise): kept aside whole, and the
    // calendar goes on from nothing beside it.
    CrewCalendarFile held;
    held.jobs = {job(9)};
    // A calendar that would decode, followed by as many spaces as the largest size allowed.
    // Together they are over the limit, so it is the size alone that stops the file from being
    // read.
    const QByteArray large = CrewCalendarFile::encode(held) + QByteArray(CrewCalendarStore::maximumFileBytes, ' ');
    const QString calendarFile = home.write(QStringLiteral("Crew/Calendar/calendar.json"), large);
    monitor->load();
    EXPECT_TRUE(monitor->file().jobs.empty());
    const QStringList aside = QDir(folder).entryList({QStringLiteral("calendar.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The log line has to name the file, the reason and the place of the copy, so the user can
    // find what was put aside.
    EXPECT_EQ(home.read(QStringLiteral("Crew/Calendar/") + aside.at(0)), large);
    // The system's reason, in the user's language ("File too large" in English).
    EXPECT_EQ(lastLogLine(), QStringLiteral("Crew calendar: ") + calendarFile + QStringLiteral(" could not be read (") +
                                 qt_error_string(EFBIG) + QStringLiteral("), kept as ") + folder + u'/' + aside.at(0));
    monitor->saveJob(job(18));
    EXPECT_EQ(CrewCalendarStore(folder).readCalendar().jobs.size(), 1u);
    EXPECT_EQ(monitor->problem(), std::nullopt);

    // Not a regular file (a folder, a FIFO): never opened, moved or replaced; every save says so.
    struct Case {
        const char *label;
        std::function<void(const QString &)> make;
    };
    const std::vector<Case> cases = {
        {"folder",
         [](const QString &path) {
             QDir().mkpath(path);
             QFile inside(path + QStringLiteral("/inside"));
             ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
         }},
        {"fifo", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
    };
    for (const Case &item : cases) {
        const QString other = home.mkdir(QStringLiteral("Other-") + QString::fromUtf8(item.label));
        const QString calendarPath = other + QStringLiteral("/calendar.json");
        const QString directPath = other + QStringLiteral("/direct.json");
        item.make(calendarPath);
        item.make(directPath);
        // Gives the inode of a thing that is not a regular file, or 0 if the path is missing or
        // regular. A path that was moved away or overwritten with a normal file therefore no
        // longer matches the number taken before. lstat neither opens the path nor follows a link.
        const auto inode = [](const QString &path) {
            struct stat info {};
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) ? info.st_ino
                                                                                                      : ino_t(0);
        };
        const ino_t calendarInode = inode(calendarPath);
        const ino_t directInode = inode(directPath);
        ASSERT_NE(calendarInode, ino_t(0)) << item.label;
        // Opening a FIFO that has nobody at its other end blocks, so the watchdog is set up before
        // the monitor touches the paths and asked once it is through.
        FifoWatchdog watchdog({calendarPath, directPath});
        auto blocked = make(other);
        blocked->load();
        blocked->saveJob(job(18));
        EXPECT_TRUE(watchdog.finish()) << item.label;
        const QString refusal = calendarPath + QStringLiteral(" is not a regular file, so it was left alone.");
        // Both files are blocked here, and the problem shown is the calendar's.
        EXPECT_EQ(blocked->problem(), QStringLiteral("The calendar could not be saved: ") + refusal) << item.label;
        EXPECT_EQ(blocked->file().jobs.size(), 1u) << item.label; // memory keeps the change
        EXPECT_EQ(inode(calendarPath), calendarInode) << item.label;
        EXPECT_EQ(inode(directPath), directInode) << item.label;
        EXPECT_TRUE(QDir(other).entryList({QStringLiteral("*.damaged-*")}, QDir::AllEntries).isEmpty()) << item.label;
        blocked.reset();
    }
}

TEST_F(CrewCalendarMonitorTest, SummarisesTheWeek) {
    const CrewJob daily = job(18);
    // Places a run the given number of days and one hour before now, so a 1 means 25 hours ago and
    // an 8 lies well outside the week.
    const auto runAt = [&](int daysAgo, State state, std::optional<qint64> findings) {
        CrewRun run;
        run.job = daily.id;
        run.due = now() - daysAgo * 86400.0 - 3600;
        run.state = state;
        run.findings = findings;
        return run;
    };
    struct Case {
        std::vector<CrewRun> runs;
        QString text;
    };
    // The findings part appears once at least one counted run has a number: all unset gives none,
    // two zeros give "0 findings", a 1 beside an unset one gives "1 finding". In the last case
    // five records yield "3 runs, 1 finding", because the failed run with 5 and the one from eight
    // days ago with 9 are both left out.
    const std::vector<Case> cases = {
        {{}, QStringLiteral("No runs in the last 7 days.")},
        {{runAt(1, State::done, std::nullopt)}, QStringLiteral("Last 7 days: 1 run.")},
        {{runAt(1, State::done, std::nullopt), runAt(2, State::done, std::nullopt)},
         QStringLiteral("Last 7 days: 2 runs.")},
        {{runAt(1, State::done, 1), runAt(2, State::done, std::nullopt)},
         QStringLiteral("Last 7 days: 2 runs, 1 finding.")},
        {{runAt(1, State::done, 0), runAt(2, State::done, 0)}, QStringLiteral("Last 7 days: 2 runs, 0 findings.")},
        {{runAt(1, State::done, 1), runAt(2, State::done, std::nullopt), runAt(3, State::done, std::nullopt),
          runAt(3, State::failed, 5), runAt(8, State::done, 9)},
         QStringLiteral("Last 7 days: 3 runs, 1 finding.")},
    };
    for (const Case &item : cases) {
        saveFile({daily}, item.runs);
        // The same monitor loads again for each case, so the records of the last case must be
        // replaced, not added to. The job is due at 18:00, after the clock's time, so nothing
        // starts.
        monitor->load();
        EXPECT_EQ(monitor->weekSummary(daily), item.text);
    }
}

TEST(CrewNames, DisplayAndDetail) {
    // A role from the built-in catalogue; members with its id as their name stand for the crew's
    // ready-made roles, the others for agents of the user's own.
    const CrewRole &role = CrewRole::catalog().at(0);
    TeamMember withPersona;
    withPersona.name = role.id;
    withPersona.description = QStringLiteral("Someone else.");
    withPersona.persona =
        TeamMember::Persona{QStringLiteral("Rook"), QStringLiteral("rook"), QStringLiteral("Night watch"), {}, {}};
    TeamMember plainRole;
    plainRole.name = role.id;
    TeamMember plain;
    plain.name = QStringLiteral("code-reviewer");
    plain.description = QStringLiteral("Reads code.");
    TeamMember decorated;
    decorated.name = QStringLiteral("night_shift-bot");
    // For such an agent, the leading name and the closing "Use when asked for" sentence are
    // stripped, which leaves "Watches logs." The title, equal to the name, is dropped too.
    decorated.description = QStringLiteral("Nox. Watches logs. Use when asked for Nox.");
    decorated.persona = TeamMember::Persona{QStringLiteral("Nox"), std::nullopt, QStringLiteral("Nox"), {}, {}};
    TeamMember onlyDecorations = decorated;
    onlyDecorations.name = QStringLiteral("empty-one");
    // Here nothing is left after the stripping, so the description must come back unset and not as
    // an empty text. The title differs from the name and stays.
    onlyDecorations.description = QStringLiteral("Nox.  Use when asked for Nox.");
    onlyDecorations.persona->title = QStringLiteral("Watcher");

    using Display = CrewCalendarMonitor::Display;
    using Detail = CrewCalendarMonitor::Detail;
    // Expected for the first role of the catalogue, so the first entry of the task list must
    // belong to that role.
    const std::optional<QString> task = CrewCalendarMonitor::defaultTasks().at(0).second;
    const QList<TeamMember> members = {withPersona, plainRole, plain, decorated, onlyDecorations};
    EXPECT_EQ(CrewCalendarMonitor::display(role.id, members),
              (Display{QStringLiteral("Rook"), QStringLiteral("rook")}));
    // For a catalogue role the detail comes from the role, whatever the member's persona and
    // description say. The name and face shown, by contrast, are the persona's.
    EXPECT_EQ(CrewCalendarMonitor::detail(role.id, members), (Detail{role.title, role.does, task}));
    // The first member with a matching name decides. It has no persona here, so the role's own
    // name and face are used, and the persona further down the list is ignored.
    EXPECT_EQ(CrewCalendarMonitor::display(role.id, {plainRole, withPersona}), (Display{role.name, role.face}));
    EXPECT_EQ(CrewCalendarMonitor::detail(role.id, {plainRole}), (Detail{role.title, role.does, task}));
    EXPECT_EQ(CrewCalendarMonitor::display(plain.name, members), (Display{QStringLiteral("Code reviewer"), {}}));
    EXPECT_EQ(CrewCalendarMonitor::detail(plain.name, members), (Detail{{}, QStringLiteral("Reads code."), {}}));
    // With no member and no role to go by, the name itself is made readable: hyphens and
    // underscores become spaces and the first letter a capital.
    EXPECT_EQ(CrewCalendarMonitor::display(QStringLiteral("night_shift-bot"), {}),
              (Display{QStringLiteral("Night shift bot"), {}}));
    EXPECT_EQ(CrewCalendarMonitor::detail(decorated.name, members), (Detail{{}, QStringLiteral("Watches logs."), {}}));
    EXPECT_EQ(CrewCalendarMonitor::detail(onlyDecorations.name, members), (Detail{QStringLiteral("Watcher"), {}, {}}));
    EXPECT_EQ(CrewCalendarMonitor::detail(QStringLiteral("nobody"), members), Detail{});
    EXPECT_EQ(CrewCalendarMonitor::display(QStringLiteral("x"), {}), (Display{QStringLiteral("X"), {}}));
    EXPECT_EQ(CrewCalendarMonitor::display(QString(), {}), (Display{QString(), {}}));
    // Matching is exact.
    EXPECT_EQ(CrewCalendarMonitor::display(role.id.toUpper(), {}).face, std::nullopt);
}

TEST(CrewNames, SixteenSuggestedTasksOneForEachRole) {
    const auto &tasks = CrewCalendarMonitor::defaultTasks();
    ASSERT_EQ(tasks.size(), 16u);
    QStringList ids;
    for (const CrewRole &role : CrewRole::catalog()) {
        ids.append(role.id);
    }
    QStringList keys;
    for (const auto &[id, task] : tasks) {
        keys.append(id);
        EXPECT_FALSE(task.isEmpty()) << id.toStdString();
        // Each task must also be found through detail() with no members at all, by the role's id
        // alone.
        EXPECT_EQ(CrewCalendarMonitor::detail(id, {}).task, task) << id.toStdString();
    }
    // Both lists are sorted first, so the tasks may be listed in another order than the roles. A
    // missing, doubled or misspelt id still shows.
    ids.sort();
    keys.sort();
    EXPECT_EQ(keys.join(u','), ids.join(u',')) << keys.join(u',').toStdString();
    EXPECT_EQ(tasks.at(0).second, QStringLiteral("Review everything merged to main since your last review."));
    EXPECT_EQ(tasks.at(15).second, QStringLiteral("Review the public pages changed this week for search."));
}
