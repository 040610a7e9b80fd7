// The Leaderboard page's texts and cases: the race tile's content, loader, gaps and summary, the ranks tile's list,
// details and summary, and the podium's place, for each state of the boards.
#include "dashboard/LeaderboardView.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using RaceLoad = DashboardService::RaceLoad;
using Period = LeaderboardView::Period;

namespace {

// Percentile is a fraction here, 0.97 and not 97. Left at their defaults, `users` and `percentile`
// both read as zero, which the detail text treats as an unknown total.
DashboardRank rank(QString metric, qint64 place, qint64 users = 0, double percentile = 0) {
    DashboardRank r;
    r.metric = std::move(metric);
    r.rank = place;
    r.totalUsers = users;
    r.percentile = percentile;
    return r;
}

// The user id stays empty, so the texts tested here can rely on the place, name, value and `you`
// mark alone.
DashboardRace::Row row(qint64 place, QString name, double value, bool you = false) {
    return {place, std::move(name), value, you, {}};
}

// Fills just the two rank lists. The rest of the boards keeps its defaults, so a test that needs a
// race passes its load separately.
DashboardState readyWith(std::vector<DashboardRank> today, std::vector<DashboardRank> week = {}) {
    DashboardBoards boards;
    boards.todayRanks = std::move(today);
    boards.weekRanks = std::move(week);
    return DashboardState::ready(boards);
}

} // namespace

TEST(LeaderboardPageTexts, SwitchOptions) {
    const auto metrics = LeaderboardView::metricOptions();
    ASSERT_EQ(metrics.size(), 4u);
    EXPECT_EQ(metrics[0], (LeaderboardView::Option{QStringLiteral("lines_net"), QStringLiteral("Lines")}));
    EXPECT_EQ(metrics[1], (LeaderboardView::Option{QStringLiteral("prs"), QStringLiteral("PRs")}));
    EXPECT_EQ(metrics[2], (LeaderboardView::Option{QStringLiteral("commits"), QStringLiteral("Commits")}));
    // This page calls active_seconds "Time", while the launcher's row calls the same metric
    // "Active"; the two label lists are separate.
    EXPECT_EQ(metrics[3], (LeaderboardView::Option{QStringLiteral("active_seconds"), QStringLiteral("Time")}));
    const auto periods = LeaderboardView::periodOptions();
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[1].label, QStringLiteral("7 days"));
    EXPECT_EQ(LeaderboardView::periodFrom(QStringLiteral("week")), std::optional<Period>(Period::week));
    // An unknown word gives no period and not a default one, which leaves the caller to decide
    // what to do with it.
    EXPECT_EQ(LeaderboardView::periodFrom(QStringLiteral("x")), std::nullopt);
}

TEST(LeaderboardPageRace, ContentByLoad) {
    using C = LeaderboardView::RaceContent;
    DashboardRace withRows;
    withRows.rows = {row(1, QStringLiteral("Ann"), 3)};
    // No load at all means the boards themselves are not available, and the tile shows their quiet
    // note. That differs from a finished load without rows, which is `empty`.
    EXPECT_EQ(LeaderboardView::raceContent(std::nullopt), C::boardsQuiet);
    EXPECT_EQ(LeaderboardView::raceContent(RaceLoad::loading()), C::loading);
    EXPECT_EQ(LeaderboardView::raceContent(RaceLoad::failed()), C::failed);
    EXPECT_EQ(LeaderboardView::raceContent(RaceLoad::ready({})), C::empty);
    EXPECT_EQ(LeaderboardView::raceContent(RaceLoad::ready(withRows)), C::rows);
    EXPECT_EQ(LeaderboardView::raceLoaderLabel(QStringLiteral("prs")), QStringLiteral("Reading prs board"));
    // The loader uses the switch's label in lower case and not the metric's key, so active_seconds
    // reads as "time".
    EXPECT_EQ(LeaderboardView::raceLoaderLabel(QStringLiteral("active_seconds")), QStringLiteral("Reading time board"));
}

TEST(LeaderboardPageRace, GapAboveAJumpInPlacesOnly) {
    const std::vector<DashboardRace::Row> rows = {row(1, "a", 5), row(2, "b", 4), row(3, "c", 3), row(9, "d", 2),
                                                  row(10, "e", 1)};
    // One flag per row. The places run 1, 2, 3, 9, 10, so the fourth row is flagged for the jump
    // from 3 to 9, while 9 to 10 is a plain step. The first row has nothing above it.
    EXPECT_EQ(LeaderboardView::gapsAbove(rows), (std::vector<bool>{false, false, false, true, false}));
}

TEST(LeaderboardPageRace, SummaryOnlyForRowsAndLoadingWhileLoading) {
    DashboardRace race;
    race.rows = {row(1, QStringLiteral("Ann"), 40), row(2, QStringLiteral("me"), 1, true)};
    const auto summary = LeaderboardView::raceSummary(RaceLoad::ready(race), QStringLiteral("lines_net"));
    ASSERT_TRUE(summary);
    // The user's row is read as "you" whatever its name, and the unit follows the count: 40 lines,
    // but 1 line. The ending after the rows is left open by startsWith.
    EXPECT_TRUE(summary->startsWith(QStringLiteral("Lines board. 1, Ann, 40 lines; 2, you, 1 line. ")));
    EXPECT_EQ(LeaderboardView::raceSummary(RaceLoad::ready({}), QStringLiteral("lines_net")), std::nullopt);
    // With no race to sum up, the tile falls back on the dashboard's state: loading is spoken,
    // signed out is not.
    EXPECT_EQ(LeaderboardView::tileSummary(std::nullopt, DashboardState::loading()),
              std::optional<QString>(QStringLiteral("loading")));
    EXPECT_EQ(LeaderboardView::tileSummary(std::nullopt, DashboardState::signedOut()), std::nullopt);
}

TEST(LeaderboardPageRanks, TodayInMetricOrderWithoutPlaceZeroAtMostSix) {
    // Given out of order on purpose: the list comes back with lines_net before streak. A place of
    // 0 means no rank, so prs is dropped.
    const DashboardState state = readyWith({rank("streak", 4), rank("prs", 0), rank("lines_net", 12)});
    const auto list = LeaderboardView::rankList(state, Period::today);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].metric, QStringLiteral("lines_net"));
    EXPECT_EQ(list[1].metric, QStringLiteral("streak"));

    std::vector<DashboardRank> many;
    // Seven ranks with two unknown metrics, x1 and x2, at the front. Six survive, and lines_net
    // still leads although it was added sixth, so sorting has to come before the cut.
    for (const char *m : {"x1", "x2", "streak", "prs", "commits", "lines_net", "active_seconds"}) {
        many.push_back(rank(QString::fromLatin1(m), 2, 10, 0.5));
    }
    const auto summary = LeaderboardView::ranksSummary(readyWith(many), Period::today);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->count(QStringLiteral(" number ")), 6);
    EXPECT_TRUE(summary->startsWith(QStringLiteral("Today. Lines Shipped number 2, of 10; ")));
}

TEST(LeaderboardPageRanks, Details) {
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 3, 120, 0.97), Period::today), QStringLiteral("of 120"));
    // The week shows the percentile even though the total of 120 is known. Today falls back on it
    // when the total is 0, as in the next line.
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 3, 120, 0.97), Period::week), QStringLiteral("top 3%"));
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 3, 0, 0.97), Period::today), QStringLiteral("top 3%"));
    // The share is 100 minus the percentile, so 1 would give "top 0%"; it is held at 1 or more.
    // For 0.975 the remaining 2.5 goes up to 3. In floating point 1 - 0.97 is a hair over 0.03, so
    // a bare ceiling would turn 3 into 4.
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 1, 0, 1), Period::week), QStringLiteral("top 1%"));
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 1, 0, 0.995), Period::week), QStringLiteral("top 1%"));
    EXPECT_EQ(LeaderboardView::rankDetail(rank("prs", 1, 0, 0.975), Period::week), QStringLiteral("top 3%"));
}

TEST(LeaderboardPageRanks, ContentAndQuietTexts) {
    using C = LeaderboardView::RanksContent;
    EXPECT_EQ(LeaderboardView::ranksContent(DashboardState::signedOut(), Period::today), C::boardsQuiet);
    EXPECT_EQ(LeaderboardView::ranksSummary(DashboardState::signedOut(), Period::today), std::nullopt);
    EXPECT_EQ(LeaderboardView::ranksContent(readyWith({}), Period::week), C::quiet);
    EXPECT_EQ(LeaderboardView::ranksQuietText(Period::week),
              QStringLiteral("Ranks for the week come in after a day on the boards."));
    EXPECT_EQ(LeaderboardView::ranksQuietText(Period::today), QStringLiteral("Today’s ranks aren’t in yet."));
    // Just the week is filled, so these lines also show that the period picks the list. The 50
    // users do not appear: 0.9 reads as "top 10%".
    const DashboardState week = readyWith({}, {rank("prs", 5, 50, 0.9)});
    EXPECT_EQ(LeaderboardView::ranksContent(week, Period::week), C::rows);
    EXPECT_EQ(LeaderboardView::ranksSummary(week, Period::week),
              std::optional<QString>(QStringLiteral("Last seven days. PRs Merged number 5, top 10%")));
}

TEST(LeaderboardPageScene, PodiumFollowsTheHeadlineRank) {
    EXPECT_EQ(LeaderboardView::podiumRank(DashboardState::signedOut()), std::nullopt);
    EXPECT_EQ(LeaderboardView::podiumRank(readyWith({})), std::nullopt);
    // prs comes first in the list at place 7, yet the podium shows 3, the place in lines_net, so
    // the order of arrival does not decide.
    EXPECT_EQ(LeaderboardView::podiumRank(readyWith({rank("prs", 7, 9, 0.2), rank("lines_net", 3, 9, 0.5)})),
              std::optional<qint64>(3));
}
