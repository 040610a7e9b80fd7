/*
 * Drives the crew section's view model and the sidebar's page list from C++, checking the views
 * they choose by URL. The fixture replaces the team's scan and crew reading with functions that
 * count their calls and return one shared list, and its job runner ends each run at once as done.
 * A test usually calls makeTeam, fills the list, scans, then moves the model by a place or an
 * action and reads back the page, its model and its texts. Time comes from a manual clock, so ages
 * and due times are exact.
 */
#include "CrewViewModel.h"
#include "CrewFileViewModel.h"
#include "CrewSidebarPagesModel.h"

#include "RunTask.h"
#include "TempHome.h"
#include "community/CommunitySubmitModel.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/hiring/HireView.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewPlace.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

#include <atomic>
#include <memory>

using tarnwick::Calendar;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewFileKind;
using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewKeeper;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::CrewRun;
using tarnwick::CrewSidebarPagesModel;
using tarnwick::CrewViewModel;
using tarnwick::ShellPlace;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Noon UTC on a fixed day. Jobs added at a later hour of that day lie ahead of the clock.
const QDateTime kStart = QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());

QCoro::Task<CrewJobRunner::Outcome> finishAtOnce(CrewJob) {
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::done;
    co_return outcome;
}

// The answer of a search that finds no command line tool, which the digest has to report as a
// problem.
QCoro::Task<std::optional<QString>> noClaude() {
    co_return std::nullopt;
}

// A listed member with a persona, whose name "Wren" is the one the file page shows. The charter's
// path is not expected to exist.
TeamMember wren() {
    TeamMember m;
    m.name = QStringLiteral("wren");
    m.charterURL = QStringLiteral("/nowhere/wren.md");
    TeamMember::Persona persona;
    persona.name = QStringLiteral("Wren");
    persona.face = QStringLiteral("wren");
    m.persona = persona;
    return m;
}

// The members' order matters: the model holds plain pointers to the team and the calendar monitor,
// so it is declared last and destroyed first. The clock and the temporary home come before the
// objects built on them.
class CrewViewModelTest : public ::testing::Test {
protected:
    TempHome home;
    ManualClock clock{kStart};
    Calendar calendar = *Calendar::make(QStringLiteral("UTC"), QStringLiteral("en_GB"));
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support"))};
    std::unique_ptr<TeamMonitor> team;
    std::unique_ptr<CrewCalendarMonitor> jobs = std::make_unique<CrewCalendarMonitor>(
        CrewCalendarStore(home.mkdir(QStringLiteral("Calendar"))), calendar, clock, &finishAtOnce);
    // The counters are atomic because a scan can run off the test's thread, and shared so that the
    // functions handed to the monitor keep them alive.
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    // What the next scan will list. Assign it before calling scan() and not while one is running,
    // since the list itself has no lock.
    std::shared_ptr<QList<TeamMember>> crew = std::make_shared<QList<TeamMember>>();
    std::shared_ptr<std::atomic<int>> readings = std::make_shared<std::atomic<int>>(0);
    CrewViewModel model;

    // Builds the monitor with or without a keeper and connects the model. Tests call it first,
    // because the model has no team or calendar until then.
    void makeTeam(bool withKeeper) {
        team = std::make_unique<TeamMonitor>(home.mkdir(QStringLiteral(".claude")),
                                             withKeeper ? std::optional(CrewKeeper(installer)) : std::nullopt, clock);
        team->setScan([count = scans, listed = crew](const QDateTime &now, const TeamScanner::Progress &) {
            ++*count;
            return TeamSnapshot{now, *listed};
        });
        // Readings of the crew are counted apart from scans, so a test can tell which of the two
        // an action caused.
        team->setCrew([count = readings, listed = crew] {
            ++*count;
            return *listed;
        });
        model.home = home.path();
        model.setTeam(team.get());
        model.setCalendar(jobs.get());
    }
    // Runs the refresh to its end, so the snapshot is in place when this returns.
    void scan() { runTask(team->refresh(0)); }
    // Saves a job for the given hour on the clock's own day and returns it, so a test can compare
    // its id and first time. Hour 14 is two hours ahead of the noon start.
    CrewJob addJob(int hour) {
        CrewJob job;
        job.id = QUuid::createUuid();
        job.agent = QStringLiteral("wren");
        job.task = QStringLiteral("Check the migrations");
        job.folder = QStringLiteral("/home/me/code/shop");
        job.first = *calendar.date(2026, 12, 16, hour, 0);
        jobs->saveJob(job);
        return job;
    }
};

} // namespace

TEST(CrewSidebarPages, FourFixedRowsSelectedOnlyOnTheirPage) {
    QStringList titles;
    for (const auto &[page, title] : CrewSidebarPagesModel::pages()) {
        titles << title;
    }
    EXPECT_EQ(titles, (QStringList{"Today", "Hire", "Calendar", "Digest"}));

    CrewSidebarPagesModel pages;
    pages.setPlace(CrewPlace::of(CrewPage::overview()));
    EXPECT_TRUE(pages.rows().at(0).toMap().value(QStringLiteral("selected")).toBool());
    // A member's file is none of the four fixed pages, so no row may stay selected.
    pages.setPlace(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::ledger)));
    for (const QVariant &row : pages.rows()) {
        EXPECT_FALSE(row.toMap().value(QStringLiteral("selected")).toBool());
    }
    pages.choose(0);
    EXPECT_EQ(pages.place(), CrewPlace::of(CrewPage::overview()));
    // The rows run from 0 to 3, so 4 is the first index past the end and must leave the place
    // unchanged.
    pages.choose(4); // no such row
    EXPECT_EQ(pages.place(), CrewPlace::of(CrewPage::overview()));
}

TEST_F(CrewViewModelTest, BeforeTheFirstScanTheOverviewWaits) {
    makeTeam(true);
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.statusTop(), QStringLiteral("Checking on the crew."));
    EXPECT_TRUE(model.portraits().isEmpty());
    EXPECT_TRUE(model.actions().isEmpty());
    EXPECT_EQ(model.planKind(), QStringLiteral("loading"));
    *crew = {};
    scan();
    EXPECT_EQ(model.statusTop(), QStringLiteral("No crew yet."));
    ASSERT_EQ(model.actions().size(), 1);
    EXPECT_EQ(model.planKind(), QStringLiteral("empty"));
    // The spy starts after the scan, so the one signal it counts belongs to the card. Opening the
    // card both changes the model's own page and tells the shell where to go.
    QSignalSpy moves(&model, &CrewViewModel::go);
    model.openEmptyCard();
    EXPECT_EQ(model.page(), CrewPage::hire());
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0][0].value<ShellPlace>(), CrewPlace::of(CrewPage::hire()));
}

TEST_F(CrewViewModelTest, APlanRowPicksItsRunForOneVisitOnly) {
    makeTeam(true);
    *crew = {wren()};
    scan();
    model.shown();
    const CrewJob job = addJob(14);
    ASSERT_EQ(model.planKind(), QStringLiteral("cards"));
    // The job is due at 14:00 and the clock stands at 12:00, so its card is the next one. One job
    // still gives three cards, the rest being fillers.
    EXPECT_EQ(model.planCards().at(0).toMap().value(QStringLiteral("word")).toString(), QStringLiteral("NEXT"));
    EXPECT_EQ(model.planCards().size(), 3);
    EXPECT_TRUE(model.planCards().at(1).toMap().value(QStringLiteral("filler")).toBool());

    // The index is that of the card. The run is picked by job and due time together, since a job
    // id alone would not say which run is meant.
    model.openRun(0);
    EXPECT_EQ(model.page(), CrewPage::calendar());
    ASSERT_TRUE(model.calendarStart());
    EXPECT_FALSE(model.calendarStart()->opening.editor);
    ASSERT_TRUE(model.calendarStart()->opening.pick);
    EXPECT_EQ(model.calendarStart()->opening.pick->job, job.id);
    EXPECT_EQ(model.calendarStart()->opening.pick->due, job.first);
    // The pick has been handed to the calendar's start, so nothing is left waiting to be opened.
    EXPECT_FALSE(model.opening());

    model.goToOverview();
    model.setPlace(CrewPlace::of(CrewPage::calendar())); // from the sidebar
    // Coming back by the sidebar gives a default start: the earlier pick must not open again.
    EXPECT_EQ(model.calendarStart(), tarnwick::CrewSection::CalendarStart{});

    model.goToOverview();
    model.openNewJob();
    EXPECT_TRUE(model.calendarStart()->opening.editor);
}

TEST_F(CrewViewModelTest, TheDigestOpensOnSuccessAndStaysOnFailure) {
    makeTeam(true);
    *crew = {wren()};
    scan();
    ASSERT_EQ(model.actions().size(), 2);
    EXPECT_EQ(model.actions().at(1).toMap().value(QStringLiteral("title")).toString(),
              QStringLiteral("Ask for a digest"));

    // A failed digest leaves the overview in place and gives a reason there.
    model.findCLI = &noClaude;
    runTask(model.digest());
    EXPECT_EQ(model.page(), CrewPage::overview());
    EXPECT_FALSE(model.digestProblem().isEmpty());

    // An executable script, hence mode 0755, that prints a short digest, so the success path runs
    // a real process with a known result.
    const QString claude =
        home.write(QStringLiteral("bin/claude"), "#!/bin/sh\nprintf '# Crew digest\\n## Decisions\\n'\n", 0755);
    // The captured path lives in the closure and not in the coroutine's frame, so the closure has
    // to stay in findCLI while the task runs.
    model.findCLI = [claude]() -> QCoro::Task<std::optional<QString>> { co_return claude; };
    runTask(model.digest(), 120s);
    // The success also clears the problem left by the failed attempt above.
    EXPECT_TRUE(model.digestProblem().isEmpty());
    EXPECT_EQ(model.page(), CrewPage::digest());
}

TEST_F(CrewViewModelTest, WithoutAKeeperThereIsNoDigestButton) {
    makeTeam(false);
    *crew = {wren()};
    scan();
    // The same crew with a keeper has two actions; without one, the digest is missing and the new
    // job remains.
    ASSERT_EQ(model.actions().size(), 1);
    EXPECT_EQ(model.actions().at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("New job"));
}

TEST_F(CrewViewModelTest, PagesRescanOnlyPastTheAgeAndTheRunPageNever) {
    makeTeam(true);
    *crew = {wren()};
    scan();
    model.shown();
    // A refresh still under way would blur the counts taken next.
    ASSERT_TRUE(waitUntil([&] { return !team->isRefreshing(); }));
    const int before = model.appearanceRefreshes();
    model.setPlace(CrewPlace::of(CrewPage::run(QUuid::createUuid(), kStart)));
    // Opening a run's page does not count as an appearance that refreshes, yet it does set up the
    // calendar with that run picked.
    EXPECT_EQ(model.appearanceRefreshes(), before);
    EXPECT_EQ(model.calendarStart()->opening.editor, false);
    EXPECT_TRUE(model.calendarStart()->opening.pick);

    model.setPlace(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::ledger)));
    // The file page asks for a refresh, but that alone does not mean a scan: the request is
    // counted while the number of scans stays put.
    EXPECT_EQ(model.appearanceRefreshes(), before + 1);
    const int scanned = *scans;
    QCoreApplication::processEvents();
    EXPECT_EQ(*scans, scanned); // the snapshot is younger than 60 s

    // One second past the 60 second limit, so the next page must cause exactly one more scan.
    clock.advance(61s);
    model.setPlace(CrewPlace::of(CrewPage::digest()));
    ASSERT_TRUE(waitUntil([&] { return *scans == scanned + 1 && !team->isRefreshing(); }));
}

TEST_F(CrewViewModelTest, TheUpdatePageWaitsUntilTheScanListsTheMember) {
    makeTeam(true);
    // The member is not in any snapshot yet, so the page has no view to load. The scan then
    // supplies the member and the waiting page fills in without another move.
    model.setPlace(CrewPlace::of(CrewPage::update(QStringLiteral("wren"))));
    EXPECT_TRUE(model.waitsForCrew());
    EXPECT_TRUE(model.pageUrl().isEmpty());
    *crew = {wren()};
    scan();
    EXPECT_FALSE(model.waitsForCrew());
    EXPECT_EQ(model.pageUrl().toString(), QStringLiteral("qrc:/Tarnwick/Community/CommunityUpdateView.qml"));
    ASSERT_NE(model.pageModel(), nullptr);
}

TEST_F(CrewViewModelTest, TheHirePageOpensTheHireViewAndItsCloseGoesBackToToday) {
    makeTeam(true);
    model.setPlace(CrewPlace::of(CrewPage::hire()));
    EXPECT_EQ(model.pageUrl().toString(), QStringLiteral("qrc:/Tarnwick/Hiring/HirePage.qml"));
    auto *hire = qobject_cast<tarnwick::HireView *>(model.pageModel());
    ASSERT_NE(hire, nullptr);
    // The hire view closes itself, and the model has to follow by returning to the overview.
    hire->closePage();
    EXPECT_EQ(model.pageKind(), QStringLiteral("overview"));
}

TEST_F(CrewViewModelTest, TheSubmitPageOfAPathLikeNameOpensUnreadable) {
    makeTeam(true);
    model.setPlace(CrewPlace::of(CrewPage::submit(QStringLiteral("bram"))));
    // The path is built from the model's home and the name, although no such member has been
    // scanned.
    EXPECT_EQ(model.submitCharter(), home.path() + QStringLiteral("/.claude/agents/bram.md"));
    ASSERT_NE(model.pageModel(), nullptr);
    model.setPlace(CrewPlace::of(CrewPage::submit(QStringLiteral(".."))));
    // A name that could step out of the agents folder gives no path at all. The page still gets a
    // model, which reports itself unreadable.
    EXPECT_EQ(model.submitCharter(), QString());
    const auto *submit = qobject_cast<tarnwick::CommunitySubmitModel *>(model.pageModel());
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->readable());
}

TEST_F(CrewViewModelTest, DoneWithoutAKeeperReturnsAndRefreshes) {
    makeTeam(false);
    model.setPlace(CrewPlace::of(CrewPage::changes(QStringLiteral("code-reviewer"))));
    ASSERT_TRUE(model.changes());
    // With no persona known, the name is made from the id: "code-reviewer" becomes "Code
    // reviewer".
    EXPECT_EQ(model.changes()->name, QStringLiteral("Code reviewer"));
    EXPECT_TRUE(model.changes()->changes.isEmpty());
    // Taken before done(), so that the wait below sees only readings that came after it.
    const int before = *readings;
    model.done();
    EXPECT_EQ(model.page(), CrewPage::overview());
    ASSERT_TRUE(waitUntil([&] { return *readings > before; }));
}

TEST_F(CrewViewModelTest, ARecheckStartsARunInThatFolder) {
    makeTeam(true);
    *crew = {wren()};
    scan();
    model.setPlace(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::ledger)));
    model.recheck(QStringLiteral("/home/me/code/shop"));
    ASSERT_EQ(jobs->direct().size(), 1u);
    // The request names just the last part of the folder, "shop" for /home/me/code/shop, while the
    // job keeps the full path.
    EXPECT_EQ(jobs->direct().front().task,
              QStringLiteral("Look again at what you raised in shop that I marked [kept], and mark what is fixed."));
    EXPECT_EQ(jobs->direct().front().folder, QStringLiteral("/home/me/code/shop"));
    EXPECT_EQ(jobs->direct().front().agent, QStringLiteral("wren"));
    // Opens another file of the member already shown, so only the kind changes, from ledger to
    // charter.
    model.openFile(QStringLiteral("charter"));
    EXPECT_EQ(model.page(), CrewPage::file(QStringLiteral("wren"), CrewFileKind::charter));
    // Lets the started run end before the fixture takes the monitor down.
    ASSERT_TRUE(waitUntil([&] { return !jobs->queueBusy(); }));
}

TEST_F(CrewViewModelTest, TheFilePageIsTheMemberFileViewAndItsTabsMoveThePage) {
    makeTeam(true);
    *crew = {wren()};
    scan();
    model.setPlace(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::charter)));
    EXPECT_EQ(model.pageUrl().toString(), QStringLiteral("qrc:/Tarnwick/CrewSection/CrewFileView.qml"));
    auto *file = qobject_cast<tarnwick::CrewFileViewModel *>(model.pageModel());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), QStringLiteral("Wren"));
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "");
    file->done();
    EXPECT_EQ(model.page(), CrewPage::overview());
    // The overview has no page URL of its own, so leaving the file page empties it.
    EXPECT_TRUE(model.pageUrl().isEmpty());
}
