/*
 * Checks the summary of one crew member's work and the quick choices for starting a job.
 * CrewDesk::make() combines two sources, the calendar file with its jobs and runs and a separate
 * list of runs started by hand, and picks out what belongs to the named agent. A calendar run
 * names only its job, so its agent is found through that job, while a hand-started run names the
 * agent itself. The quick-start tests then turn a moment into a first time and a ready job. All
 * times are fixed in June 2024 in New York.
 */
#include "crew/engine/CrewDesk.h"
#include "crew/engine/CrewCalendar.h"

#include "CrewTestCalendars.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tarnwick {
namespace {

using test::at;
using Repeats = CrewJob::Repeats;
using State = CrewRun::State;

Calendar zone() {
    return test::newYork();
}
// The day is a day of June 2024, so when(5, 18) is Wednesday the 5th at 18:00.
double when(int day, int hour, int minute = 0, int second = 0) {
    return at(zone(), 2024, 6, day, hour, minute, second);
}
// Wednesday 5 June 2024, 10:00 in New York.
const double now = when(5, 10);

// The task text contains agent and hour, which lets the last-run test recognise a job by its task.
// Two jobs with the same agent and hour still differ by id.
CrewJob jobOf(const char *agent, int hour, QStringList folders = {}) {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = QString::fromUtf8(agent);
    made.task = QStringLiteral("task of %1 at %2").arg(made.agent).arg(hour);
    made.repeats = Repeats::daily;
    made.first = when(1, hour);
    made.setFolders(folders);
    return made;
}

// Leaving out the end time is a case of its own: the due time then stands in for it when the
// latest run is chosen.
CrewRun runOf(const CrewJob &job, double due, State state, std::optional<double> finished = std::nullopt) {
    CrewRun made;
    made.job = job.id;
    made.due = due;
    made.state = state;
    made.finished = finished;
    return made;
}

// There is no due time here. A run without an end time is ranked by its start.
CrewDirectRun directOf(const char *agent, const char *folder, State state, double started,
                       std::optional<double> finished = std::nullopt) {
    CrewDirectRun made;
    made.id = QUuid::createUuid();
    made.agent = QString::fromUtf8(agent);
    made.task = QStringLiteral("by hand");
    made.folder = QString::fromUtf8(folder);
    made.state = state;
    made.started = started;
    made.finished = finished;
    return made;
}

TEST(CrewDeskTest, aMemberWithoutWorkHasAnEmptyDeskButSeesTheCrewsFolders) {
    CrewCalendarFile file;
    // Only the scout has work, so everything about the guard stays empty, yet the scout's folders
    // must show up under crewFolders, those of jobs before those of hand-started runs.
    file.jobs = {jobOf("scout", 8, {"/a", "/b"})};
    const std::vector<CrewDirectRun> direct{directOf("scout", "/c", State::done, when(4, 9))};
    const CrewDesk desk = CrewDesk::make(QStringLiteral("guard"), file, direct, now, zone());
    EXPECT_TRUE(desk.plate.empty());
    EXPECT_FALSE(desk.next());
    EXPECT_FALSE(desk.running);
    EXPECT_FALSE(desk.last);
    EXPECT_TRUE(desk.folders.isEmpty());
    EXPECT_EQ(desk.crewFolders, (QStringList{"/a", "/b", "/c"}));
    // A desk made from nothing equals a default one, so no field may get a special value for an
    // unknown member.
    EXPECT_EQ(CrewDesk{}, (CrewDesk::make(QStringLiteral("guard"), {}, {}, now, zone())));
}

TEST(CrewDeskTest, thePlateHoldsUnpausedJobsThatComeAgainEarliestFirst) {
    const CrewJob evening = jobOf("guard", 18);
    const CrewJob morningOne = jobOf("guard", 8);
    const CrewJob morningTwo = jobOf("guard", 8);
    CrewJob paused = jobOf("guard", 11);
    paused.paused = true;
    CrewJob past = jobOf("guard", 9);
    past.repeats = Repeats::once;
    // A one-off whose only time was yesterday never comes again and must not be on the plate.
    past.first = when(4, 9);
    const CrewJob someoneElses = jobOf("scout", 11);
    CrewCalendarFile file;
    file.jobs = {evening, morningOne, paused, past, someoneElses, morningTwo};
    const CrewDesk desk = CrewDesk::make(QStringLiteral("guard"), file, {}, now, zone());
    // At 10:00 today's 08:00 is over, so both morning jobs come next on the 6th and stand behind
    // this evening's. They tie, and a tie keeps the order of the file.
    const std::vector<CrewDesk::PlateEntry> expected{
        {evening, when(5, 18)}, {morningOne, when(6, 8)}, {morningTwo, when(6, 8)}};
    EXPECT_EQ(desk.plate, expected);
    // The next time is the due time of the first plate entry, which is why the plate has to be
    // sorted.
    EXPECT_EQ(desk.next(), when(5, 18));
}

TEST(CrewDeskTest, runningComesFromCalendarAndHandStartedRuns) {
    CrewJob paused = jobOf("guard", 8);
    paused.paused = true;
    const CrewJob other = jobOf("scout", 8);
    struct Case {
        const char *name;
        std::vector<CrewRun> runs;
        std::vector<CrewDirectRun> direct;
        bool running;
    };
    // Pausing a job does not stop a run already going, so it still counts, while a waiting run
    // does not. The 1e300 run belongs to the guard and is marked running, but without a usable key
    // it is ignored.
    const Case cases[] = {
        {"nothing runs", {runOf(paused, when(5, 8), State::waiting)}, {}, false},
        {"a paused job's run", {runOf(paused, when(5, 8), State::running)}, {}, true},
        {"a hand-started run", {}, {directOf("guard", "", State::running, when(5, 9))}, true},
        {"another member's runs",
         {runOf(other, when(5, 8), State::running)},
         {directOf("scout", "", State::running, when(5, 9))},
         false},
        {"a run without a run key", {runOf(paused, 1e300, State::running)}, {}, false},
    };
    for (const Case &c : cases) {
        CrewCalendarFile file;
        file.jobs = {paused, other};
        file.runs = c.runs;
        EXPECT_EQ(CrewDesk::make(QStringLiteral("guard"), file, c.direct, now, zone()).running, c.running) << c.name;
    }
}

TEST(CrewDeskTest, theLastRunIsTheLatestFinishedWithTheCalendarWinningTies) {
    CrewJob job = jobOf("guard", 8);
    job.paused = true; // its runs count all the same
    const CrewJob other = jobOf("scout", 8);
    using Last = CrewDesk::Last;
    // The names tell when each run ended: 10:00 and 10:01. The third has no end time and counts
    // from its start at 9:30.
    const CrewDirectRun atTen = directOf("guard", "", State::done, when(5, 9), when(5, 10));
    const CrewDirectRun atTenOne = directOf("guard", "", State::failed, when(5, 9), when(5, 10, 1));
    const CrewDirectRun quit = directOf("guard", "", State::failed, when(5, 9, 30));
    struct Case {
        const char *name;
        std::vector<CrewRun> runs;
        std::vector<CrewDirectRun> direct;
        std::optional<Last> expected;
    };
    // In the tie both runs ended at 10:00 and the calendar's wins. Without end times the calendar
    // run counts as 08:00 and the hand-started one as 09:30, so the latter is later. State goes
    // before time: a running run with an end time of 11:00 is still not a last run. The 1e300 run
    // would win every comparison by its size and must be dropped first. The flag in the expected
    // value marks a hand-started run, and the final part identifies the run itself, by job id and
    // due time or by its own id.
    const Case cases[] = {
        {"a tie at 10:00",
         {runOf(job, when(5, 8), State::done, when(5, 10))},
         {atTen},
         Last{job.task, when(5, 10), false, Last::CalendarRun{job.id, when(5, 8)}}},
        {"the hand-started run a minute later",
         {runOf(job, when(5, 8), State::done, when(5, 10))},
         {atTenOne},
         Last{"by hand", when(5, 10, 1), true, atTenOne.id}},
        {"no end time: the due time and the start",
         {runOf(job, when(5, 8), State::failed)},
         {quit},
         Last{"by hand", when(5, 9, 30), true, quit.id}},
        {"the later of two calendar runs",
         {runOf(job, when(4, 8), State::done), runOf(job, when(3, 8), State::done)},
         {},
         Last{job.task, when(4, 8), false, Last::CalendarRun{job.id, when(4, 8)}}},
        {"waiting and running are never last",
         {runOf(job, when(5, 8), State::running, when(5, 11)), runOf(job, when(4, 8), State::waiting)},
         {directOf("guard", "", State::running, when(5, 9))},
         std::nullopt},
        {"another member's runs",
         {runOf(other, when(5, 8), State::done)},
         {directOf("scout", "", State::done, when(5, 9))},
         std::nullopt},
        {"a run without a run key",
         {runOf(job, 1e300, State::done), runOf(job, when(4, 8), State::done)},
         {},
         Last{job.task, when(4, 8), false, Last::CalendarRun{job.id, when(4, 8)}}},
    };
    for (const Case &c : cases) {
        CrewCalendarFile file;
        file.jobs = {job, other};
        file.runs = c.runs;
        EXPECT_EQ(CrewDesk::make(QStringLiteral("guard"), file, c.direct, now, zone()).last, c.expected) << c.name;
    }
}

TEST(CrewDeskTest, foldersAreListedOnceMembersFirst) {
    // The folder given twice checks that repeats within one job are removed, and the pause that a
    // paused job's folders still count.
    CrewJob paused = jobOf("guard", 8, {"/shared", "/mine", "/mine"});
    paused.paused = true;
    CrewJob withEmpty = jobOf("guard", 9, {});
    // The empty entry must not appear among the member's own folders, though an empty folder of
    // another member's hand-started run is kept in crewFolders.
    withEmpty.otherFolders = QStringList{QString(), QStringLiteral("/second")};
    CrewCalendarFile file;
    file.jobs = {jobOf("scout", 8, {"/shared", "/theirs"}), paused, withEmpty, jobOf("nurse", 8, {"/theirs", "/ward"})};
    // Stands from oldest to newest, so the guard's "/newest" has to come out before "/old".
    // "/mine" is the newest of all but is already known from a job and keeps its earlier place.
    const std::vector<CrewDirectRun> direct{
        directOf("guard", "/old", State::done, when(1, 9)),    directOf("scout", "/scouted", State::done, when(2, 9)),
        directOf("guard", "/newest", State::done, when(3, 9)), directOf("nurse", "", State::done, when(3, 9)),
        directOf("guard", "/mine", State::done, when(4, 9)),
    };
    const CrewDesk desk = CrewDesk::make(QStringLiteral("guard"), file, direct, now, zone());
    // Jobs' folders in order, then the hand-started runs' from the newest back.
    EXPECT_EQ(desk.folders, (QStringList{"/shared", "/mine", "/second", "/newest", "/old"}));
    // The hand-started runs of the others from the first on; an empty folder is taken as it is.
    EXPECT_EQ(desk.crewFolders, (QStringList{"/theirs", "/ward", "/scouted", ""}));
}

TEST(CrewQuickStartTest, choicesTheirWordsAndLabels) {
    ASSERT_EQ(CrewQuickStart::allCases.size(), 3u);
    // Both tables follow the order of allCases, since the loop pairs them by index.
    const char *raw[] = {"now", "tonight", "weekdays"};
    const char *labels[] = {"Starting now", "Tonight at 22:00", "Every weekday at 09:00"};
    for (std::size_t index = 0; index < 3; ++index) {
        const CrewQuickStart choice(CrewQuickStart::allCases[index]);
        EXPECT_EQ(choice.rawValue(), QString::fromUtf8(raw[index]));
        EXPECT_EQ(choice.label(), QString::fromUtf8(labels[index]));
        EXPECT_EQ(CrewQuickStart::fromRawValue(QString::fromUtf8(raw[index])), choice);
    }
    EXPECT_FALSE(CrewQuickStart::fromRawValue(QStringLiteral("later")));
    // Adding the same choice twice must leave one element, which needs hashing and equality to
    // agree.
    const QSet<CrewQuickStart> set{CrewQuickStart::now, CrewQuickStart::now, CrewQuickStart::tonight};
    EXPECT_EQ(set.size(), 2);
}

TEST(CrewQuickStartTest, tonightIsOfferedOnlyBefore2130) {
    struct Case {
        int hour, minute, second;
        bool tonight;
    };
    // The limit itself is already too late: 21:29:59 still offers tonight, 21:30:00 does not. It
    // opens again at midnight, when 22:00 of the new day lies ahead.
    const Case cases[] = {{0, 0, 0, true}, {21, 29, 59, true}, {21, 30, 0, false}, {23, 59, 59, false}};
    for (const Case &c : cases) {
        const double moment = when(5, c.hour, c.minute, c.second);
        EXPECT_EQ(CrewQuickStart(CrewQuickStart::tonight).offered(moment, zone()), c.tonight)
            << c.hour << ":" << c.minute;
        EXPECT_TRUE(CrewQuickStart(CrewQuickStart::now).offered(moment, zone()));
        EXPECT_TRUE(CrewQuickStart(CrewQuickStart::weekdays).offered(moment, zone()));
    }
}

TEST(CrewQuickStartTest, theFirstTimesTheChoicesStandFor) {
    struct Case {
        const char *name;
        CrewQuickStart::Value choice;
        double moment;
        double expected;
    };
    // Starting now cuts off the seconds, so 10:17:42.5 gives 10:17:00, a moment that has already
    // passed. The weekday choice needs a 09:00 strictly later than the moment: at exactly 09:00 it
    // moves on to the next day, which is a Thursday here.
    const Case cases[] = {
        {"now: the start of the minute", CrewQuickStart::now, when(5, 10, 17, 42) + 0.5, when(5, 10, 17)},
        {"tonight", CrewQuickStart::tonight, when(5, 10), when(5, 22)},
        {"weekdays at 10:00: tomorrow", CrewQuickStart::weekdays, when(5, 10), when(6, 9)},
        {"weekdays at 09:00: tomorrow", CrewQuickStart::weekdays, when(5, 9), when(6, 9)},
        {"weekdays at 08:00: today", CrewQuickStart::weekdays, when(5, 8), when(5, 9)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CrewQuickStart(c.choice).first(c.moment, zone()), c.expected) << c.name;
    }

    // The spaces and the line break around the task are there to be trimmed.
    const CrewJob weekdays = CrewQuickStart(CrewQuickStart::weekdays)
                                 .job(QStringLiteral("guard"), QStringLiteral("  Check the build\n"),
                                      QStringLiteral("/src"), when(5, 10), zone());
    EXPECT_FALSE(weekdays.id.isNull());
    EXPECT_EQ(weekdays.agent, QStringLiteral("guard"));
    EXPECT_EQ(weekdays.task, QStringLiteral("Check the build"));
    EXPECT_EQ(weekdays.folder, QStringLiteral("/src"));
    // Unset, not an empty list.
    EXPECT_FALSE(weekdays.otherFolders);
    EXPECT_EQ(weekdays.repeats, Repeats::weekdays);
    EXPECT_EQ(weekdays.first, when(6, 9));
    EXPECT_FALSE(weekdays.paused);
    EXPECT_FALSE(weekdays.asksFirst);
    const CrewJob tonight = CrewQuickStart(CrewQuickStart::tonight)
                                .job(QStringLiteral("guard"), QStringLiteral("t"), {}, when(5, 10), zone());
    EXPECT_EQ(tonight.repeats, Repeats::once);
    EXPECT_EQ(tonight.first, when(5, 22));
    // Every job made from a choice gets its own id, so the calendar can tell their runs apart.
    EXPECT_NE(tonight.id, weekdays.id);
    // Agent, task and folder are all empty here, and a job is made all the same: job() does not
    // reject missing input, so checking it is up to the caller.
    EXPECT_EQ(CrewQuickStart(CrewQuickStart::now).job({}, {}, {}, when(5, 10, 0, 30), zone()).repeats, Repeats::once);
}

} // namespace
} // namespace tarnwick
