// The Code page's crew, Awake and clean-up rows: their facts, looks and tooltips from the services' state, the
// count of today's jobs around midnight on the calendar monitor's own clock, and where their clicks lead.
#include "../../crew/engine/CrewTestCalendars.h"
#include "../../worktrees/FakeWorktreeMonitor.h"

#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeView.h"
#include "awake/LauncherAwakeRow.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/team/LauncherCrewRow.h"
#include "crew/views/CrewPlace.h"
#include "disk/ByteCountText.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPlace.h"
#include "disk/LauncherCleanUpRow.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "ui/kit/GlyphPaths.h"
#include "ui/popover/LauncherServiceRows.h"
#include "ui/popover/MenuPopoverModel.h"
#include "worktrees/WorktreeMonitoring.h"

#include "FeatureRows.h"
#include "RunTask.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <vector>

using namespace tarnwick;
using tarnwick::platform::ManualClock;
using tarnwick::test::at;
using tarnwick::test::calendarIn;
using tarnwick::test::FakeWorktreeMonitor;
using tarnwick::test::TempHome;

namespace {

// A status bar with every feature's row, its preferences in `home`: the rows draw their launcher rows over the
// services they are given.
struct RowsOfABar {
    // The controller keeps a pointer to the preferences, which are declared before it and so are
    // destroyed after it.
    explicit RowsOfABar(TempHome &home)
        : preferences(home.file(QStringLiteral("prefs.json"))) {
        controller.setPreferences(&preferences);
        rows = tarnwick::test::addFeatureRows(controller);
    }
    // The cast gives null when the launcher row has another type, and the tests dereference the
    // result unchecked, as they do for the two rows below.
    LauncherRowModel *crew() const { return qobject_cast<LauncherRowModel *>(rows.crew->launcherRow()); }
    LauncherRowModel *awake() const { return qobject_cast<LauncherRowModel *>(rows.awake->launcherRow()); }
    LauncherRowModel *cleanUp() const { return qobject_cast<LauncherRowModel *>(rows.disk->launcherRow()); }

    platform::Preferences preferences;
    StatusBarController controller;
    tarnwick::test::FeatureRows rows;
};

// Builds an item whose id joins the member and the raw value of the kind, so two kinds for the
// same member can be told apart. The defaults suit tests that look at the kind alone; give
// `member` and `name` where the text or the destination depends on them.
CrewAttention attention(CrewAttention::Kind kind, const QString &member = QStringLiteral("wren"),
                        const QString &name = QStringLiteral("Wren")) {
    CrewAttention item;
    item.kind = kind;
    item.member = member;
    item.displayName = name;
    item.id = member + QLatin1Char(':') + CrewAttention::rawValue(kind);
    return item;
}

// A job runner for the calendar monitor that reports every job as done without awaiting anything,
// so no agent is started by a test.
QCoro::Task<CrewJobRunner::Outcome> finishAtOnce(CrewJob) {
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::done;
    co_return outcome;
}

// Every call makes a fresh id, so two jobs alike in all else stay distinct and a run can name one
// of them. `first` is in seconds since the epoch, the form at() returns.
CrewJob job(CrewJob::Repeats repeats, double first) {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = QStringLiteral("wren");
    made.task = QStringLiteral("Check the migrations");
    made.repeats = repeats;
    made.first = first;
    return made;
}

// Turns the seconds at() returns into the date-time the manual clock wants; the cast drops any
// fraction of a second.
QDateTime utc(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc());
}

} // namespace

// ---- Crew ---------------------------------------------------------------------------------------------------

TEST(LauncherCrewRow, FactLooksAndHelpFollowAttentionThenJobsThenTheCrew) {
    using Kind = CrewAttention::Kind;
    // The inputs are, in order: the attention items, whether there is a snapshot, whether a scan
    // is running, today's jobs and the crew's size.
    struct Case {
        const char *name;
        LauncherCrewRow::Inputs inputs;
        QString fact;
        bool hot;
        bool loading;
        QString help;
    };
    // The fact counts all three items while the help line speaks for the first, so the order of
    // this list decides which tooltip is expected.
    const QList<CrewAttention> three{attention(Kind::guardMissing), attention(Kind::findings, QStringLiteral("otto"), QStringLiteral("Otto")),
                                     attention(Kind::notebookFull)};
    // The rows pin down an order of precedence. Attention comes first and alone makes the row hot;
    // then today's jobs, even during a first scan; then the crew's size. "Looking" is left for a
    // running scan with no snapshot and no jobs, and the invitation to hire for when nothing is
    // known and nothing runs. So {{}, false, true, 2, 0} reads "2 jobs today" and is not loading.
    // A count of 1200 is written without a thousands separator.
    const std::vector<Case> cases = {
        {"first scan running", {{}, false, true, 0, 0}, "Looking", false, true, "Open Agents"},
        {"no scan running", {{}, false, false, 0, 0}, "Hire your first", false, false, "Open Agents"},
        {"a scan running with a snapshot", {{}, true, true, 0, 3}, "3 agents", false, false, "Open Agents"},
        {"a scan running with jobs today", {{}, false, true, 2, 0}, "2 jobs today", false, false, "Open Agents"},
        {"one decision and two jobs",
         {{attention(Kind::decisions, QStringLiteral("chief-of-staff"), QStringLiteral("Aurelia"))}, true, false, 2, 3},
         "1 needs a look", true, false, "Aurelia: decisions waiting in the digest"},
        {"three items", {three, true, true, 5, 4}, "3 need a look", true, false,
         "Wren: the memory rule is gone from the profile"},
        {"one job", {{}, true, false, 1, 2}, "1 job today", false, false, "Open Agents"},
        {"twelve jobs", {{}, true, false, 1200, 2}, "1200 jobs today", false, false, "Open Agents"},
        {"one hired member", {{}, true, false, 0, 2}, "2 agents", false, false, "Open Agents"},
        {"nobody hired", {{}, true, false, 0, 0}, "Hire your first", false, false, "Open Agents"},
    };
    // The case's name goes with every expectation, so a failure tells which row of the table broke
    // while the remaining rows still run.
    for (const Case &c : cases) {
        const LauncherRowValues row = LauncherCrewRow::values(c.inputs);
        EXPECT_EQ(row.fact, c.fact) << c.name;
        EXPECT_EQ(row.hot, c.hot) << c.name;
        EXPECT_EQ(row.loading, c.loading) << c.name;
        EXPECT_EQ(row.help, c.help) << c.name;
        EXPECT_EQ(row.title, QStringLiteral("Agents")) << c.name;
    }
    EXPECT_EQ(LauncherCrewRow::glyph(), Glyph::line(GlyphPaths::agents, GlyphPaths::launcherBox));
}

TEST(LauncherCrewRow, EachAttentionKindHasItsHelpLine) {
    using Kind = CrewAttention::Kind;
    // The name before the colon is the item's display name, not its member id: the id here is
    // "wren" and the line says "Wren". A new kind needs its own row.
    const std::vector<std::pair<Kind, QString>> cases = {
        {Kind::guardMissing, QStringLiteral("Wren: the memory rule is gone from the profile")},
        {Kind::charterEdited, QStringLiteral("Wren: the profile was changed")},
        {Kind::findings, QStringLiteral("Wren: tasks to rule on")},
        {Kind::decisions, QStringLiteral("Wren: decisions waiting in the digest")},
        {Kind::notebookFull, QStringLiteral("Wren: the memory is full")},
    };
    for (const auto &[kind, line] : cases) {
        EXPECT_EQ(LauncherCrewRow::helpLine(attention(kind)), line);
    }
}

TEST(LauncherCrewRow, CrewSizeCountsTheUserOnlyBesideMembers) {
    // No snapshot and a snapshot without members both give 0, which is what lets the row fall back
    // to its invitation to hire.
    EXPECT_EQ(LauncherCrewRow::crewSize(std::nullopt), 0);
    EXPECT_EQ(LauncherCrewRow::crewSize(TeamSnapshot{}), 0);
    TeamSnapshot one;
    one.members.append(TeamMember{});
    // One member and the user make 2, which is why the table above calls a size of 2 "one hired
    // member".
    EXPECT_EQ(LauncherCrewRow::crewSize(one), 2);
}

TEST(LauncherCrewRow, AClickHandsOnTheFirstItemOrNone) {
    EXPECT_FALSE(LauncherCrewRow::clicked({}).has_value());
    const QList<CrewAttention> items{attention(CrewAttention::Kind::charterEdited),
                                     attention(CrewAttention::Kind::decisions)};
    // The first item is also the one the help line describes, so the click leads where the tooltip
    // said. Both have to keep picking the same item.
    EXPECT_EQ(LauncherCrewRow::clicked(items), items.first());
}

TEST(LauncherCrewRow, TodaysJobsCountEveryOccurrenceWhateverBecameOfIt) {
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    CrewCalendarFile file;
    // Two daily jobs starting on 10 March, at 9:00 and 18:00. Asked at noon on the 14th, one
    // occurrence lies behind and one ahead.
    file.jobs = {job(CrewJob::Repeats::daily, at(calendar, 2025, 3, 10, 9, 0)),
                 job(CrewJob::Repeats::daily, at(calendar, 2025, 3, 10, 18, 0))};
    // The morning run has finished; the evening one is still to come.
    CrewRun ran;
    // The job's id and the due time together tie the run to the 14 March morning occurrence. Both
    // must match the job above, or the run would stand for something else and the count of 2 would
    // prove nothing about finished work.
    ran.job = file.jobs[0].id;
    ran.due = at(calendar, 2025, 3, 14, 9, 0);
    ran.state = CrewRun::State::done;
    file.runs = {ran};
    EXPECT_EQ(LauncherCrewRow::jobsToday(file, calendar, at(calendar, 2025, 3, 14, 12, 0)), 2);
    // Removes the evening job, leaving the one whose run is done. The count of 1 shows that a
    // finished occurrence still belongs to today.
    file.jobs.pop_back();
    EXPECT_EQ(LauncherCrewRow::jobsToday(file, calendar, at(calendar, 2025, 3, 14, 12, 0)), 1);
    EXPECT_EQ(LauncherCrewRow::values({{}, true, false, 1, 0}).fact, QStringLiteral("1 job today"));
    // Before the first occurrence there is nothing today.
    EXPECT_EQ(LauncherCrewRow::jobsToday(file, calendar, at(calendar, 2025, 3, 9, 12, 0)), 0);
}

// Sunday's last second and Monday's first: one reading of the monitor's clock picks the week and the day, so
// Monday's job counts from midnight on (separate readings across midnight counted none).
TEST(LauncherCrewRow, AtMidnightTheCountFollowsTheOneReadingOfTheCalendarsClock) {
    TempHome home;
    const Calendar calendar = calendarIn("Europe/London", "en_GB");
    // 16 March 2025 is a Sunday, one second before the week turns. London is still on winter time
    // then, so its local midnight is also midnight in UTC.
    ManualClock clock(utc(at(calendar, 2025, 3, 16, 23, 59, 59)));
    CrewCalendarMonitor monitor(CrewCalendarStore(home.mkdir(QStringLiteral("Calendar"))), calendar, clock,
                                &finishAtOnce);
    // Mondays at 09:00.
    monitor.saveJob(job(CrewJob::Repeats::weekly, at(calendar, 2025, 3, 10, 9, 0)));
    RowsOfABar bar(home);
    // There is no crew monitor, just the calendar one. With no attention and no crew to show, the
    // fact depends on the job count alone: a count of zero reads "Hire your first".
    bar.rows.crew->setLauncherSources(nullptr, &monitor);
    LauncherServiceRows rows;
    rows.setController(&bar.controller);
    EXPECT_EQ(bar.crew()->fact(), QStringLiteral("Hire your first"));

    // Now it is Monday 17 March, 00:00:00. The job is due nine hours later and is counted already,
    // because the count covers the whole day and not just what is past.
    clock.advance(std::chrono::seconds(1));
    // The test asks for the recompute itself after moving the clock, so no real time has to pass.
    rows.recompute();
    EXPECT_EQ(bar.crew()->fact(), QStringLiteral("1 job today"));

    // Tuesday 18 March, 00:00:00. The weekly job comes round again on the 24th, so the count drops
    // back to zero.
    clock.advance(std::chrono::hours(24));
    rows.recompute();
    EXPECT_EQ(bar.crew()->fact(), QStringLiteral("Hire your first"));
}

// ---- Awake --------------------------------------------------------------------------------------------------

TEST(LauncherAwakeRow, OffWhileNothingHoldsTheMacAwakeElseTheHeadline) {
    // Made-up texts, chosen to differ from the row's own "Off" so that the expectations show which
    // source a text came from.
    const AwakeHeadline headline{QStringLiteral("Nothing is keeping it up"), QStringLiteral("Free to sleep"),
                                 QStringLiteral("A line."), QStringLiteral("Sleeps as usual")};
    // With no hold the headline is passed over: the fact is "Off" and not "Free to sleep", and the
    // help is the row's own sentence.
    const LauncherRowValues off = LauncherAwakeRow::values(AwakeHold::none(), headline);
    EXPECT_EQ(off.fact, QStringLiteral("Off"));
    EXPECT_EQ(off.help, QStringLiteral("Awake: your computer sleeps as usual"));
    EXPECT_FALSE(off.hot);
    EXPECT_FALSE(off.loading);
    EXPECT_EQ(off.title, QStringLiteral("Awake"));
    EXPECT_EQ(LauncherAwakeRow::glyph(), Glyph::line(GlyphPaths::moon, GlyphPaths::launcherBox));

    AwakeModel model;
    // A timer without an end date, that is, a hold that lasts until it is switched off.
    model.setHold(AwakeHold::timer(std::nullopt));
    // Here the headline comes from the model through AwakeView, as opposed to the made-up one. The
    // help strings its texts together unchanged, which is why "Until" keeps its capital in
    // mid-sentence.
    const LauncherRowValues timer = LauncherAwakeRow::values(model.hold(), AwakeView::headline(model));
    EXPECT_EQ(timer.fact, QStringLiteral("Until you say"));
    EXPECT_EQ(timer.help, QStringLiteral("Staying awake Until you say. Until you turn it off"));
    EXPECT_FALSE(timer.hot);

    // The made-up headline contradicts this hold on purpose. The fact still repeats it, which
    // shows that the row takes its words from the headline for any hold and does not compose them
    // from the list of apps.
    const LauncherRowValues apps = LauncherAwakeRow::values(AwakeHold::apps({QStringLiteral("Xcode")}), headline);
    EXPECT_EQ(apps.fact, QStringLiteral("Free to sleep"));
    EXPECT_FALSE(apps.hot);
}

TEST(LauncherAwakeRow, TheRowFollowsTheModel) {
    TempHome home;
    // Declared before the bar, so the model outlives the row that watches it.
    AwakeModel model;
    RowsOfABar bar(home);
    EXPECT_FALSE(bar.awake()->shown());
    bar.rows.awake->setModel(&model);
    EXPECT_TRUE(bar.awake()->shown());
    EXPECT_EQ(bar.awake()->fact(), QStringLiteral("Off"));
    // No recompute is asked for: the row has to pick up the new hold from the model by itself.
    model.setHold(AwakeHold::timer(std::nullopt));
    EXPECT_EQ(bar.awake()->fact(), QStringLiteral("Until you say"));
}

// ---- Clean up -----------------------------------------------------------------------------------------------

TEST(LauncherCleanUpRow, FactLooksAndHelpFollowTheScansAndWhatIsSafe) {
    // The tooltip for as long as the figures are incomplete; the cases with a finished measurement
    // replace it with the totals.
    const QString waiting =
        QStringLiteral("See what your coding agents have left on this computer, and clear what is safe");
    const qint64 total = 3'400'000'000;
    const qint64 safe = 1'250'000'000;
    // The expected sizes go through the same formatter as the row, so this test fixes the
    // sentences around them and leaves the number format to the formatter. The zero is spelled out
    // as "0 KB" in the cases.
    const QString totalText = ByteCountText::numeric(total);
    const QString safeText = ByteCountText::numeric(safe);
    struct Case {
        const char *name;
        // In order: whether there are items, whether there is a worktree snapshot, whether sizes
        // are measured, the total bytes, the bytes that can be cleared and the places not checked.
        LauncherCleanUpRow::Inputs inputs;
        QString fact;
        bool hot;
        bool loading;
        QString help;
    };
    const QStringList one{QStringLiteral("Documents")};
    // Three names, to see the list joined with a comma and a closing "and"; the real monitor's
    // test below covers two.
    const QStringList several{QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Downloads")};
    // The facts have an order of precedence. Missing items or a missing snapshot read "Looking",
    // even with totals at hand; then unmeasured sizes read "Measuring"; then anything that can be
    // cleared gives its size and makes the row hot. Unchecked places change the fact to "Check
    // folders" just when there is nothing to clear; otherwise they appear in the help alone. So
    // 1.25 billion bytes with three places unchecked still shows the size.
    const std::vector<Case> cases = {
        {"no items yet", {false, true, true, total, safe, one}, "Looking", false, true, waiting},
        {"no worktree snapshot yet", {true, false, false, total, safe, {}}, "Looking", false, true, waiting},
        {"sizes unmeasured", {true, true, false, total, safe, {}}, "Measuring", false, true, waiting},
        {"all tidy", {true, true, true, total, 0, {}}, "All tidy", false, false,
         "Your agents have left " + totalText + " on this computer. 0 KB of it is safe to clear."},
        {"one place unchecked", {true, true, true, total, 0, one}, "Check folders", false, false,
         "Your agents have left " + totalText +
             " on this computer. 0 KB of it is safe to clear. Documents not checked yet."},
        {"something safe", {true, true, true, total, safe, {}}, safeText + " free", true, false,
         "Your agents have left " + totalText + " on this computer. " + safeText + " of it is safe to clear."},
        {"safe and several unchecked", {true, true, true, total, safe, several}, safeText + " free", true, false,
         "Your agents have left " + totalText + " on this computer. " + safeText +
             " of it is safe to clear. Documents, Desktop and Downloads not checked yet."},
        {"nothing at all", {true, true, true, 0, 0, {}}, "All tidy", false, false,
         "Your agents have left 0 KB on this computer. 0 KB of it is safe to clear."},
    };
    for (const Case &c : cases) {
        const LauncherRowValues row = LauncherCleanUpRow::values(c.inputs);
        EXPECT_EQ(row.fact, c.fact) << c.name;
        EXPECT_EQ(row.hot, c.hot) << c.name;
        EXPECT_EQ(row.loading, c.loading) << c.name;
        EXPECT_EQ(row.help, c.help) << c.name;
        EXPECT_EQ(row.title, QStringLiteral("Clean up")) << c.name;
    }
    EXPECT_EQ(LauncherCleanUpRow::glyph(), Glyph::line(GlyphPaths::cleanUp, GlyphPaths::launcherBox));
}

// The row over a real monitor: looking until the first leftover scan, then the overview's totals and what the
// worktree scan could not check.
TEST(LauncherCleanUpRow, TheRowReadsTheMonitorsScansAndTotals) {
    TempHome home;
    platform::Preferences preferences(home.file(QStringLiteral("prefs.json")));
    // A log without a file behind it.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    ManualClock clock(QDateTime::currentDateTimeUtc());
    FakeWorktreeMonitor worktrees(preferences);
    worktrees.onRefresh = [&worktrees] { emit worktrees.changed(); }; // its refresh keeps the snapshot
    // The folders to scan are made under the temporary home, so the totals do not depend on what
    // the machine running the test holds.
    DiskScanner::Places places;
    places.scratch = home.mkdir(QStringLiteral("scratch"));
    places.npx = home.mkdir(QStringLiteral("npx"));
    home.mkdir(QStringLiteral(".claude/projects"));
    DiskMonitor::Options options;
    options.home = home.path();
    // The options carry bare pointers to the clock and the log; both are declared before the
    // monitor and so outlive it.
    options.clock = &clock;
    options.log = &log;
    options.system.procRoot = home.mkdir(QStringLiteral("proc"));
    options.system.mountRoots = {};
    options.speed.tracker = home.file(QStringLiteral("no-tracker"));
    options.speed.procRoot = home.file(QStringLiteral("proc"));
    options.speed.cpuIntervalMs = 0;
    DiskMonitor monitor(&worktrees, home.file(QStringLiteral(".claude")), places, options);

    RowsOfABar bar(home);
    // Connected before any refresh, so the monitor has no items yet and the row has to start out
    // loading.
    bar.rows.disk->setMonitor(&monitor);
    EXPECT_EQ(bar.cleanUp()->fact(), QStringLiteral("Looking"));
    EXPECT_TRUE(bar.cleanUp()->loading());

    WorktreeSnapshot snapshot;
    WorktreeSnapshot::Repository repository;
    repository.root = home.path();
    Worktree merged;
    merged.path = home.path() + QStringLiteral("/.claude/worktrees/done");
    merged.repository = home.path();
    // Merged is the state that makes the tree's bytes count as clearable: its 5,000 bytes return
    // below both as the fact and within the total.
    merged.state = Worktree::State::merged();
    merged.bytes = 5'000;
    repository.trees.push_back(merged);
    snapshot.repositories.push_back(repository);
    // With something to clear these two do not turn the fact into "Check folders"; they show up at
    // the end of the help.
    snapshot.unchecked = {QStringLiteral("Documents"), QStringLiteral("Desktop")};
    // Must be in place before the refresh, since the fake's own refresh handler supplies no
    // snapshot and just announces a change.
    worktrees.snapshot_ = snapshot;
    // Runs the monitor's coroutine to its end before the row is read. The row is not told to
    // recompute, so what it shows next it took from the monitor.
    tarnwick::test::runTask(monitor.refresh(0));
    // While either of these is missing the row would still say "Looking" or "Measuring", so the
    // test stops here and does not go on to compare texts that cannot match.
    ASSERT_TRUE(monitor.items().has_value());
    ASSERT_TRUE(monitor.isMeasured());
    EXPECT_EQ(bar.cleanUp()->fact(), ByteCountText::numeric(5'000) + QStringLiteral(" free"));
    EXPECT_TRUE(bar.cleanUp()->hot());
    EXPECT_FALSE(bar.cleanUp()->loading());
    // The total is the worktree's 5,000 bytes plus the history's. The history size is read back
    // from the monitor instead of being written out as a number.
    EXPECT_EQ(bar.cleanUp()->help(),
              QStringLiteral("Your agents have left ") + ByteCountText::numeric(5'000 + *monitor.historyBytes()) +
                  QStringLiteral(" on this computer. ") + ByteCountText::numeric(5'000) +
                  QStringLiteral(" of it is safe to clear. Documents and Desktop not checked yet."));
}

// ---- Where the rows sit and where their clicks lead ---------------------------------------------------------

class LauncherRowsPopoverTest : public ::testing::Test {
protected:
    // The bar is given plain pointers to the preferences and the log, and the model one to the
    // bar, so they are created in that order.
    void SetUp() override {
        preferences = std::make_unique<platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        log = std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>());
        bar = std::make_unique<StatusBarController>();
        featureRows = tarnwick::test::addFeatureRows(*bar);
        bar->setPreferences(preferences.get());
        bar->setLog(log.get());
        // Records each place the bar is asked to show, in order, so the tests can read a click's
        // destination without opening a window.
        bar->showShellPlace = [this](const ShellPlace &place) { places.push_back(place); };
        model = std::make_unique<MenuPopoverModel>();
        model->setController(bar.get());
    }
    // The model goes before the bar it points to, and the bar before the preferences and the log.
    // Left to the members' own order, `places` would be destroyed first, being declared last,
    // while the bar still held the callback that writes to it.
    void TearDown() override {
        model.reset();
        bar.reset();
    }

    // The drawn row of the card named `name`.
    LauncherRowModel *launcherRow(const char *name) const {
        // Goes through the popover's model, not through featureRows, so these tests see the row
        // the card would draw. The result is null if the row is of another type, and the callers
        // do not check for that.
        return qobject_cast<LauncherRowModel *>(model->launcherRows()->rowModel(QString::fromLatin1(name)));
    }

    TempHome home;
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    std::unique_ptr<StatusBarController> bar;
    tarnwick::test::FeatureRows featureRows;
    std::unique_ptr<MenuPopoverModel> model;
    std::vector<ShellPlace> places;
};

TEST_F(LauncherRowsPopoverTest, TheCrewRowsClickLeadsByTheItemsKind) {
    using Kind = CrewAttention::Kind;
    // Without an expected `place` the click must stay inside the popover and change its page; with
    // one, the page must stay as it was.
    struct Case {
        std::optional<CrewAttention> item;
        std::optional<ShellPlace> place;
        QString page;
    };
    // Findings and a full notebook turn to the team page, while the other kinds open a place in
    // the shell. The profile changes are opened for the item's own member: the row with "otto"
    // would fail if the destination were fixed to the default "wren".
    const std::vector<Case> cases = {
        {std::nullopt, CrewPlace::of(CrewPage::overview()), QStringLiteral("claude")},
        {attention(Kind::findings), std::nullopt, QStringLiteral("team")},
        {attention(Kind::notebookFull), std::nullopt, QStringLiteral("team")},
        {attention(Kind::decisions), CrewPlace::of(CrewPage::digest()), QStringLiteral("claude")},
        {attention(Kind::guardMissing), CrewPlace::of(CrewPage::changes(QStringLiteral("wren"))),
         QStringLiteral("claude")},
        {attention(Kind::charterEdited, QStringLiteral("otto")),
         CrewPlace::of(CrewPage::changes(QStringLiteral("otto"))), QStringLiteral("claude")},
    };
    for (const Case &c : cases) {
        // The fixture is shared by all rows of the table. A place or the team page left from the
        // row before would otherwise pass for this row's result.
        places.clear();
        bar->setPopoverPage(QStringLiteral("claude"));
        featureRows.crew->openCrew(c.item);
        if (c.place) {
            // Asserted and not just expected, because front() on an empty vector is undefined.
            ASSERT_EQ(places.size(), 1u);
            EXPECT_EQ(places.front().name(), c.place->name());
        } else {
            EXPECT_TRUE(places.empty());
        }
        EXPECT_EQ(bar->popoverPage(), c.page);
    }
}

TEST_F(LauncherRowsPopoverTest, TheAwakeAndCleanUpRowsOpenTheirOverviews) {
    AwakeModel awake;
    // The awake row is hidden until it has a model. The clean-up row gets no monitor here and
    // still opens its overview.
    featureRows.awake->setModel(&awake);
    launcherRow("awakeRow")->open();
    launcherRow("cleanUpRow")->open();
    // The order of the recorded places is the order of the clicks, and the indexing below needs
    // both to be there.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].name(), AwakePlace::of(AwakeView::Page::overview).name());
    EXPECT_EQ(places[1].name(), DiskPlace::of(DiskView::Page::overview()).name());
    // Without a crew the row's click has no item to hand on: the crew overview.
    launcherRow("crewRow")->open();
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[2].name(), CrewPlace::of(CrewPage::overview()).name());
}

TEST_F(LauncherRowsPopoverTest, TheCrewRowFollowsTheTeamTabAndTheAwakeRowTheModel) {
    // The card holds what the features drew, by their order.
    EXPECT_EQ(model->launcherRows()->names(), (QStringList{"leaderboardRow", "crewRow", "awakeRow", "cleanUpRow"}));
    // The crew row shows before there is any crew, as it is also the invitation to hire; the awake
    // row has nothing to say without a model.
    EXPECT_TRUE(launcherRow("crewRow")->shown());
    EXPECT_FALSE(launcherRow("awakeRow")->shown());
    // Setting the preference has to be enough: no recompute is called between the change and the
    // reading, in either direction.
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    EXPECT_FALSE(launcherRow("crewRow")->shown());
    preferences->setValue(QStringLiteral("teamTabEnabled"), true);
    EXPECT_TRUE(launcherRow("crewRow")->shown());

    // Held on the heap so that it can be destroyed in mid-test, while the bar and its rows live
    // on.
    auto awake = std::make_unique<AwakeModel>();
    featureRows.awake->setModel(awake.get());
    EXPECT_TRUE(launcherRow("awakeRow")->shown());
    // The model goes away without setModel being called again. The row has to notice this itself
    // and hide, or it would be reading a dead object.
    awake.reset();
    EXPECT_FALSE(launcherRow("awakeRow")->shown());
    // The clean-up row is always there; with no monitor it is still looking.
    EXPECT_EQ(launcherRow("cleanUpRow")->fact(), QStringLiteral("Looking"));
    EXPECT_TRUE(launcherRow("cleanUpRow")->loading());
}
