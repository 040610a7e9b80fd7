// The Dashboard page's texts and cases: the tiles' spoken summaries and notes, today's figures, the best-day rows
// and which content each tile shows for each state of the boards.
#include "dashboard/DashboardView.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Passing std::nullopt gives boards that have loaded but hold no personal part. That is a
// different state from loading() or signedOut(), and the tiles answer it differently, so the cases
// below need both.
DashboardState readyWith(std::optional<DashboardPersonal> personal) {
    DashboardBoards boards;
    boards.personal = personal;
    return DashboardState::ready(boards);
}

// The two streak counts come first because the streak cases need nothing else. The bests after
// them default to 0, which the best-day rows treat as having no best at all.
DashboardPersonal bests(qint64 current, qint64 longest, double lines = 0, double prs = 0, double active = 0) {
    DashboardPersonal personal;
    personal.currentStreak = current;
    personal.longestStreak = longest;
    personal.bestLines = lines;
    personal.bestPRs = prs;
    personal.bestActiveSeconds = active;
    return personal;
}

// The arguments are positional and mostly plain numbers, so check the order before adding a call:
// tokens, cost, active seconds, PRs, sessions, commits. Net lines come last with a default because
// a single case here sets them.
DashboardToday figuresOf(qint64 tokens, double cost, double active, qint64 prs, qint64 sessions, qint64 commits,
                         qint64 lines = 0) {
    DashboardToday today;
    today.tokens = tokens;
    today.costUsd = cost;
    today.activeSeconds = active;
    today.prs = prs;
    today.sessions = sessions;
    today.commits = commits;
    today.linesNet = lines;
    return today;
}

} // namespace

TEST(DashboardPageTexts, CostHasCentsBelowAHundredDollarsOnly) {
    // The cents go at exactly 100, not above it. From there on the amount is rounded to whole
    // dollars, so 1234.56 reads $1235, and no thousands separator is put in.
    EXPECT_EQ(DashboardView::costText(99.5), QStringLiteral("$99.50"));
    EXPECT_EQ(DashboardView::costText(100), QStringLiteral("$100"));
    EXPECT_EQ(DashboardView::costText(1234.56), QStringLiteral("$1235"));
    EXPECT_EQ(DashboardView::costText(0), QStringLiteral("$0.00"));
}

TEST(DashboardPageTexts, TodaysFiguresInOrderWithTheirWords) {
    // 7'500 seconds is 2 × 3600 + 5 × 60, hence "2h 5m" below. The zero sessions and commits add
    // no figure of their own: the list stays at four.
    const std::vector<DashboardView::Figure> figures =
        DashboardView::figures(figuresOf(12'000, 1234.56, 7'500, 1, 0, 0));
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[0], (DashboardView::Figure{QStringLiteral("12K"), QStringLiteral("tokens")}));
    EXPECT_EQ(figures[1], (DashboardView::Figure{QStringLiteral("$1235"), QStringLiteral("cost")}));
    EXPECT_EQ(figures[2], (DashboardView::Figure{QStringLiteral("2h 5m"), QStringLiteral("active")}));
    EXPECT_EQ(figures[3], (DashboardView::Figure{QStringLiteral("1"), QStringLiteral("PR merged")}));
    // Zero takes the plural just as two does. Index 3 is the PR figure, so this loop relies on the
    // order checked above.
    for (const qint64 prs : {0, 2}) {
        EXPECT_EQ(DashboardView::figures(figuresOf(0, 0, 0, prs, 0, 0))[3].label, QStringLiteral("PRs merged"));
    }
    EXPECT_EQ(DashboardView::countWord(1, QStringLiteral("session"), QStringLiteral("sessions")), "session");
    EXPECT_EQ(DashboardView::countWord(0, QStringLiteral("commit"), QStringLiteral("commits")), "commits");
}

TEST(DashboardPageTexts, TodaySpokenJoinsTheFiguresAndTheCostPerThousandWhenThereIsOne) {
    // The cost per thousand is 99.5 / 1.234 = 80.63, taken from the exact token count and not from
    // the rounded "1K". Spoken durations put a space before the unit, "1 h 2 m", where the tile's
    // figure is written "1h 2m".
    EXPECT_EQ(DashboardView::todaySpoken(figuresOf(1'234, 99.5, 3'720, 1, 1, 2)),
              QStringLiteral("1K tokens, $99.50 cost, 1 h 2 m active, 1 PR merged, 1 session, 2 commits, "
                             "$80.63 per 1K tokens"));
    // With no tokens there is nothing to divide the cost by, so the last clause is dropped instead
    // of being read as zero. The other figures are still read at 0.
    EXPECT_EQ(DashboardView::todaySpoken(figuresOf(0, 0, 0, 0, 0, 0)),
              QStringLiteral("0 tokens, $0.00 cost, 0 m active, 0 PRs merged, 0 sessions, 0 commits"));
}

TEST(DashboardPageTexts, StreakSpokenNeedsLoadedBests) {
    // A record has to be passed, not just reached: from 3 days with a record of 9 it takes 9 - 3 +
    // 1 = 7 more days.
    EXPECT_EQ(DashboardView::streakSpoken(readyWith(bests(3, 9))),
              QStringLiteral("3 days, record 9. 7 more days to beat your record."));
    // One day against a record of one gets the first-day wording instead of a countdown.
    EXPECT_EQ(DashboardView::streakSpoken(readyWith(bests(1, 1))),
              QStringLiteral("1 day, record 1. Day one. Come back tomorrow."));
    EXPECT_EQ(DashboardView::streakSpoken(readyWith(std::nullopt)), std::nullopt);
    EXPECT_EQ(DashboardView::streakSpoken(DashboardState::loading()), std::nullopt);
}

TEST(DashboardPageTexts, BestRowsKeepOnlyTheFiguresWithABest) {
    // Today has lines, a PR and active time, so a row missing below is missing for want of a best
    // and not for want of a figure today.
    const DashboardToday today = figuresOf(0, 0, 3'720, 1, 0, 0, 10);
    const std::vector<DashboardView::BestDayRow> onlyPRs = DashboardView::bestRows(readyWith(bests(0, 0, 0, 3)), today);
    ASSERT_EQ(onlyPRs.size(), 1u);
    EXPECT_EQ(onlyPRs[0], (DashboardView::BestDayRow{QStringLiteral("PRs"), 1, 3, QStringLiteral("prs")}));

    // With all three bests set the order is Lines, PRs, Active time. Today's 10 lines are past the
    // best of 4, and the row still gives both numbers as they are.
    const std::vector<DashboardView::BestDayRow> all =
        DashboardView::bestRows(readyWith(bests(0, 0, 4, 3, 7'500)), today);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].label, QStringLiteral("Lines"));
    EXPECT_EQ(all[2].label, QStringLiteral("Active time"));
    // The seconds are turned into durations here: 3'720 reads 1h 2m and 7'500 reads 2h 5m. The
    // rows themselves carry raw numbers.
    EXPECT_EQ(DashboardView::bestSpoken(all), QStringLiteral("Lines 10 of 4, PRs 1 of 3, Active time 1h 2m of 2h 5m"));

    // Without today's figures today counts as 0; without loaded bests there are no rows.
    const std::vector<DashboardView::BestDayRow> noToday =
        DashboardView::bestRows(readyWith(bests(0, 0, 4)), std::nullopt);
    ASSERT_EQ(noToday.size(), 1u);
    EXPECT_EQ(noToday[0].today, 0);
    EXPECT_TRUE(DashboardView::bestRows(readyWith(std::nullopt), today).empty());
    EXPECT_TRUE(DashboardView::bestRows(DashboardState::signedOut(), today).empty());
    // No rows gives no text, not an empty one, which lets the tile's spoken name end at its title
    // without a colon.
    EXPECT_EQ(DashboardView::bestSpoken({}), std::nullopt);
}

TEST(DashboardPageTexts, BestRowShareAndBeaten) {
    // The share is today / best held to at most 1, while beaten compares the raw numbers. They
    // have to be checked apart: 4 of 4 and 10 of 4 both fill the bar, but just the second is
    // beaten.
    struct Case {
        double today;
        double best;
        double share;
        bool beaten;
    };
    const Case cases[] = {
        {10, 4, 1, true},   // past the best: full and beaten
        {0, 4, 0, false},   // nothing yet
        {2, 4, 0.5, false}, // half way
        {4, 4, 1, false},   // level is not beaten
        {5, 0, 0, true},    // no best: no share
    };
    for (const Case &c : cases) {
        const DashboardView::BestRowView row =
            DashboardView::bestRowView({QStringLiteral("Lines"), c.today, c.best, QStringLiteral("lines_net")});
        EXPECT_DOUBLE_EQ(row.share, c.share) << c.today << " of " << c.best;
        EXPECT_EQ(row.beaten, c.beaten) << c.today << " of " << c.best;
    }
    // The row's last field picks the wording: under active_seconds the 7'500 is shown as a
    // duration instead of a plain count.
    EXPECT_EQ(
        DashboardView::bestRowView({QStringLiteral("Active time"), 7'500, 60, QStringLiteral("active_seconds")}).today,
        QStringLiteral("2h 5m"));
}

TEST(DashboardPageTiles, TodaysTileWaitsThenGivesUp) {
    // The second argument says whether the first check-in is still awaited. It matters here
    // because there are no figures yet.
    const DashboardView::Tile waiting = DashboardView::todayTile(std::nullopt, true);
    EXPECT_EQ(waiting.spokenName(), QStringLiteral("Today\u2019s numbers: loading"));
    EXPECT_EQ(waiting.path, QStringLiteral("/dashboard"));
    EXPECT_EQ(DashboardView::todayContent(std::nullopt, true), DashboardView::TodayContent::waiting);

    const DashboardView::Tile quiet = DashboardView::todayTile(std::nullopt, false);
    EXPECT_EQ(quiet.spokenName(), QStringLiteral("Today\u2019s numbers"));
    EXPECT_EQ(DashboardView::todayContent(std::nullopt, false), DashboardView::TodayContent::quiet);

    // Figures win over the flag: once there are some, the tile shows them even while the flag
    // still says it is waiting.
    const DashboardToday today = figuresOf(5, 0, 0, 0, 0, 0);
    EXPECT_EQ(DashboardView::todayTile(today, true).summary, DashboardView::todaySpoken(today));
    EXPECT_EQ(DashboardView::todayContent(today, true), DashboardView::TodayContent::figures);
}

TEST(DashboardPageTiles, StreakAndBestTilesByTheBoardsState) {
    // One row drives both tiles, so a state that one tile can show and the other cannot is seen
    // side by side. In "no record yet" the streak tile has content while the best-day tile stays
    // quiet.
    struct Case {
        const char *name;
        DashboardState state;
        std::optional<QString> streakNote;
        QString streakSpoken;
        DashboardView::StreakContent streakContent;
        QString bestSpoken;
        DashboardView::BestContent bestContent;
    };
    using S = DashboardView::StreakContent;
    using B = DashboardView::BestContent;
    const Case cases[] = {
        {"loading", DashboardState::loading(), std::nullopt, "Streak: loading", S::boardsQuiet,
         "Against your best day: loading", B::boardsQuiet},
        {"signed out", DashboardState::signedOut(), std::nullopt, "Streak", S::boardsQuiet, "Against your best day",
         B::boardsQuiet},
        {"out of reach", DashboardState::unavailable(), std::nullopt, "Streak", S::boardsQuiet, "Against your best day",
         B::boardsQuiet},
        {"no personal bests", readyWith(std::nullopt), std::nullopt, "Streak", S::quiet, "Against your best day",
         B::quiet},
        {"no record yet", readyWith(bests(0, 0)), std::nullopt, "Streak: 0 days, record 0. Ship today to start one.",
         S::streak, "Against your best day", B::quiet},
        {"a record", readyWith(bests(1, 12, 0, 3)), QStringLiteral("record 12"),
         "Streak: 1 day, record 12. 12 more days to beat your record.", S::streak, "Against your best day: PRs 2 of 3",
         B::rows},
    };
    // Two PRs merged today is the source of "PRs 2 of 3" in the last case. The other cases have no
    // PR best, so the same figures give them no row.
    const DashboardToday today = figuresOf(0, 0, 0, 2, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DashboardView::Tile streak = DashboardView::streakTile(c.state);
        // The note appears with a record of 12 and is absent at a record of 0, although the spoken
        // name reads "record 0" in that case.
        EXPECT_EQ(streak.note, c.streakNote);
        EXPECT_EQ(streak.spokenName(), c.streakSpoken);
        EXPECT_EQ(streak.path, QStringLiteral("/achievements"));
        EXPECT_EQ(DashboardView::streakContent(c.state), c.streakContent);
        const DashboardView::Tile best = DashboardView::bestTile(c.state, today);
        EXPECT_EQ(best.spokenName(), c.bestSpoken);
        EXPECT_EQ(best.path, QStringLiteral("/achievements"));
        EXPECT_EQ(DashboardView::bestContent(c.state, today), c.bestContent);
    }
}
