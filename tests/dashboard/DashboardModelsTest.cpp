// The board records' own rules: metric names and order, the headline rank and the local kudos toggle.
#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardDecode.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using tarnwick::BoardReactions;
using tarnwick::DashboardBoards;
using tarnwick::DashboardRace;
using tarnwick::DashboardRank;
using namespace tarnwick;

namespace {

// The value is fixed at 0 and the board size at 10, so two ranks made here differ only in metric,
// place and percentile, the three things the sorting and best-rank tests vary.
DashboardRank rank(const char *metric, qint64 place = 1, double percentile = 0) {
    return DashboardRank{QString::fromUtf8(metric), 0, place, 10, percentile};
}

DashboardRace::Row row(qint64 place, const char *name, double value, bool isYou = false) {
    return DashboardRace::Row{place, QString::fromUtf8(name), value, isYou, QString()};
}

using Counts = QMap<QString, QMap<QString, qint64>>;
using Mine = QMap<QString, QString>;

} // namespace

// Known metrics have fixed names, and some a shorter title: active_seconds is Active Time in full
// and Time in short. Other ids are titled by a rule: underscores become spaces and each word gets
// one leading capital, so fOCUS_hours reads Focus Hours; the noun is the same words in lower case.
TEST(DashboardMetrics, TitlesShortTitlesAndNounsOfKnownAndOtherMetrics) {
    struct Case {
        const char *metric;
        const char *title;
        const char *shortTitle;
        const char *noun;
    };
    const Case cases[] = {
        {"lines_net", "Lines Shipped", "Lines", "lines"},
        {"prs", "PRs Merged", "PRs", "PRs"},
        {"commits", "Commits", "Commits", "commits"},
        {"cost_efficiency", "Cost Efficiency", "Cost Efficiency", "cost efficiency"},
        {"active_seconds", "Active Time", "Time", "active time"},
        {"streak", "Streak", "Streak", "streak"},
        {"tool_calls", "Tool Calls", "Tool Calls", "tool calls"},
        // Compared case-sensitively: another metric, titled by the rule.
        {"Lines_Net", "Lines Net", "Lines Net", "lines net"},
        {"fOCUS_hours", "Focus Hours", "Focus Hours", "focus hours"},
    };
    for (const Case &c : cases) {
        const QString metric = QString::fromUtf8(c.metric);
        EXPECT_EQ(DashboardRank::title(metric), QString::fromUtf8(c.title)) << c.metric;
        EXPECT_EQ(DashboardDecode::shortTitle(metric), QString::fromUtf8(c.shortTitle)) << c.metric;
        EXPECT_EQ(DashboardDecode::metricNoun(metric), QString::fromUtf8(c.noun)) << c.metric;
    }
    EXPECT_EQ(DashboardDecode::metricOrder(),
              (QStringList{"lines_net", "prs", "commits", "cost_efficiency", "active_seconds", "streak"}));
}

TEST(DashboardMetrics, AStableSortPutsOtherMetricsLastInTheirOrder) {
    std::vector<DashboardRank> ranks{rank("streak"), rank("tool_calls"), rank("lines_net"), rank("focus_hours"),
                                     rank("prs")};
    // The comparison puts neither of two metrics outside metricOrder() first, so only a stable
    // sort is sure to leave tool_calls ahead of focus_hours, as they were given.
    std::stable_sort(ranks.begin(), ranks.end(), DashboardDecode::sortsBefore);
    QStringList order;
    for (const DashboardRank &r : ranks) {
        order.append(r.metric);
    }
    EXPECT_EQ(order, (QStringList{"lines_net", "prs", "streak", "tool_calls", "focus_hours"}));
    EXPECT_FALSE(DashboardDecode::sortsBefore(rank("tool_calls"), rank("focus_hours")));
    // An element must not sort before itself: the standard sorts need a strict weak ordering, and
    // their behaviour is undefined without it.
    EXPECT_FALSE(DashboardDecode::sortsBefore(rank("prs"), rank("prs")));
}

TEST(DashboardBestRank, TheBestPlaceThenTheLargerPercentileThenTheFirst) {
    DashboardBoards boards;
    // All three tie on place 3. The percentile 0.9 rules out prs, and of the two left commits wins
    // because it is listed first.
    boards.todayRanks = {rank("prs", 3, 0.5), rank("commits", 3, 0.9), rank("streak", 3, 0.9)};
    EXPECT_EQ(boards.bestRank(), rank("commits", 3, 0.9));

    // Taken as plain numbers, -2 and 0 would beat 2, and both carry the highest percentile. With
    // them out, place 2 beats place 4 although its percentile is 0 against 0.1.
    boards.todayRanks = {rank("prs", 0, 1), rank("commits", 4, 0.1), rank("streak", -2, 1), rank("lines_net", 2, 0)};
    EXPECT_EQ(boards.bestRank(), rank("lines_net", 2, 0)) << "places of 0 or below are passed over";
}

TEST(DashboardBestRank, FallsBackToTheRaceWhenItPlacesAndListsTheUser) {
    DashboardBoards boards;
    boards.todayRanks = {rank("prs", 0, 1)};
    // The race carries no board size or percentile, so both are worked out. Only three rows are
    // listed, but the place is 12, so the board counts 12 users and the percentile is 1 - 12 / 12
    // = 0; the value 40 is from the user's row.
    boards.race = DashboardRace{12, {row(1, "Ann", 90), row(2, "Bo", 60), row(12, "You", 40, true)}};
    EXPECT_EQ(boards.bestRank(), (DashboardRank{"lines_net", 40, 12, 12, 0}));

    // More rows than the place: the board is as long as its rows.
    boards.race = DashboardRace{2, {row(1, "Ann", 90), row(2, "You", 60, true), row(3, "Bo", 40), row(4, "Cy", 30)}};
    // Four rows outnumber place 2, so the size is 4 and the percentile 1 - 2 / 4 = 0.5.
    EXPECT_EQ(boards.bestRank(), (DashboardRank{"lines_net", 60, 2, 4, 0.5}));

    // yourRank and a row marked isYou are both needed: the row's own place 1 does not stand in for
    // the missing yourRank.
    boards.race = DashboardRace{std::nullopt, {row(1, "You", 90, true)}};
    EXPECT_EQ(boards.bestRank(), std::nullopt) << "no place on the race";
    boards.race = DashboardRace{5, {row(1, "Ann", 90)}};
    EXPECT_EQ(boards.bestRank(), std::nullopt) << "no row of the user's";
    boards.race.reset();
    EXPECT_EQ(boards.bestRank(), std::nullopt);
}

TEST(BoardReactionsToggling, EachCaseOfTakingAwayAndGiving) {
    const QString a = QStringLiteral("👍");
    const QString b = QStringLiteral("🔥");
    const QString u = QStringLiteral("u1");
    struct Case {
        const char *what;
        BoardReactions before;
        // An empty optional takes the user's reaction away; an emoji gives that one in place of an
        // earlier one.
        std::optional<QString> emoji;
        BoardReactions after;
    };
    const QList<Case> cases{
        {"a first reaction on a row nobody reacted to", {}, a, {Counts{{u, {{a, 1}}}}, Mine{{u, a}}}},
        {"another emoji moves the user's one",
         {Counts{{u, {{a, 3}, {b, 1}}}}, Mine{{u, a}}},
         b,
         {Counts{{u, {{a, 2}, {b, 2}}}}, Mine{{u, b}}}},
        {"taking away the only reaction removes the row", {Counts{{u, {{a, 1}}}}, Mine{{u, a}}}, std::nullopt, {}},
        {"taking away with no reaction of the user's changes nothing",
         {Counts{{u, {{a, 2}}}}, {}},
         std::nullopt,
         {Counts{{u, {{a, 2}}}}, {}}},
        {"the emoji already given is taken and given back",
         {Counts{{u, {{a, 4}}}}, Mine{{u, a}}},
         a,
         {Counts{{u, {{a, 4}}}}, Mine{{u, a}}}},
        {"a count of 1 or less goes, never below 1",
         {Counts{{u, {{a, 0}, {b, 5}}}}, Mine{{u, a}}},
         std::nullopt,
         {Counts{{u, {{b, 5}}}}, {}}},
        {"an own emoji the row's counts lack takes nothing away",
         {Counts{{u, {{b, 1}}}}, Mine{{u, a}}},
         b,
         {Counts{{u, {{b, 2}}}}, Mine{{u, b}}}},
        {"other rows stay as they were",
         {Counts{{QStringLiteral("u2"), {{a, 1}}}}, Mine{{QStringLiteral("u2"), a}}},
         b,
         {Counts{{QStringLiteral("u2"), {{a, 1}}}, {u, {{b, 1}}}}, Mine{{QStringLiteral("u2"), a}, {u, b}}}},
    };
    for (const Case &c : cases) {
        const BoardReactions copy = c.before;
        // One is taken off the user's earlier emoji and one added to the new emoji. Moving from 👍
        // to 🔥 turns 3 and 1 into 2 and 2, and giving 👍 again turns 4 into 3 and back into 4.
        EXPECT_EQ(c.before.toggling(c.emoji, u), c.after) << c.what;
        EXPECT_EQ(c.before, copy) << c.what << ": the receiver stays as it was";
    }
}

TEST(DashboardStateValues, EqualByCaseAndForReadyByBoards) {
    DashboardBoards one;
    one.todayRanks = {rank("prs")};
    EXPECT_EQ(DashboardState::ready(one), DashboardState::ready(one));
    EXPECT_NE(DashboardState::ready(one), DashboardState::ready({}));
    EXPECT_NE(DashboardState::loading(), DashboardState::unavailable());
    EXPECT_EQ(DashboardState(), DashboardState::loading());
    EXPECT_EQ(DashboardState::signedOut().boards(), nullptr);
    // Stops the test on a null pointer, since the next line dereferences it.
    ASSERT_NE(DashboardState::ready(one).boards(), nullptr);
    EXPECT_EQ(*DashboardState::ready(one).boards(), one);
}
