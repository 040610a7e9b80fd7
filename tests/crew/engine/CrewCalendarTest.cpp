/*
 * Checks how a list of repeating jobs and a list of recorded runs become due occurrences,
 * statuses, a Monday-to-Sunday week and a list of what comes next. The tests build a
 * CrewCalendarFile in memory and pass the moment and the time zone in explicitly, so results never
 * depend on the real clock. A run belongs to an occurrence when both the job id and the due time
 * agree, which is why expected times are built with the same at() helper as the runs. Pausing a
 * job and recording a run are the two ways an occurrence leaves the open lists, and several tests
 * combine them.
 */
#include "crew/engine/CrewCalendar.h"

#include "CrewTestCalendars.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::at;
using Repeats = CrewJob::Repeats;
using Status = CrewCalendar::Status;
using State = CrewRun::State;

// Wednesday 5 June 2024 in New York; its Monday is the 3rd.
const Calendar ny = test::newYork();
// At 10:00 an 08:00 occurrence has already come due while an 18:00 one is still ahead. The
// expected values below rely on this split, so moving the hour changes many of them.
const double now = at(ny, 2024, 6, 5, 10);

// The first occurrence lies on 1 May, well before any June date used here, so the job occurs on
// every day these tests look at. Each call draws a new id: two calls with the same time give two
// different jobs, and a run only matches the very job object it was made from. Tests that need
// another rhythm overwrite repeats and first afterwards.
CrewJob daily(int hour, int minute = 0, const char *agent = "guard") {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = QString::fromUtf8(agent);
    made.task = QStringLiteral("Look");
    made.repeats = Repeats::daily;
    made.first = at(ny, 2024, 5, 1, hour, minute);
    return made;
}

// Takes the due time separately from the job, so a test can record a run for yesterday or for a
// time the job never has.
CrewRun runOf(const CrewJob &job, double due, State state) {
    CrewRun made;
    made.job = job.id;
    made.due = due;
    made.state = state;
    return made;
}

TEST(CrewCalendarDueRunsTest, listsTodaysUnrunOccurrencesUpToNow) {
    const CrewJob morning = daily(8);
    CrewJob atNow = daily(10);
    CrewJob evening = daily(18);
    CrewJob once;
    once = daily(7);
    once.repeats = Repeats::once;
    once.first = at(ny, 2024, 6, 5, 7);
    CrewCalendarFile file;
    // The result keeps this order and is not sorted by time: the 07:00 one-off stands last here
    // and comes last in the expected list. The 10:00 job falls exactly on now, which shows that
    // the upper bound is inclusive, while 18:00 is left out.
    file.jobs = {morning, atNow, evening, once};
    // Yesterday's occurrences never got a run; they are not due again.
    const auto due = CrewCalendar::dueRuns(file, now, ny);
    const std::vector<CrewCalendar::DueRun> expected{
        {morning, at(ny, 2024, 6, 5, 8)}, {atNow, now}, {once, at(ny, 2024, 6, 5, 7)}};
    EXPECT_EQ(due, expected);
}

TEST(CrewCalendarDueRunsTest, aRecordedRunInAnyStateOrAPauseTakesTheOccurrenceOut) {
    const CrewJob morning = daily(8);
    // Even a run that is still waiting takes the occurrence out. Otherwise a second call before
    // the run starts would hand out the same occurrence again.
    for (const State state : {State::waiting, State::running, State::done, State::failed}) {
        CrewCalendarFile file;
        file.jobs = {morning};
        file.runs = {runOf(morning, at(ny, 2024, 6, 5, 8), state)};
        EXPECT_TRUE(CrewCalendar::dueRuns(file, now, ny).empty()) << CrewRun::stateText(state).toStdString();
    }
    // There is no run in this file, so the empty result comes from the pause alone.
    CrewCalendarFile paused;
    paused.jobs = {morning};
    paused.jobs[0].paused = true;
    EXPECT_TRUE(CrewCalendar::dueRuns(paused, now, ny).empty());

    // A run of yesterday, or one whose due time has no run key, stands for nothing of today.
    CrewCalendarFile other;
    other.jobs = {morning};
    // The 1e300 run carries the right job id, but its due time is far outside any usable date. It
    // has to be skipped without disturbing the rest, so today's 08:00 is still due.
    other.runs = {runOf(morning, at(ny, 2024, 6, 4, 8), State::done), runOf(morning, 1e300, State::done)};
    EXPECT_EQ(CrewCalendar::dueRuns(other, now, ny).size(), 1u);
}

TEST(CrewCalendarStatusTest, followsTheRunOfTheOccurrence) {
    const double today = at(ny, 2024, 6, 5, 8);
    const double yesterday = at(ny, 2024, 6, 4, 8);
    const double tomorrow = at(ny, 2024, 6, 6, 8);
    const double tonight = at(ny, 2024, 6, 5, 18);
    // These runs come from their own daily(8) calls, so their job ids differ from the job built in
    // the loop below. The status follows them all the same: status() does not compare ids, and its
    // caller must pass the run that belongs to the occurrence.
    CrewRun doneRun = runOf(daily(8), today, State::done);
    doneRun.findings = 2;
    CrewRun notedFailure = runOf(daily(8), today, State::failed);
    notedFailure.note = QStringLiteral("Claude Code stopped.");
    struct Case {
        const char *name;
        double due;
        std::optional<CrewRun> run;
        bool paused;
        std::optional<Status> expected;
    };
    // A running, done or failed run decides the status, paused or not. With no run or a waiting
    // one the time decides: an earlier day is missed, today up to now is due, later is upcoming. A
    // waiting run makes even tonight's 18:00 due at 10:00. For a paused job the due and upcoming
    // cases give no status at all, but yesterday's stays missed.
    const Case cases[] = {
        {"today, no run", today, std::nullopt, false, Status::due()},
        {"today, waiting", today, runOf(daily(8), today, State::waiting), false, Status::due()},
        {"today, running", today, runOf(daily(8), today, State::running), false, Status::running()},
        {"today, done with 2", today, doneRun, false, Status::done(2)},
        {"today, done without a count", today, runOf(daily(8), today, State::done), false, Status::done(std::nullopt)},
        {"today, failed without a note", today, runOf(daily(8), today, State::failed), false,
         Status::failed(QStringLiteral("It did not finish."))},
        {"today, failed with a note", today, notedFailure, false,
         Status::failed(QStringLiteral("Claude Code stopped."))},
        {"yesterday, no run", yesterday, std::nullopt, false, Status::missed()},
        {"yesterday, waiting", yesterday, runOf(daily(8), yesterday, State::waiting), false, Status::missed()},
        {"tomorrow, no run", tomorrow, std::nullopt, false, Status::upcoming()},
        {"tonight, no run", tonight, std::nullopt, false, Status::upcoming()},
        {"tonight, waiting", tonight, runOf(daily(18), tonight, State::waiting), false, Status::due()},
        {"paused, today unrun", today, std::nullopt, true, std::nullopt},
        {"paused, today waiting", today, runOf(daily(8), today, State::waiting), true, std::nullopt},
        {"paused, tomorrow", tomorrow, std::nullopt, true, std::nullopt},
        {"paused, yesterday missed", yesterday, std::nullopt, true, Status::missed()},
        {"paused, today running", today, runOf(daily(8), today, State::running), true, Status::running()},
        {"paused, today done", today, doneRun, true, Status::done(2)},
        {"paused, today failed", today, notedFailure, true, Status::failed(QStringLiteral("Claude Code stopped."))},
    };
    for (const Case &c : cases) {
        CrewJob job = daily(8);
        job.paused = c.paused;
        // A null pointer means that no run was recorded. Otherwise it points into the case table,
        // which outlives the call.
        const CrewRun *run = c.run ? &*c.run : nullptr;
        EXPECT_EQ(CrewCalendar::status(job, c.due, run, now, ny), c.expected) << c.name;
    }
}

// Flattens a day into short texts such as "08:00 guard done", so that one comparison covers order,
// time, job and status.
QStringList statuses(const CrewCalendar::Day &day) {
    QStringList texts;
    for (const auto &entry : day.entries) {
        // Indexed by the numeric value of the status kind, so the words must stand in the order of
        // that enum. A kind added there needs its word at the same position here, or the lookup
        // gives a wrong word or reads past the end.
        const char *names[] = {"done", "failed", "upcoming", "due", "running", "missed"};
        texts.append(CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm "), ny) + entry.job.agent +
                     QLatin1Char(' ') + QString::fromUtf8(names[static_cast<int>(entry.status.kind)]));
    }
    return texts;
}

TEST(CrewCalendarDaysTest, theWeekOfASundayRunsFromMondayWithEachDaysEntries) {
    // The Monday expected below only proves something if the locale itself would start the week on
    // another day.
    ASSERT_EQ(ny.firstWeekday(), Calendar::sunday);
    CrewJob weekly = daily(8, 30, "scout");
    weekly.repeats = Repeats::weekly;
    weekly.first = at(ny, 2024, 5, 1, 8, 30); // a Wednesday
    const CrewJob guard = daily(8, 0, "guard");
    CrewJob paused = daily(8, 0, "sleeper");
    // Pausing hides this job from today on, but Monday's missed and Tuesday's done occurrence stay
    // visible as history.
    paused.paused = true;
    CrewCalendarFile file;
    file.jobs = {weekly, guard, paused};
    file.runs = {runOf(guard, at(ny, 2024, 6, 4, 8), State::done), runOf(paused, at(ny, 2024, 6, 4, 8), State::done),
                 runOf(guard, at(ny, 2024, 6, 5, 8), State::running)};

    // 9 June is a Sunday. By the locale's own rule it would open a new week, yet it must close the
    // one that began on 3 June.
    const auto days = CrewCalendar::days(file, at(ny, 2024, 6, 9, 20), now, ny);
    ASSERT_EQ(days.size(), 7u);
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(days[static_cast<std::size_t>(index)].date, at(ny, 2024, 6, 3 + index)) << index;
    }
    EXPECT_EQ(statuses(days[0]), (QStringList{"08:00 guard missed", "08:00 sleeper missed"}));
    EXPECT_EQ(statuses(days[1]), (QStringList{"08:00 guard done", "08:00 sleeper done"}));
    // Sorted by time, whatever the job order; the paused job's today is gone.
    EXPECT_EQ(statuses(days[2]), (QStringList{"08:00 guard running", "08:30 scout due"}));
    EXPECT_EQ(statuses(days[3]), QStringList{"08:00 guard upcoming"});
    EXPECT_EQ(statuses(days[6]), QStringList{"08:00 guard upcoming"});
    // An entry's id is the key of its run, made from job id and due time, so it can be computed
    // before any run exists.
    EXPECT_EQ(days[2].entries[0].id(), CrewRun::key(guard.id, at(ny, 2024, 6, 5, 8)));

    // Any date of the week gives the same week; equal times keep the job order.
    EXPECT_EQ(CrewCalendar::days(file, at(ny, 2024, 6, 3), now, ny), days);
    // No week can be worked out for such a date, and the answer is an empty list instead of seven
    // meaningless days.
    EXPECT_TRUE(CrewCalendar::days(file, 1e300, now, ny).empty());
    // A locale whose weeks start on Saturday still gets Monday first.
    const Calendar saturdayFirst = test::calendarIn("America/New_York", "ar_EG");
    ASSERT_EQ(saturdayFirst.firstWeekday(), Calendar::saturday);
    // 8 June is a Saturday, the first day of the week in this locale, so following the locale
    // would give 8 June in place of 3 June.
    const auto fromSaturday = CrewCalendar::days(file, at(ny, 2024, 6, 8, 12), now, saturdayFirst);
    ASSERT_EQ(fromSaturday.size(), 7u);
    EXPECT_EQ(fromSaturday.front().date, at(ny, 2024, 6, 3));
}

TEST(CrewCalendarDaysTest, theDayTheClocksGoBackLasts25Hours) {
    const Calendar london = test::london();
    CrewJob late;
    late.id = QUuid::createUuid();
    late.agent = QStringLiteral("guard");
    late.repeats = Repeats::daily;
    late.first = at(london, 2024, 10, 1, 23, 30);
    CrewJob midnight = late;
    // The copy needs an id of its own, or both jobs would share one identity.
    midnight.id = QUuid::createUuid();
    midnight.first = at(london, 2024, 10, 1, 0, 0);
    CrewCalendarFile file;
    file.jobs = {late, midnight};
    const double sunday = 1729983600; // 27 October 2024, 00:00 BST
    const auto days = CrewCalendar::days(file, sunday + 3600, sunday, london);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0].date, at(london, 2024, 10, 21));
    EXPECT_EQ(days[6].date, sunday);
    ASSERT_EQ(days[6].entries.size(), 2u);
    EXPECT_EQ(days[6].entries[0].due, sunday);
    // Midnight plus 23.5 hours would be 22:30 GMT, because the hour from 01:00 to 02:00 happens
    // twice. The day lasts 25 hours, so 23:30 lies 24.5 hours after its start.
    EXPECT_EQ(days[6].entries[1].due, sunday + 25 * 3600 - 1800); // 23:30 GMT
}

TEST(CrewCalendarEntriesTest, listsWhatComesUpNextWithinTheLimit) {
    const CrewJob morning = daily(8);
    const CrewJob eleven = daily(11);
    const CrewJob noon = daily(12);
    CrewCalendarFile file;
    // Out of time order on purpose: unlike dueRuns(), entries() sorts by due time.
    file.jobs = {noon, morning, eleven};
    const auto three = CrewCalendar::entries(file, now, ny, 3);
    const std::vector<CrewCalendar::Entry> expected{
        {morning, at(ny, 2024, 6, 5, 8), Status::due()},
        {eleven, at(ny, 2024, 6, 5, 11), Status::upcoming()},
        {noon, at(ny, 2024, 6, 5, 12), Status::upcoming()},
    };
    EXPECT_EQ(three, expected);
    const auto four = CrewCalendar::entries(file, now, ny, 4);
    ASSERT_EQ(four.size(), 4u);
    // Once today's three are used up, the list goes on with the next day's earliest occurrence.
    EXPECT_EQ(four[3], (CrewCalendar::Entry{morning, at(ny, 2024, 6, 6, 8), Status::upcoming()}));
    EXPECT_TRUE(CrewCalendar::entries(file, now, ny, 0).empty());

    // Half a second before an occurrence it is the next one, not tomorrow's.
    const double justBefore = at(ny, 2024, 6, 5, 7, 59, 59) + 0.5;
    const std::vector<CrewCalendar::Entry> soon{{morning, at(ny, 2024, 6, 5, 8), Status::upcoming()}};
    EXPECT_EQ(CrewCalendar::entries(file, justBefore, ny, 1), soon);
}

TEST(CrewCalendarEntriesTest, neverListsFinishedMissedOrPausedOccurrences) {
    const CrewJob done = daily(8);
    const CrewJob failed = daily(9);
    const CrewJob running = daily(7);
    CrewJob paused = daily(9, 30);
    paused.paused = true;
    CrewJob past;
    past = daily(6);
    past.repeats = Repeats::once;
    past.first = at(ny, 2024, 6, 4, 6);
    CrewCalendarFile file;
    file.jobs = {done, failed, running, paused, past};
    file.runs = {runOf(done, at(ny, 2024, 6, 5, 8), State::done), runOf(failed, at(ny, 2024, 6, 5, 9), State::failed),
                 runOf(running, at(ny, 2024, 6, 5, 7), State::running)};
    // The limit of 10 is not reached. A job adds its open occurrence of today, if there is one,
    // and just one later occurrence, so the running job appears twice while the done and failed
    // ones appear only with tomorrow's. The paused job and the spent one-off add nothing.
    const auto listed = CrewCalendar::entries(file, now, ny, 10);
    const std::vector<CrewCalendar::Entry> expected{
        {running, at(ny, 2024, 6, 5, 7), Status::running()},
        {running, at(ny, 2024, 6, 6, 7), Status::upcoming()},
        {done, at(ny, 2024, 6, 6, 8), Status::upcoming()},
        {failed, at(ny, 2024, 6, 6, 9), Status::upcoming()},
    };
    EXPECT_EQ(listed, expected);
}

} // namespace
} // namespace tarnwick
