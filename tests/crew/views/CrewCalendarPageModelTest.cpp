// The crew calendar page's state over a real calendar monitor in a temporary home: how it opens, the week's
// pick card and Run now, the editor's chips, pickers and folders (through a fake desktop portal), saving (a
// failed write included) and deleting; and both modes drawn offscreen in light and dark.
#include "CrewCalendarPageModel.h"
#include "../../ui/kit/LanternTestSupport.h"
#include "../engine/CrewTestCalendars.h"
#include "CrewViewModel.h"
#include "DBusHarness.h"
#include "FileChooserPortal.h"
#include "QmlTestEngine.h"
#include "RunTask.h"
#include "TempHome.h"
#include "crew/views/CrewPlace.h"

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"
#include "ui/kit/Palette.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDir>
#include <QQuickItem>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

using tarnwick::Calendar;
using tarnwick::CrewCalendar;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarPageModel;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewCalendarView;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewRun;
using tarnwick::CrewViewModel;
using tarnwick::Palette;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using namespace tarnwick::test;

namespace {

// Runs wait until the gate opens, so a test sees them running.
class Gate : public QObject {
    Q_OBJECT
signals:
    // An emission resumes the runs that wait at that moment; a run that starts later waits for the
    // next emission.
    void opened();
};

// The runner below is a free function and cannot reach the fixture, so both it and the tests find
// the gate here. It lives as long as the process and is shared by the tests that run in it.
Gate &gate() {
    static Gate object;
    return object;
}

// Stands in for the real work of a job: it ignores which job it got, suspends until the gate opens
// and then ends as done with two findings and a report. In a test that never opens the gate, a
// started run stays running.
QCoro::Task<CrewJobRunner::Outcome> runWhenOpened(CrewJob) {
    Gate *open = &gate();
    co_await qCoro(open, &Gate::opened);
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::done;
    outcome.findings = 2;
    outcome.report = QStringLiteral("All good.");
    co_return outcome;
}

// Wires a page to a real team monitor and a real calendar monitor that keep their files in a
// temporary home. Tests fill the crew and save jobs first, then open a page on them. The order of
// the members matters: now is worked out from the calendar and the clock from now, and the
// monitors, declared after the clock and the home they use, are destroyed before them.
class CrewCalendarPage : public ::testing::Test {
protected:
    TempHome home;
    // Weeks start on Monday with this locale, so Wednesday 5 March is day 2 in the entryAt calls
    // below.
    Calendar calendar = calendarIn("Europe/London", "en_GB");
    // Wednesday 5 March 2025, 10:00.
    double now = at(calendar, 2025, 3, 5, 10, 0);
    // Set once from now. A test that changes now has to set the clock as well, or the monitors
    // keep the old time.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now), QTimeZone::utc())};
    // Shared with the functions given to the team monitor, which read the list when they are
    // called. That is why hire changes what the list holds and leaves the pointer alone.
    std::shared_ptr<QList<TeamMember>> crew = std::make_shared<QList<TeamMember>>();
    std::unique_ptr<TeamMonitor> team;
    std::unique_ptr<CrewCalendarMonitor> monitor;
    // Counts the calls of the page's close callback, which is how a test sees that the page asked
    // to be left.
    int closed = 0;

    // Replaces the team's scan and its crew list with functions that read the shared list, so no
    // member files are needed on disk. No refresh happens here: until a test calls hire, the page
    // has to cope without a snapshot.
    void SetUp() override {
        team = std::make_unique<TeamMonitor>(home.mkdir(QStringLiteral(".claude")), std::nullopt, clock);
        team->setScan([listed = crew](const QDateTime &at, const TeamScanner::Progress &) {
            return TeamSnapshot{at, *listed};
        });
        team->setCrew([listed = crew] { return *listed; });
        makeMonitor();
    }

    // Also called in the middle of a test, after the calendar changed or to read back what was
    // written. The store sits in the same folder each time, so a new monitor finds the earlier
    // file once it is loaded.
    void makeMonitor() {
        monitor = std::make_unique<CrewCalendarMonitor>(CrewCalendarStore(home.mkdir(QStringLiteral("Calendar"))),
                                                        calendar, clock, &runWhenOpened);
    }

    // Replaces the whole crew instead of adding to it, then runs a refresh to its end, so the team
    // monitor has a snapshot with these names when this returns.
    void hire(const QStringList &names) {
        crew->clear();
        for (const QString &name : names) {
            TeamMember member;
            member.name = name;
            crew->append(member);
        }
        // The list has to be complete before this, as the refresh copies it into the snapshot.
        runTask(team->refresh(0));
    }

    // Builds a job without storing it; the caller still has to save it. The first date also gives
    // the time of day for the repeats, and for a weekly job its weekday.
    CrewJob job(const QString &agent, CrewJob::Repeats repeats, double first,
                const QString &task = QStringLiteral("Check the migrations")) {
        CrewJob made;
        // A fresh id keeps two jobs with the same agent, task and time apart.
        made.id = QUuid::createUuid();
        made.agent = agent;
        made.task = task;
        made.folder = QStringLiteral("/srv/shop");
        made.repeats = repeats;
        made.first = first;
        return made;
    }

    // Opens on the week with nothing picked unless told otherwise. The page chooses its opening
    // pick from the jobs the monitor has by then, so a test that expects one saves its jobs before
    // this call.
    std::unique_ptr<CrewCalendarPageModel> open(CrewCalendarView::Mode mode = CrewCalendarView::Mode::week(),
                                                std::optional<CrewCalendarView::Pick> pick = std::nullopt,
                                                std::optional<CrewCalendarView::Suggestion> suggestion = std::nullopt) {
        CrewCalendarPageModel::Inputs inputs;
        inputs.monitor = monitor.get();
        inputs.team = team.get();
        inputs.mode = std::move(mode);
        inputs.pick = pick;
        inputs.suggestion = std::move(suggestion);
        // Leaving the page has no effect here beyond the count.
        inputs.close = [this] { ++closed; };
        inputs.home = home.path();
        return std::make_unique<CrewCalendarPageModel>(std::move(inputs));
    }

    // Day 0 is the first day of the week on show. A day or entry that does not exist gives an
    // empty map, so a text comparison fails with a message where an index out of range would
    // crash. A flag read from an empty map is false, so the tests compare a text of the same entry
    // too.
    static QVariantMap entryAt(const CrewCalendarPageModel &page, int day, int entry) {
        return page.days().value(day).toMap().value(QStringLiteral("entries")).toList().value(entry).toMap();
    }
};

} // namespace

// At 10:00 both of today's runs have come, but the one at 08:00 is done, so the page opens on the
// one at 09:00 that still waits for an answer. The entry, its spoken label and the card then
// describe that same run in three different lengths.
TEST_F(CrewCalendarPage, OpensOnTodaysDueRunAndItsCard) {
    hire({QStringLiteral("wren")});
    // Today (Wednesday, the week's third day) at 08:00, done, and at 09:00, due.
    const CrewJob early = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 8, 0));
    // The blank line in the task is there on purpose: the entry, the label and the card's title
    // fold it into one space, while the card's own text keeps it.
    const CrewJob later = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 9, 0),
                              QStringLiteral("Sweep\n\nthe logs"));
    monitor->saveJob(early);
    // The gate stays shut in this test, so the finished run is put in by hand. Its job and due
    // time name the 08:00 occurrence, which is the entry that then shows the finding.
    CrewRun run;
    run.job = early.id;
    run.due = at(calendar, 2025, 3, 5, 8, 0);
    run.state = CrewRun::State::done;
    run.findings = 1;
    monitor->put(run);
    CrewJob asks = later;
    asks.asksFirst = true; // left due rather than run by the save's tick
    monitor->saveJob(asks);
    const auto page = open();
    ASSERT_TRUE(page->pick().has_value());
    EXPECT_EQ(page->pick()->job, later.id);
    EXPECT_EQ(page->weekRange(), QStringLiteral("3 to 9 March"));
    EXPECT_EQ(entryAt(*page, 2, 0).value(QStringLiteral("chip")), QStringLiteral("1 finding"));
    EXPECT_FALSE(entryAt(*page, 2, 0).value(QStringLiteral("selected")).toBool());
    const QVariantMap due = entryAt(*page, 2, 1);
    EXPECT_TRUE(due.value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(due.value(QStringLiteral("chip")), QStringLiteral("Due"));
    EXPECT_EQ(due.value(QStringLiteral("task")), QStringLiteral("Sweep the logs"));
    // The label has to make sense without the grid around it, so it names the member, the day, the
    // time and the state in words.
    EXPECT_EQ(due.value(QStringLiteral("label")),
              QStringLiteral("Wren, Sweep the logs, Wednesday 5 March at 09:00, due"));
    const QVariantMap card = page->pickCard();
    EXPECT_EQ(card.value(QStringLiteral("title")), QStringLiteral("Wren: Sweep the logs"));
    EXPECT_EQ(card.value(QStringLiteral("task")), QStringLiteral("Sweep\n\nthe logs"));
    // The folder shows as its last part, so /srv/shop becomes shop.
    EXPECT_EQ(card.value(QStringLiteral("schedule")), QStringLiteral("Every day at 09:00 · shop · Asks you first"));
    EXPECT_EQ(card.value(QStringLiteral("runTitle")), QStringLiteral("Run now"));
    EXPECT_TRUE(card.value(QStringLiteral("runnable")).toBool());
    EXPECT_FALSE(card.value(QStringLiteral("hasReport")).toBool());

    // Another week keeps the pick but the card has nothing for it.
    page->moveWeek(7);
    // moveWeek counts in days, so 7 takes the week that starts on 3 March to the one that starts
    // on 10 March.
    EXPECT_EQ(page->weekRange(), QStringLiteral("10 to 16 March"));
    EXPECT_TRUE(page->pickCard().isEmpty());
    EXPECT_EQ(page->pickEmptyText(), QStringLiteral("Pick a job to see it."));
    page->showThisWeek();
    // The card comes back without a new pick, because moving between weeks did not clear it.
    EXPECT_FALSE(page->pickCard().isEmpty());
}

// Follows one run through its whole life on the page: due, running, done, then its report opened
// and closed. The gate holds it in the running state, so the checks in between do not depend on
// timing.
TEST_F(CrewCalendarPage, RunNowShowsRunningInTheChipAndTheButtonUntilTheRunEnds) {
    hire({QStringLiteral("wren")});
    CrewJob asks = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 9, 0));
    // Without this the save would start the run itself, and runNow would have nothing due to
    // start.
    asks.asksFirst = true;
    monitor->saveJob(asks);
    const auto page = open();
    ASSERT_TRUE(page->pick().has_value());
    int changes = 0;
    // Connected before the run starts, as a change signalled inside runNow would be missed
    // otherwise.
    QObject::connect(page.get(), &CrewCalendarPageModel::changed, [&changes] { ++changes; });
    page->runNow();
    EXPECT_EQ(entryAt(*page, 2, 0).value(QStringLiteral("chip")), QStringLiteral("Running…"));
    // The last nine characters are ", running", so the member, task and date in front of them do
    // not matter here.
    EXPECT_EQ(entryAt(*page, 2, 0).value(QStringLiteral("label")).toString().right(9), QStringLiteral(", running"));
    EXPECT_EQ(page->pickCard().value(QStringLiteral("runTitle")), QStringLiteral("Running…"));
    EXPECT_FALSE(page->pickCard().value(QStringLiteral("runnable")).toBool());
    EXPECT_GT(changes, 0);
    page->runNow(); // ignored while it runs
    // The run has to be waiting on the gate by now, or it would miss the signal and the wait below
    // would time out. Its outcome may reach the page only after the event loop has turned, hence
    // the wait.
    emit gate().opened();
    ASSERT_TRUE(
        waitUntil([&] { return entryAt(*page, 2, 0).value(QStringLiteral("chipKind")) == QStringLiteral("done"); }));
    EXPECT_EQ(entryAt(*page, 2, 0).value(QStringLiteral("chip")), QStringLiteral("2 findings"));
    EXPECT_TRUE(page->pickCard().value(QStringLiteral("hasReport")).toBool());
    page->showReport();
    ASSERT_TRUE(page->report().has_value());
    EXPECT_EQ(page->report()->title, QStringLiteral("Wren’s report"));
    EXPECT_EQ(page->report()->text, QStringLiteral("All good."));
    EXPECT_TRUE(page->overlayOpen());
    // An empty value is how the view reports that the report was closed; it clears the report and
    // with it the overlay.
    page->setReportValue(QVariant());
    EXPECT_FALSE(page->report().has_value());
    EXPECT_FALSE(page->overlayOpen());
}

// The page is opened before anyone is hired, so the second half also shows that a page already
// open follows the team: the same object goes from refusing a new job to offering one.
TEST_F(CrewCalendarPage, NewJobWaitsForACrewAndOpensOnTheFirstMember) {
    const auto page = open();
    EXPECT_FALSE(page->canAddJob());
    EXPECT_EQ(page->newJobHelp(), QStringLiteral("Hire someone for the crew first."));
    EXPECT_EQ(page->pickEmptyText(), QStringLiteral("Nothing on the calendar yet. Add a job for one of your crew."));
    hire({QStringLiteral("wren"), QStringLiteral("night_shift")});
    EXPECT_TRUE(page->canAddJob());
    EXPECT_EQ(page->newJobHelp(), QStringLiteral("Add a job for one of your crew."));
    page->newJob();
    // No member was suggested, so the draft takes the first in the order of the crew.
    EXPECT_EQ(page->draft().agent, QStringLiteral("wren"));
    EXPECT_EQ(page->editorTitle(), QStringLiteral("New job"));
    EXPECT_EQ(page->saveTitle(), QStringLiteral("Add to the calendar"));
    EXPECT_FALSE(page->editingJob());
    const QVariantList chips = page->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_TRUE(chips.at(0).toMap().value(QStringLiteral("selected")).toBool());
    // The shown name is made from the stored one: the underscore turns into a space and the first
    // letter into a capital.
    EXPECT_EQ(chips.at(1).toMap().value(QStringLiteral("name")), QStringLiteral("Night shift"));
    page->setTask(QStringLiteral("Look at the queue"));
    page->chooseAgent(QStringLiteral("night_shift"));
    // Choosing the same member again keeps them chosen; the chip is not a switch. Changing the
    // member keeps the task already typed, as the checks below show.
    page->chooseAgent(QStringLiteral("night_shift"));
    EXPECT_EQ(page->draft().agent, QStringLiteral("night_shift"));
    EXPECT_EQ(page->task(), QStringLiteral("Look at the queue"));
    EXPECT_EQ(page->taskPrompt(), QStringLiteral("What should Night shift do?"));
}

// A job can name a member the crew no longer lists. The editor still needs a chip for them, or
// nobody would be shown as chosen, so such a member is added after the current crew and selected.
TEST_F(CrewCalendarPage, TheChipsWithoutASnapshotAndForAMemberWhoLeft) {
    const CrewJob gone = job(QStringLiteral("old-hand"), CrewJob::Repeats::weekly, at(calendar, 2025, 3, 9, 9, 0));
    monitor->saveJob(gone);
    struct Case {
        const char *what;
        QStringList crew;
        bool editing;
        QStringList chips;
    };
    // The order counts: the first two cases need a team without a snapshot, and once the last one
    // has hired someone there is no way back.
    for (const Case &each : {Case{"new job, no snapshot", {}, false, {}},
                             Case{"a job, no snapshot", {}, true, {QStringLiteral("Old hand")}},
                             Case{"a job whose member left",
                                  {QStringLiteral("wren")},
                                  true,
                                  {QStringLiteral("Wren"), QStringLiteral("Old hand")}}}) {
        if (!each.crew.isEmpty()) {
            hire(each.crew);
        }
        const auto page = open(CrewCalendarView::Mode::editorFor(each.editing ? std::optional(gone) : std::nullopt));
        QStringList names;
        for (const QVariant &chip : page->chips()) {
            names << chip.toMap().value(QStringLiteral("name")).toString();
        }
        EXPECT_EQ(names, each.chips) << each.what;
        if (each.editing) {
            EXPECT_TRUE(page->chips().last().toMap().value(QStringLiteral("selected")).toBool()) << each.what;
            // Weekdays count from Monday as 1, so Sunday is 7.
            EXPECT_EQ(page->draft().weekday, 7) << each.what; // 9 March 2025 is a Sunday
        } else {
            // With no crew there is no member to give the job to, so the new draft cannot be
            // saved.
            EXPECT_FALSE(page->canSave()) << each.what;
        }
    }
}

// One draft is changed step by step, and the sentence, the note on how it runs and the next runs
// are read again after each step. Each is expected to follow at once, without saving.
TEST_F(CrewCalendarPage, TheSummaryFollowsTheDraft) {
    hire({QStringLiteral("wren")});
    const auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt), std::nullopt,
                           CrewCalendarView::Suggestion{QStringLiteral("wren"), QString()});
    EXPECT_EQ(page->sentence(),
              QStringLiteral("Every weekday at 09:00, Wren gets to work on: what you ask in a folder."));
    EXPECT_EQ(
        page->sentenceMarkup(QStringLiteral("#777")),
        QStringLiteral("Every weekday at 09:00, Wren gets to work on: <font color=\"#777\">what you ask</font> in "
                       "<font color=\"#777\">a folder</font>."));
    page->setTask(QStringLiteral("fix <b>&</b>"));
    page->setAsksFirst(true);
    // The task is typed by the user and ends up in rich text, so angle brackets and ampersands are
    // escaped and show as typed. Only the part after the colon is compared, because asking first
    // changes the words before it.
    EXPECT_EQ(page->sentenceMarkup(QStringLiteral("#777")).section(QStringLiteral(": "), 1),
              QStringLiteral("“fix &lt;b&gt;&amp;&lt;/b&gt;” in <font color=\"#777\">a folder</font>."));
    EXPECT_EQ(page->runModeNote(),
              QStringLiteral("You get a notification with a Run button. Nothing starts until you click."));
    // 10:00 on Wednesday: the first weekday run at 09:00 is tomorrow's.
    EXPECT_EQ(page->summary().value(QStringLiteral("next")).toStringList(),
              (QStringList{QStringLiteral("Tomorrow, 09:00"), QStringLiteral("Fri 7 Mar, 09:00"),
                           QStringLiteral("Mon 10 Mar, 09:00")}));
    // Runs count from the start of today: a one-off at 09:30 today is listed, though 10:00 has come.
    page->setRepeats(0);
    // Repeat 0 is the one-off. At 10:00 the time 09:30 is gone, yet the day is not over, so the
    // run stays in the list and passedText carries the warning.
    page->setTime(9, 30);
    EXPECT_EQ(page->summary().value(QStringLiteral("next")).toStringList(),
              QStringList{QStringLiteral("Today, 09:30")});
    EXPECT_EQ(page->passedText(), QStringLiteral("That time has passed."));
    page->setTime(11, 15);
    // 11:15 is still ahead of 10:00, so it is listed as an ordinary run of today.
    EXPECT_EQ(page->summary().value(QStringLiteral("next")).toStringList(),
              QStringList{QStringLiteral("Today, 11:15")});
    EXPECT_EQ(page->hour(), 11);
    EXPECT_EQ(page->minute(), 15);
}

// The month grid and the calls that change it keep the same limit: days before today are drawn
// disabled, choosing one does nothing, and the grid does not go back past the current month.
TEST_F(CrewCalendarPage, ThePickersOfferNoDayBeforeToday) {
    hire({QStringLiteral("wren")});
    const auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    page->setRepeats(0);
    QVariantMap month = page->month();
    EXPECT_EQ(month.value(QStringLiteral("title")), QStringLiteral("March 2025"));
    EXPECT_FALSE(month.value(QStringLiteral("canGoBack")).toBool());
    const QVariantList cells = month.value(QStringLiteral("cells")).toList();
    // 1 March 2025 is a Saturday: five blanks, then the 31 days.
    ASSERT_EQ(cells.size(), 5 + 31);
    EXPECT_EQ(cells.at(5).toMap().value(QStringLiteral("number")), 1);
    // A day's cell is at the blanks plus the day less one, so 5 + 3 is 4 March, yesterday, and 5 +
    // 4 is 5 March, today, the first that can be chosen.
    EXPECT_FALSE(cells.at(5 + 3).toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(cells.at(5 + 4).toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(cells.at(5 + 4).toMap().value(QStringLiteral("selected")).toBool());
    page->chooseDay(4); // yesterday: ignored
    EXPECT_TRUE(calendar.isSameDay(page->draft().day, now));
    page->moveMonth(-1); // never before this month
    EXPECT_EQ(page->month().value(QStringLiteral("title")), QStringLiteral("March 2025"));
    page->moveMonth(1);
    // The map read earlier is a copy of the old month and has to be read again after a move.
    month = page->month();
    EXPECT_EQ(month.value(QStringLiteral("title")), QStringLiteral("April 2025"));
    EXPECT_TRUE(month.value(QStringLiteral("canGoBack")).toBool());
    // The number is a day of the month on show, so 2 now means 2 April. Moving the month alone
    // does not change the draft's day; choosing does.
    page->chooseDay(2);
    EXPECT_EQ(page->dayText(), QStringLiteral("Wed 2 Apr 2025"));
    EXPECT_EQ(page->summary().value(QStringLiteral("next")).toStringList(),
              QStringList{QStringLiteral("Wed 2 Apr, 09:00")});
    // Values outside 1 to 31 are pulled to the nearest end: 0 becomes 1, 32 becomes 31, and 15
    // stays.
    for (const auto &[given, kept] : std::vector<std::pair<int, int>>{{0, 1}, {32, 31}, {15, 15}}) {
        page->setDayOfMonth(given);
        EXPECT_EQ(page->dayOfMonth(), kept) << given;
    }
}

// After a save the page returns to the week and tries to pick the job's next run. The first half
// has such a run and moves to its week; the second edits a one-off whose day is gone, so there is
// nothing to pick and the page stays on today.
TEST_F(CrewCalendarPage, SavingPicksTheFirstRunAndAPastOneOffPicksNothing) {
    hire({QStringLiteral("wren")});
    auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    // The spaces and the line break around the task are there to show that they are gone from the
    // stored job.
    page->setTask(QStringLiteral("  Check the migrations\n"));
    EXPECT_FALSE(page->canSave());
    page->save(); // no folder yet: nothing happens
    EXPECT_TRUE(page->editorMode());
    page->addFolders({QStringLiteral("/srv/shop")});
    page->setRepeats(3);
    // Weekday 1 is Monday. From Wednesday 5 March at 10:00 the next one is 10 March, so the pick
    // lands there at 09:00 and the page shows 10 to 16 March.
    page->setWeekday(1);
    EXPECT_TRUE(page->canSave());
    page->save();
    EXPECT_FALSE(page->editorMode());
    ASSERT_EQ(monitor->file().jobs.size(), 1u);
    const CrewJob saved = monitor->file().jobs.front();
    EXPECT_EQ(saved.task, QStringLiteral("Check the migrations"));
    // A job that starts by itself stores no value for asking first, rather than a false one.
    EXPECT_FALSE(saved.asksFirst.has_value());
    ASSERT_TRUE(page->pick().has_value());
    EXPECT_EQ(page->pick()->job, saved.id);
    EXPECT_EQ(page->pick()->due, at(calendar, 2025, 3, 10, 9, 0));
    EXPECT_EQ(page->weekRange(), QStringLiteral("10 to 16 March"));

    // A one-off on a past day, edited: stored again, nothing picked, the week stays.
    const CrewJob past = job(QStringLiteral("wren"), CrewJob::Repeats::once, at(calendar, 2025, 3, 3, 9, 0));
    monitor->saveJob(past);
    page = open(CrewCalendarView::Mode::editorFor(past));
    EXPECT_EQ(page->saveTitle(), QStringLiteral("Save"));
    // 3 March is a day already over, so unlike a time earlier today it gives no run at all. The
    // job can be saved all the same.
    EXPECT_EQ(page->summary().value(QStringLiteral("next")).toStringList(), QStringList{});
    page->setTask(QStringLiteral("Check the migrations again"));
    page->save();
    EXPECT_FALSE(page->editorMode());
    EXPECT_FALSE(page->pick().has_value());
    EXPECT_TRUE(calendar.isSameDay(page->shown(), now));
    // The weekly job from before and this one: saving an edited job replaces the stored one with
    // its id and does not add a third.
    ASSERT_EQ(monitor->file().jobs.size(), 2u);
    // With only the task changed, the job keeps its first date even though that lies in the past.
    EXPECT_EQ(monitor->file().jobs.back().first, past.first);
    EXPECT_EQ(monitor->file().jobs.back().task, QStringLiteral("Check the migrations again"));
}

// The monitor keeps the job in memory even when the file cannot be written. The editor therefore
// has to treat it as an existing job from then on; if it still took it for a new one, the retry
// would add a second copy.
TEST_F(CrewCalendarPage, AFailedSaveStaysInTheEditorAndTheRetryStoresOneJob) {
    // The zone, now and the clock change together, and the monitor is made again after them
    // because SetUp gave the first one the London calendar.
    calendar = calendarIn("America/New_York");
    now = at(calendar, 2025, 3, 8, 10, 0);
    clock.setNow(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now), QTimeZone::utc()));
    makeMonitor();
    hire({QStringLiteral("wren")});
    home.mkdir(QStringLiteral("Calendar/calendar.json")); // a folder: the write fails even as root
    auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    page->setTask(QStringLiteral("Check the migrations"));
    page->addFolders({QStringLiteral("/srv/shop")});
    page->setRepeats(1);
    // In New York the clocks go from 02:00 straight to 03:00 on 9 March 2025, the day after this
    // test's now. The draft must still hold 02:30 as typed, and the first run falls on 10 March, a
    // day that has that time.
    page->setTime(2, 30);
    EXPECT_EQ(page->hour(), 2);
    EXPECT_EQ(page->minute(), 30);
    page->save();
    EXPECT_TRUE(page->editorMode());
    // The draft began as a new job, but after the failed write it edits the one the monitor holds,
    // which is why the button now reads Save.
    EXPECT_TRUE(page->editingJob());
    EXPECT_EQ(page->saveTitle(), QStringLiteral("Save"));
    EXPECT_TRUE(page->problem().startsWith(QStringLiteral("The calendar could not be saved: ")));
    ASSERT_EQ(monitor->file().jobs.size(), 1u);
    EXPECT_EQ(monitor->file().jobs.front().first, at(calendar, 2025, 3, 10, 2, 30));

    // With the folder out of the way the same path can be written, so the retry differs from the
    // first save in nothing but the disk.
    ASSERT_TRUE(QDir(home.file(QStringLiteral("Calendar/calendar.json"))).removeRecursively());
    page->save();
    EXPECT_FALSE(page->editorMode());
    EXPECT_TRUE(page->problem().isEmpty());
    // The usual note is back, which shows that the earlier problem no longer takes its place.
    EXPECT_EQ(page->weekNote(),
              QStringLiteral("Jobs start when their time comes, if your computer is awake and Tarnwick is running."));
    ASSERT_EQ(monitor->file().jobs.size(), 1u);
    ASSERT_TRUE(page->pick().has_value());
    EXPECT_EQ(page->pick()->due, at(calendar, 2025, 3, 10, 2, 30));
    // What was written is one job too.
    makeMonitor();
    // A new monitor knows nothing of the jobs kept in memory, so what it loads comes from the
    // file.
    monitor->load();
    EXPECT_EQ(monitor->file().jobs.size(), 1u);
}

// Deleting is possible from the editor alone and takes two steps: the question first, then the
// answer. Cancelling returns to the editor with the job untouched; confirming removes the job,
// clears the pick and leaves the editor.
TEST_F(CrewCalendarPage, DeletingAsksFirstAndLeavesForTheWeek) {
    hire({QStringLiteral("wren")});
    const CrewJob kept = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 6, 9, 0));
    monitor->saveJob(kept);
    // The given pick decides the opening week: 27 March lies in 24 to 30 March, not in the week of
    // now.
    auto page = open(CrewCalendarView::Mode::week(), CrewCalendarView::Pick{kept.id, at(calendar, 2025, 3, 27, 9, 0)});
    EXPECT_EQ(page->weekRange(), QStringLiteral("24 to 30 March"));
    // The picked run is three weeks ahead, so the card does not offer to start it.
    EXPECT_EQ(page->pickCard().value(QStringLiteral("runnable")), false);
    page->askToDelete(); // nothing in the week
    EXPECT_FALSE(page->confirmingDelete());
    // Edits the picked job, so this needs a pick; here it is the one the page was opened with.
    page->editJob();
    ASSERT_TRUE(page->editingJob());
    EXPECT_EQ(page->deleteMessage(),
              QStringLiteral("Wren will no longer be asked to do it, and its past runs leave the calendar."));
    page->askToDelete();
    EXPECT_TRUE(page->confirmingDelete());
    EXPECT_TRUE(page->overlayOpen());
    page->cancelDelete();
    EXPECT_FALSE(page->confirmingDelete());
    EXPECT_TRUE(page->editingJob());
    page->askToDelete();
    page->confirmDelete();
    EXPECT_FALSE(page->confirmingDelete());
    EXPECT_FALSE(page->editorMode());
    EXPECT_FALSE(page->pick().has_value());
    EXPECT_TRUE(monitor->file().jobs.empty());
    // Leaving the page is a call of its own. Had deleting closed it as well, the count below would
    // be 2.
    page->done();
    EXPECT_EQ(closed, 1);
}

// A paused job's picked run has to stay on the card, because that card holds the button that
// resumes the job. Each toggle goes straight to the monitor, without a save.
TEST_F(CrewCalendarPage, PausingShowsThePickedRunOfAPausedJob) {
    hire({QStringLiteral("wren")});
    const CrewJob daily = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 6, 9, 0));
    monitor->saveJob(daily);
    // The run picked is the one on 7 March, ahead of now, so it has no state of its own to show
    // besides the pause.
    auto page = open(CrewCalendarView::Mode::week(), CrewCalendarView::Pick{daily.id, at(calendar, 2025, 3, 7, 9, 0)});
    EXPECT_EQ(page->pickCard().value(QStringLiteral("pauseTitle")), QStringLiteral("Pause"));
    page->togglePause();
    EXPECT_TRUE(monitor->file().jobs.front().paused);
    EXPECT_EQ(page->pickCard().value(QStringLiteral("pauseTitle")), QStringLiteral("Resume"));
    EXPECT_TRUE(page->pickCard().value(QStringLiteral("schedule")).toString().endsWith(QStringLiteral(" · Paused")));
    page->togglePause();
    EXPECT_FALSE(monitor->file().jobs.front().paused);
}

// One stored folder goes in and the chooser brings four back, one of them the same. The test
// follows the list through that merge, then reads the request the portal got, then removes a
// folder again.
TEST_F(CrewCalendarPage, FoldersComeFromTheDesktopPortalSeveralAtOnce) {
    // The fake portal answers on a session bus of the test's own. Without one the call could reach
    // the desktop's real chooser, so the test stops here.
    ASSERT_TRUE(onPrivateSessionBus());
    hire({QStringLiteral("wren")});
    const QString shop = home.mkdir(QStringLiteral("code/shop"));
    const QString web = home.mkdir(QStringLiteral("code/web"));
    const QString api = home.mkdir(QStringLiteral("code/api"));
    const QString docs = home.mkdir(QStringLiteral("code/docs"));
    CrewJob stored = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 6, 9, 0));
    stored.folder = shop;
    monitor->saveJob(stored);
    auto page = open(CrewCalendarView::Mode::editorFor(stored));
    EXPECT_EQ(page->addRow().value(QStringLiteral("text")),
              QStringLiteral("Add another, to do the same job there too"));
    // A folder below the home is shortened with a tilde, while the remove button names just its
    // last part.
    EXPECT_EQ(page->folders().value(0).toMap().value(QStringLiteral("shown")), QStringLiteral("~/code/shop"));
    EXPECT_EQ(page->folders().value(0).toMap().value(QStringLiteral("removeLabel")), QStringLiteral("Remove shop"));

    // The chooser answers with the stored folder again and three new ones.
    const auto portal = fileChooserPortal(0, {QStringLiteral("file://") + shop, QStringLiteral("file://") + web,
                                              QStringLiteral("file://") + api, QStringLiteral("file://") + docs});
    // Counted from before the chooser opens, because the answer arrives through the bus some time
    // after pickFolders has returned.
    int settled = 0;
    QObject::connect(page.get(), &CrewCalendarPageModel::foldersSettled, [&settled] { ++settled; });
    page->pickFolders();
    EXPECT_TRUE(page->choosingFolders());
    EXPECT_TRUE(page->overlayOpen());
    page->pickFolders(); // ignored while the first is open
    ASSERT_TRUE(waitUntil([&] { return settled == 1; }));
    // The stored folder comes back from the chooser and is not added twice; the new ones follow it
    // in the order they were given.
    EXPECT_EQ(page->draft().folders, (QStringList{shop, web, api, docs}));
    EXPECT_EQ(page->addRow().value(QStringLiteral("text")), QStringLiteral("Add another"));
    EXPECT_EQ(page->addRow().value(QStringLiteral("label")), QStringLiteral("Add another folder"));
    const QVariantList calls = portal->methodCalls(fileChooserPortalPath);
    // One request for two calls of pickFolders, which shows that the second was dropped and not
    // queued.
    ASSERT_EQ(calls.size(), 1);
    // The third item of a recorded call is its argument list; in that list the title is at 1 and
    // the options are at 2.
    const QVariantList arguments = calls.at(0).toList().value(2).toList();
    EXPECT_EQ(arguments.value(1), QStringLiteral("Pick the folders the job is done in. Hold Ctrl to pick several."));
    const QVariant raw = arguments.value(2);
    // Depending on how the call was recorded, the options are either still packed as a D-Bus
    // argument or a plain map already, so both forms are read.
    const QVariantMap options =
        raw.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(raw.value<QDBusArgument>()) : raw.toMap();
    ASSERT_FALSE(options.isEmpty()) << raw.typeName();
    EXPECT_EQ(options.value(QStringLiteral("multiple")).toBool(), true);
    EXPECT_EQ(options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Choose"));
    // The folder travels as bytes with a null at the end, which is removed before comparing. The
    // chooser opens in the parent of the draft's folder, so for code/shop that is code.
    EXPECT_EQ(QString::fromUtf8(options.value(QStringLiteral("current_folder")).toByteArray()).remove(QChar(0)),
              home.file(QStringLiteral("code")));

    page->removeFolder(web);
    EXPECT_EQ(page->draft().folders, (QStringList{shop, api, docs}));
    // Only the folders changed: the job keeps its first date.
    EXPECT_EQ(page->draftJob().first, stored.first);
    // The job keeps its first folder in a field apart from the others, so shop is not in this
    // list.
    EXPECT_EQ(page->draftJob().otherFolders, (QStringList{api, docs}));
}

// A job without a folder yet opens the chooser in the home folder, not in the app's own working folder.
TEST_F(CrewCalendarPage, TheFolderChooserOfAJobWithoutFoldersOpensInTheHomeFolder) {
    ASSERT_TRUE(onPrivateSessionBus());
    hire({QStringLiteral("wren")});
    auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    for (const QString &folder : page->draft().folders) {
        page->removeFolder(folder);
    }
    ASSERT_TRUE(page->draft().folders.isEmpty());
    // This chooser brings no folder back; the test is about the request it receives.
    const auto portal = fileChooserPortal(1, {});
    page->pickFolders();
    ASSERT_TRUE(waitUntil([&] { return !page->choosingFolders(); }));
    const QVariantList calls = portal->methodCalls(fileChooserPortalPath);
    ASSERT_EQ(calls.size(), 1);
    const QVariant raw = calls.at(0).toList().value(2).toList().value(2);
    const QVariantMap options =
        raw.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(raw.value<QDBusArgument>()) : raw.toMap();
    EXPECT_EQ(QString::fromUtf8(options.value(QStringLiteral("current_folder")).toByteArray()).remove(QChar(0)),
              home.path());
}

// Here the section builds the page instead of the fixture. The assign page and the calendar page
// share one view and one model class and differ in what the model starts with: the editor filled
// in for a member, or the week.
TEST_F(CrewCalendarPage, TheSectionMakesThePageForTheCalendarAndTheAssignPages) {
    hire({QStringLiteral("wren")});
    CrewViewModel section;
    section.setTeam(team.get());
    section.setCalendar(monitor.get());
    section.setPlace(
        tarnwick::CrewPlace::of(tarnwick::CrewPage::assign(QStringLiteral("wren"), QStringLiteral("Tidy"))));
    EXPECT_EQ(section.pageUrl().toString(), QStringLiteral("qrc:/Tarnwick/CrewSection/CrewCalendarPage.qml"));
    auto *page = qobject_cast<CrewCalendarPageModel *>(section.pageModel());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->editorMode());
    EXPECT_EQ(page->task(), QStringLiteral("Tidy"));
    EXPECT_EQ(page->draft().agent, QStringLiteral("wren"));
    section.setPlace(tarnwick::CrewPlace::of(tarnwick::CrewPage::calendar()));
    // The new place comes with its own starting state, so the model is asked for again and the
    // earlier pointer is not used any more.
    page = qobject_cast<CrewCalendarPageModel *>(section.pageModel());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->editorMode());
    page->done();
    // The section passed the page its own way of closing, which leads back to the overview.
    EXPECT_EQ(section.pageKind(), QStringLiteral("overview"));
}

// One page goes through both appearances, so each pass has to leave it as it found it: in week
// mode, with the daily job asking first. The pass draws the week, then the editor, then tries
// Escape and Return in each state in which they mean something different.
TEST_F(CrewCalendarPage, BothModesDrawInLightAndDarkAndTheKeysFollowTheMode) {
    hire({QStringLiteral("wren")});
    CrewJob asks = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 9, 0));
    asks.asksFirst = true;
    monitor->saveJob(asks);
    // A second job with a long task gives the week a text that has to fit into its entry.
    monitor->saveJob(job(QStringLiteral("wren"), CrewJob::Repeats::weekly, at(calendar, 2025, 3, 7, 14, 30),
                         QStringLiteral("Read the error logs and write down what keeps coming back")));
    const auto page = open();
    for (const bool dark : {false, true}) {
        // In place before the view is made and until the pass ends, so everything drawn in between
        // uses the one appearance.
        const AppearanceScope appearance(dark);
        QmlTestEngine qml;
        auto *view = qobject_cast<QQuickItem *>(
            qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewCalendarPage.qml")),
                       {{QStringLiteral("model"), QVariant::fromValue<QObject *>(page.get())}}));
        ASSERT_NE(view, nullptr);
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // Two frames are drawn and their events handled before the picture that counts, so that
        // layout put off to a later turn has settled.
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_FALSE(qml.render(view, {980, 700}).isNull());
            QCoreApplication::processEvents();
        }
        QImage picture = qml.render(view, {980, 700});
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/crew-calendar-week") + suffix, "PNG"));
        // A point close to the top right corner, clear of the content, has to show the plain
        // surface colour of this appearance.
        EXPECT_EQ(picture.pixelColor(978, 2), Palette::surface.resolve(dark));
        // A page that failed to draw would have hardly any colours, so more than eight means there
        // is content.
        EXPECT_GT(distinctColours(picture, 64), 8);
        EXPECT_TRUE(part(view, "crewCalendarWeek")->isVisible());
        EXPECT_TRUE(part(view, "crewCalendarDone")->isVisible());

        page->editJob();
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_FALSE(qml.render(view, {980, 700}).isNull());
            QCoreApplication::processEvents();
        }
        picture = qml.render(view, {980, 700});
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/crew-calendar-editor") + suffix, "PNG"));
        EXPECT_GT(distinctColours(picture, 64), 8);
        EXPECT_TRUE(part(view, "crewCalendarEditor")->isVisible());
        EXPECT_TRUE(part(view, "crewCalendarDelete")->isVisible());
        EXPECT_FALSE(part(view, "crewCalendarDone")->isVisible());
        // The card follows the draft: the edited job's sentence, then each change.
        EXPECT_TRUE(part<QObject>(view, "crewCalendarSentence")
                        ->property("text")
                        .toString()
                        .startsWith(QStringLiteral("Every day at 09:00, you are reminded to send Wren off on: ")));
        // Changed through the model while the view is open, so the sentence on screen has to
        // follow by itself. It is set back below for the next pass.
        page->setAsksFirst(false);
        EXPECT_TRUE(part<QObject>(view, "crewCalendarSentence")
                        ->property("text")
                        .toString()
                        .startsWith(QStringLiteral("Every day at 09:00, Wren gets to work on: ")));
        EXPECT_EQ(QColor(page->quietColour()), Palette::secondaryText.resolve(dark));
        page->setAsksFirst(true);

        // Escape leaves the editor; in the week it leaves the page.
        view->forceActiveFocus();
        // Keys go to the item with the focus in the window, which is why the view takes it first.
        QTest::keyClick(view->window(), Qt::Key_Escape);
        EXPECT_FALSE(page->editorMode());
        // The delete question open: Escape closes it and nothing else.
        page->editJob();
        page->askToDelete();
        // The question is created when it is needed, so its title may not exist yet on the first
        // tries; the null check comes before the visibility for that reason.
        ASSERT_TRUE(waitUntil([&] {
            return part(view, "crewCalendarDeleteTitle") != nullptr &&
                   part(view, "crewCalendarDeleteTitle")->isVisible();
        }));
        qml.render(view, {980, 700});
        QTest::keyClick(view->window(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !page->confirmingDelete(); }));
        // One Escape goes to the question alone. Had it reached the page too, the editor would be
        // gone and its changes with it.
        EXPECT_TRUE(page->editorMode());
        // Return saves the job on show (the field keeps its line breaks while it holds the keyboard).
        const qsizetype jobs = monitor->file().jobs.size();
        page->setTask(QStringLiteral("Check the migrations, then the seeds"));
        qml.render(view, {980, 700});
        view->forceActiveFocus();
        QTest::keyClick(view->window(), Qt::Key_Return);
        EXPECT_FALSE(page->editorMode());
        // The same number of jobs as before: Return stored the change in the job being edited.
        EXPECT_EQ(monitor->file().jobs.size(), static_cast<size_t>(jobs));
        EXPECT_EQ(monitor->file().jobs.front().task, QStringLiteral("Check the migrations, then the seeds"));
        // The count goes on over both passes, from 0 to 1 and then to 2, so it is compared with
        // its value just before the key.
        const int before = closed;
        qml.render(view, {980, 700});
        QTest::keyClick(view->window(), Qt::Key_Escape);
        EXPECT_EQ(closed, before + 1);
    }
}

// Escape has two meanings here and the picker comes first: the first press closes the popup and a
// second one leaves the editor.
TEST_F(CrewCalendarPage, EscapeClosingAPickerLeavesTheEditorOpen) {
    hire({QStringLiteral("wren")});
    const auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    // The day picker belongs to the one-off, so the repeat is changed before the view is made.
    page->setRepeats(0);
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewCalendarPage.qml")),
                                              {{QStringLiteral("model"), QVariant::fromValue<QObject *>(page.get())}}));
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(qml.render(view, {980, 700}).isNull());
    EXPECT_TRUE(part(view, "crewCalendarDay")->isVisible());
    QObject *month = part<QObject>(view, "crewCalendarMonth");
    ASSERT_NE(month, nullptr);
    // The picker is a QML object without a C++ type here, so its open method is called by name.
    QMetaObject::invokeMethod(month, "open");
    // The page tells through this property whether a popup is open. Pressing Escape before it is
    // true would leave the editor instead.
    ASSERT_TRUE(waitUntil([&] { return view->property("popupOpen").toBool(); }));
    EXPECT_FALSE(qml.render(view, {980, 700}).isNull());
    QTest::keyClick(view->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->property("popupOpen").toBool(); }));
    EXPECT_TRUE(page->editorMode());
    QTest::keyClick(view->window(), Qt::Key_Escape);
    EXPECT_FALSE(page->editorMode());
}

// Covers the keyboard and screen readers together: whatever takes the focus by Tab must also have
// an accessible name. The week is checked first, then the editor in three repeats, since the
// repeat decides which controls are there.
TEST_F(CrewCalendarPage, EveryControlOfBothModesTakesTabAndHasAName) {
    hire({QStringLiteral("wren")});
    monitor->saveJob(job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 9, 0)));
    const auto page = open();
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewCalendarPage.qml")),
                                              {{QStringLiteral("model"), QVariant::fromValue<QObject *>(page.get())}}));
    ASSERT_NE(view, nullptr);
    // Walks the visible items and returns those that take Tab without having a name, as class and
    // object name, so a failure says which ones they are.
    const auto unnamed = [&] {
        QStringList missing;
        int controls = 0;
        // A std::function, because a lambda has no name by which it could call itself.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // A hidden item ends the walk for its children too, so the mode that is not on show is
            // left out.
            if (!item->isVisible()) {
                return;
            }
            if (item->activeFocusOnTab() && item->isEnabled()) {
                ++controls;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
                if (!face || face->text(QAccessible::Name).isEmpty()) {
                    missing << QString::fromUtf8(item->metaObject()->className()) + u':' + item->objectName();
                }
            }
            for (QQuickItem *child : item->childItems()) {
                walk(child);
            }
        };
        walk(view);
        // Keeps an empty page from passing, as a walk that finds no controls finds no unnamed ones
        // either.
        EXPECT_GT(controls, 5);
        return missing;
    };
    ASSERT_FALSE(qml.render(view, {980, 700}).isNull());
    EXPECT_EQ(unnamed(), QStringList{});
    for (const int repeats : {0, 3, 4}) {
        page->editJob();
        page->setRepeats(repeats);
        ASSERT_FALSE(qml.render(view, {980, 700}).isNull());
        EXPECT_EQ(unnamed(), QStringList{}) << repeats;
        // Drops the draft, so the next round starts again from the stored job and not from the
        // repeat just tried.
        page->cancelEditing();
    }
}

TEST_F(CrewCalendarPage, CancelAfterAFailedSaveShowsTheWeekWithTheReason) {
    hire({QStringLiteral("wren")});
    home.mkdir(QStringLiteral("Calendar/calendar.json")); // a folder: the write fails even as root
    const auto page = open(CrewCalendarView::Mode::editorFor(std::nullopt));
    page->setTask(QStringLiteral("Check the migrations"));
    page->addFolders({QStringLiteral("/srv/shop")});
    page->save();
    // The failed save has already turned the new draft into an existing job, so cancelling here
    // does not take the job back.
    ASSERT_TRUE(page->editingJob());
    // The editor goes but the problem stays, and the week shows it in place of its usual note.
    // Without that the user would leave without learning that nothing was written.
    page->cancelEditing();
    EXPECT_FALSE(page->editorMode());
    EXPECT_TRUE(page->weekNote().startsWith(QStringLiteral("The calendar could not be saved: ")));
    EXPECT_EQ(page->weekNote(), page->problem());
}

#include "CrewCalendarPageModelTest.moc"

// The editor's form keeps to its side of the summary card in every repeat, on a window that is not wide: the
// folders' Remove, the add row, the member chips and the time's boxes all lie inside the form, with a size.
TEST_F(CrewCalendarPage, TheFormStaysBesideTheSummaryCardInEveryRepeat) {
    // Two members, so that the chips have to share the width of the form.
    hire({QStringLiteral("wren"), QStringLiteral("quill")});
    CrewJob stored = job(QStringLiteral("wren"), CrewJob::Repeats::daily, at(calendar, 2025, 3, 5, 9, 0));
    stored.folder = home.mkdir(QStringLiteral("code/shop"));
    monitor->saveJob(stored);
    // The week first, as the section opens it; the editor comes after the page is made.
    const auto page = open();
    QmlTestEngine qml;
    auto *view =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewCalendarPage.qml")),
                                              {{QStringLiteral("model"), QVariant::fromValue<QObject *>(page.get())}}));
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(qml.render(view, {760, 700}).isNull());
    // Turns an item's own rectangle into scene coordinates, as items with different parents can be
    // compared in no other way.
    const auto sceneRect = [](const QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // Returns each visible item with this name, as chips and folder rows can occur more than once.
    // A control that the current repeat does not use gives an empty list.
    const auto shownParts = [&](const char *name) {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible()) {
                return;
            }
            if (item->objectName() == QLatin1String(name)) {
                found << item;
            }
            for (QQuickItem *child : item->childItems()) {
                walk(child);
            }
        };
        walk(view);
        return found;
    };
    // Writes a rectangle for the failure messages, such as 10,20 50x24.
    const auto text = [](const QRectF &rect) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .toStdString();
    };
    // Both widths are narrower than the 980 used elsewhere, where a form too wide for its side
    // would go unnoticed.
    for (const QSize size : {QSize(760, 700), QSize(700, 700)}) {
        for (const int repeats : {0, 1, 2, 3, 4}) {
            page->editJob();
            page->setRepeats(repeats);
            ASSERT_FALSE(qml.render(view, size).isNull());
            const QList<QQuickItem *> summaries = shownParts("crewCalendarSummary");
            const QList<QQuickItem *> forms = shownParts("crewCalendarForm");
            ASSERT_EQ(summaries.size(), 1) << repeats;
            ASSERT_EQ(forms.size(), 1) << repeats;
            const QRectF summary = sceneRect(summaries.first());
            const QRectF form = sceneRect(forms.first());
            // Touching is allowed, overlapping is not.
            EXPECT_LE(form.right(), summary.left()) << repeats << " " << text(form) << " " << text(summary);
            for (const char *name :
                 {"crewCalendarRemoveFolder", "crewCalendarAddFolder", "crewCalendarChip", "crewCalendarHour",
                  "crewCalendarMinute", "crewCalendarWeekday", "crewCalendarDayOfMonth", "crewCalendarDay"}) {
                // Nothing is checked for a control that is not on show in this repeat. The counts
                // further down make sure that the ones expected in each repeat are there.
                for (QQuickItem *item : shownParts(name)) {
                    const QRectF rect = sceneRect(item);
                    EXPECT_GT(rect.width(), 0) << name << " " << repeats;
                    EXPECT_GT(rect.height(), 0) << name << " " << repeats;
                    EXPECT_FALSE(rect.intersects(summary)) << name << " " << repeats << " " << text(rect);
                    // Half a pixel is allowed, since the layout may place edges between whole
                    // pixels.
                    EXPECT_LE(rect.right(), form.right() + 0.5) << name << " " << repeats << " at " << size.width()
                                                                << ": " << text(rect) << " in " << text(form);
                }
            }
            EXPECT_EQ(shownParts("crewCalendarChip").size(), 2) << repeats;
            EXPECT_EQ(shownParts("crewCalendarMinute").size(), 1) << repeats;
            // The time is one line: the minute never wraps away from its hour.
            if (!shownParts("crewCalendarHour").isEmpty() && !shownParts("crewCalendarMinute").isEmpty()) {
                const QRectF hour = sceneRect(shownParts("crewCalendarHour").first());
                const QRectF minute = sceneRect(shownParts("crewCalendarMinute").first());
                // The same top edge means the same line; a minute box that had wrapped would sit
                // lower.
                EXPECT_DOUBLE_EQ(minute.y(), hour.y())
                    << repeats << " at " << size.width() << ": " << text(hour) << " and " << text(minute);
                EXPECT_GT(minute.x(), hour.x()) << repeats << " at " << size.width();
            }
            // The stored job has a single folder, so there is one Remove button, whatever the
            // repeat.
            EXPECT_EQ(shownParts("crewCalendarRemoveFolder").size(), 1) << repeats;
            page->cancelEditing();
        }
    }
}
