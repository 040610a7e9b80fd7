// The split-flap race board's rules: rows, height and name cells, what each slot's flaps show, the kudos control,
// the spoken label and actions, the cells of a flap text, the flip of a cell on a driven clock, and the swipe steps.
#include "dashboard/DepartureBoard.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace std::chrono_literals;
namespace DB = tarnwick::DepartureBoard;

namespace {

// The arguments are not in the order of the fields: you comes before userId in the struct, but
// here the id comes first because more rows set it. Leaving the id out makes a row that cannot be
// reacted to.
DashboardRace::Row row(qint64 rank, QString name, double value, QString userId = {}, bool you = false) {
    return {rank, std::move(name), value, you, std::move(userId)};
}

// Values fall by one from 100, so row n has 101 - n and the rows are already in rank order. Names
// and ids both carry the rank, which lets a test tell from any text which row it came from.
DashboardRace raceOf(int rows) {
    DashboardRace race;
    for (int i = 0; i < rows; ++i) {
        race.rows.push_back(row(i + 1, QStringLiteral("P%1").arg(i + 1), 100 - i, QStringLiteral("u%1").arg(i + 1)));
    }
    return race;
}

// A message left out is std::nullopt, which is not the same as an empty text: a message that is
// present takes over the board.
DB::Input input(QString metric, std::optional<DashboardRace> race, std::optional<QString> message = {}) {
    DB::Input in;
    in.metric = std::move(metric);
    in.race = std::move(race);
    in.message = std::move(message);
    return in;
}

} // namespace

TEST(DepartureBoardRows, MessageOrEmptyBoardGivesThreeRowsAndTenRowsShowSeven) {
    // The heights fit 21 for each row plus a fixed 15: 2 rows give 57, 3 give 78 and 7 give 162.
    // The message case has five rows of race data, so it also shows that a message wins over the
    // data.
    struct Case {
        const char *what;
        DB::Input in;
        int rows;
        double height;
    };
    const Case cases[] = {
        {"message", input(QStringLiteral("lines_net"), raceOf(5), QStringLiteral("NOBODY YET")), 3, 78},
        {"no race", input(QStringLiteral("lines_net"), std::nullopt), 3, 78},
        {"no rows", input(QStringLiteral("lines_net"), DashboardRace{}), 3, 78},
        {"two rows", input(QStringLiteral("lines_net"), raceOf(2)), 2, 57},
        {"ten rows", input(QStringLiteral("lines_net"), raceOf(10)), 7, 162},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DB::rowCount(c.in), c.rows);
        EXPECT_EQ(DB::contentHeight(DB::rowCount(c.in)), c.height);
        EXPECT_EQ(static_cast<int>(DB::rows(c.in).size()), c.rows);
    }
}

TEST(DepartureBoardRows, MessageSitsDimInTheMiddleRowAndIsReadCapitalised) {
    // Three rows are drawn for a message, so the middle one is index 1. A dataRow of -1 marks a
    // row with no race entry behind it, and the rows around it hold a single space, not an empty
    // text.
    const DB::Input in = input(QStringLiteral("lines_net"), raceOf(4), QStringLiteral("NOBODY YET"));
    const auto rows = DB::rows(in);
    EXPECT_EQ(rows[1].name, QStringLiteral("NOBODY YET"));
    EXPECT_TRUE(rows[1].dimName);
    EXPECT_EQ(rows[1].dataRow, -1);
    EXPECT_EQ(rows[0].name, QStringLiteral(" "));
    EXPECT_FALSE(rows[0].dimName);
    EXPECT_EQ(rows[2].rank, QStringLiteral(" "));
    EXPECT_EQ(DB::spokenLabel(in), QStringLiteral("Lines today. Nobody Yet"));
    EXPECT_TRUE(DB::actions(in, true).empty());
}

TEST(DepartureBoardRows, NameCellsFollowTheWidth) {
    // Six cells is the floor, given even for a width of 0. Above it the count grows with the
    // width, 7 at 230 and 10 at 260, and passing true at 260 takes away four of them.
    EXPECT_EQ(DB::nameCells(220, false), 6);
    EXPECT_EQ(DB::nameCells(260, false), 10);
    EXPECT_EQ(DB::nameCells(260, true), 6);
    EXPECT_EQ(DB::nameCells(0, false), 6);
    EXPECT_EQ(DB::nameCells(230, false), 7);
    EXPECT_EQ(DB::nameWidth(10), 119);
}

TEST(DepartureBoardRows, ColumnTitles) {
    // lines_net and active_seconds have titles of their own, which could not be had by
    // upper-casing the key. A key such as tests_run falls back to its own words, with the
    // underscore turned into a space.
    EXPECT_EQ(DB::columnTitle(QStringLiteral("lines_net")), QStringLiteral("LINES"));
    EXPECT_EQ(DB::columnTitle(QStringLiteral("prs")), QStringLiteral("PRS"));
    EXPECT_EQ(DB::columnTitle(QStringLiteral("active_seconds")), QStringLiteral("TIME"));
    EXPECT_EQ(DB::columnTitle(QStringLiteral("commits")), QStringLiteral("COMMITS"));
    EXPECT_EQ(DB::columnTitle(QStringLiteral("tests_run")), QStringLiteral("TESTS RUN"));
}

TEST(DepartureBoardRows, DataRowsShowRankFoldedNameValueAndMove) {
    // The names carry accents and the middle row is the user's own, so one race covers folding,
    // the YOU row, and a value that is negative.
    DashboardRace race;
    race.rows = {row(1, QStringLiteral("Zoë"), 123456, QStringLiteral("z")),
                 row(2, QStringLiteral("me"), 1234, QStringLiteral("me"), true),
                 row(3, QStringLiteral("Ångström"), -12, QStringLiteral("a"))};
    DB::Input in = input(QStringLiteral("lines_net"), race);
    // Moves are looked up by the name as it stands in the race, not by its folded form. A move of
    // 0 counts as no move: the arrow cell holds a space and the spoken label leaves it out.
    in.moves = {{QStringLiteral("Zoë"), 2}, {QStringLiteral("Ångström"), -1}, {QStringLiteral("me"), 0}};
    const auto rows = DB::rows(in);
    EXPECT_EQ(rows[0].rank, QStringLiteral("1"));
    EXPECT_EQ(rows[0].name, QStringLiteral("ZOE"));
    EXPECT_EQ(rows[0].value, QStringLiteral("123K"));
    EXPECT_EQ(rows[0].arrow, QStringLiteral("▲"));
    EXPECT_EQ(rows[0].arrowTone, DB::Arrow::up);
    EXPECT_EQ(rows[1].name, QStringLiteral("YOU"));
    EXPECT_EQ(rows[1].tone, DB::Tone::you);
    EXPECT_EQ(rows[1].arrow, QStringLiteral(" "));
    EXPECT_EQ(rows[1].value, QStringLiteral("1,234"));
    EXPECT_EQ(rows[2].name, QStringLiteral("ANGSTROM"));
    EXPECT_EQ(rows[2].arrowTone, DB::Arrow::down);
    EXPECT_EQ(rows[2].value, QStringLiteral("-12"));
    // The label keeps the accents that the flaps drop, and says "you" for the own row whatever its
    // name. Values use the same short form as the board.
    EXPECT_EQ(DB::spokenLabel(in), QStringLiteral("Lines today. 1, Zoë, 123K lines, up 2. 2, you, 1,234 lines. "
                                                  "3, Ångström, -12 lines, down 1"));
}

TEST(DepartureBoardRows, FoldedNamesAndValues) {
    EXPECT_EQ(DB::foldedName(QStringLiteral("Zoë")), QStringLiteral("ZOE"));
    // Folding can make a name longer, as ß becomes SS, so cells have to be counted on the folded
    // text. Apostrophes and spaces are kept.
    EXPECT_EQ(DB::foldedName(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(DB::foldedName(QStringLiteral("Renée O'Brien")), QStringLiteral("RENEE O'BRIEN"));
    EXPECT_EQ(DB::valueText(2 * 3600 + 5 * 60, QStringLiteral("active_seconds")), QStringLiteral("2h 5m"));
    EXPECT_EQ(DB::valueText(45 * 60, QStringLiteral("active_seconds")), QStringLiteral("45m"));
    EXPECT_EQ(DB::valueText(123456, QStringLiteral("lines_net")), QStringLiteral("123K"));
}

TEST(DepartureBoardRows, EveryRowIsReadAndDelaysRipple) {
    // The board draws seven of these ten rows, but the label goes on to the last, whose value is
    // 100 - 9 = 91.
    const DB::Input in = input(QStringLiteral("prs"), raceOf(10));
    EXPECT_TRUE(DB::spokenLabel(in).endsWith(QStringLiteral("10, P10, 91 PRs")));
    EXPECT_EQ(DB::spokenLabel(input(QStringLiteral("prs"), DashboardRace{})), QStringLiteral("PRs today"));
    // Within a row the delays grow from rank to arrow, by 0.04, 0.04 and 0.02 seconds here, so the
    // columns flip from left to right. Each further cell adds 0.012: 0.1 + 3 × 0.012 = 0.136.
    const DB::Delays d = DB::delays(2);
    EXPECT_DOUBLE_EQ(d.rank, 0.09);
    EXPECT_DOUBLE_EQ(d.name, 0.13);
    EXPECT_DOUBLE_EQ(d.value, 0.17);
    EXPECT_DOUBLE_EQ(d.arrow, 0.19);
    EXPECT_DOUBLE_EQ(DB::cellDelay(0.1, 3), 0.136);
}

TEST(DepartureBoardKudos, TotalsEmojiTiesAndOwnKudos) {
    // One row of each kind: another user with an id, the user's own row, and one without an id.
    // Just the first can be reacted to.
    DashboardRace race;
    race.rows = {row(1, QStringLiteral("Ann Lee"), 10, QStringLiteral("a")),
                 row(2, QStringLiteral("me"), 5, QStringLiteral("me"), true), row(3, QStringLiteral("Bo"), 1)};
    DB::Input in = input(QStringLiteral("lines_net"), race);
    BoardReactions reactions;
    reactions.counts[QStringLiteral("a")] = {{QStringLiteral("🚀"), 2}, {QStringLiteral("🔥"), 2}};
    in.reactions = reactions;

    DB::Kudos first = DB::kudos(in, 0);
    EXPECT_EQ(first.emoji, std::optional<QString>(QStringLiteral("🔥"))); // sorts before 🚀
    EXPECT_EQ(first.total, 4);
    EXPECT_FALSE(first.given);
    EXPECT_TRUE(first.reactable);
    EXPECT_EQ(first.label(), QStringLiteral("emoji"));
    EXPECT_EQ(first.toolTip, QStringLiteral("React to Ann Lee"));

    // The user's own choice takes the place of the tie's winner, although both emoji still have
    // two reactions.
    in.reactions->mine[QStringLiteral("a")] = QStringLiteral("🚀");
    first = DB::kudos(in, 0);
    EXPECT_EQ(first.emoji, std::optional<QString>(QStringLiteral("🚀")));
    EXPECT_TRUE(first.given);
    EXPECT_FALSE(first.open);
    // reacting holds a user id, and open is true for the row whose id matches it.
    in.reacting = QStringLiteral("a");
    EXPECT_TRUE(DB::kudos(in, 0).open);

    const DB::Kudos you = DB::kudos(in, 1);
    EXPECT_FALSE(you.reactable);
    EXPECT_EQ(you.label(), QStringLiteral("none"));
    EXPECT_TRUE(you.toolTip.isEmpty());
    const DB::Kudos noId = DB::kudos(in, 2);
    EXPECT_FALSE(noId.reactable);
    // A row index past the end gives an empty result instead of reading outside the three rows, so
    // callers may ask for a row that has since gone.
    EXPECT_EQ(DB::kudos(in, 5).userId, QString());

    // The action carries the row's index, 0 here, beside its text. Passing false for the second
    // argument withdraws the actions even though the row is still reactable.
    const auto actions = DB::actions(in, true);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (DB::Action{QStringLiteral("React to Ann Lee"), 0}));
    EXPECT_TRUE(DB::actions(in, false).empty());
    EXPECT_TRUE(DB::spokenLabel(in).contains(QStringLiteral("1, Ann Lee, 10 lines, reactions 2 🔥, 2 🚀")));
}

TEST(DepartureBoardKudos, ReactableRowWithoutKudosShowsThePlus) {
    DB::Input in = input(QStringLiteral("lines_net"), raceOf(1));
    // Reactions that are present but empty offer the plus; std::nullopt means there are none to
    // work with, and the control is then not offered at all.
    in.reactions = BoardReactions{};
    EXPECT_EQ(DB::kudos(in, 0).label(), QStringLiteral("plus"));
    in.reactions = std::nullopt;
    EXPECT_FALSE(DB::kudos(in, 0).reactable);
}

TEST(FlapText, CharactersArePaddedAndCutByGrapheme) {
    // The last argument aligns to the right, so the padding goes in front. Text that is too long
    // loses its end under either alignment: "1234567" in six cells keeps 1 to 6.
    EXPECT_EQ(DB::flapCharacters(QStringLiteral("12"), 3, true), (QStringList{" ", "1", "2"}));
    EXPECT_EQ(DB::flapCharacters(QStringLiteral("AB"), 4, false), (QStringList{"A", "B", " ", " "}));
    EXPECT_EQ(DB::flapCharacters(QStringLiteral("1234567"), 6, true), (QStringList{"1", "2", "3", "4", "5", "6"}));
    // A letter with its combining accent and a thumb with its skin tone each take one cell,
    // although both are several code units. Cutting by QChar would split them.
    EXPECT_EQ(DB::flapCharacters(QStringLiteral("e\u0301👍🏽x"), 2, false),
              (QStringList{QStringLiteral("e\u0301"), QStringLiteral("👍🏽")}));
    EXPECT_TRUE(DB::flapCharacters(QStringLiteral("x"), 0, false).isEmpty());
}

TEST(FlapFlip, StartsAtRestAndFlipsAfterItsDelay) {
    // Time is passed in as an argument, so no real clock runs. The change comes at 0 ms with a 0.1
    // s delay: waiting until 100 ms, folding at 145, opening with the new character at 190, and at
    // rest by 340.
    FlapFlip flip(QStringLiteral("A"));
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::rest);
    EXPECT_EQ(flip.nextAt(), std::nullopt);
    flip.change(QStringLiteral("B"), 0.1, 0ms, false);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::waiting);
    EXPECT_EQ(flip.nextAt(), std::optional<FlapFlip::Time>(100ms));
    flip.advance(99ms);
    EXPECT_EQ(flip.shown(), QStringLiteral("A"));
    EXPECT_EQ(flip.open(), 1);
    // 45 ms into the fold the flap is partly closed. The old character has to stay until the fold
    // is done, since the swap is meant to happen while the flap is a sliver.
    flip.advance(145ms);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::folding);
    EXPECT_LT(flip.open(), 1);
    EXPECT_GT(flip.open(), FlapFlip::sliver);
    flip.advance(190ms);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::opening);
    EXPECT_EQ(flip.shown(), QStringLiteral("B"));
    flip.advance(340ms);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::rest);
    EXPECT_EQ(flip.open(), 1);
    EXPECT_EQ(flip.nextAt(), std::nullopt); // nothing left to run once settled
}

TEST(FlapFlip, ChangeUndoneBeforeItsDelayLeavesTheCellStill) {
    FlapFlip flip(QStringLiteral("A"));
    // The second change arrives at 50 ms, before the fold would begin at 100 ms. The target then
    // equals what is shown, so the pending flip is dropped and no later advance can start it.
    flip.change(QStringLiteral("B"), 0.1, 0ms, false);
    flip.change(QStringLiteral("A"), 0.1, 50ms, false);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::rest);
    flip.advance(1s);
    EXPECT_EQ(flip.shown(), QStringLiteral("A"));
    EXPECT_EQ(flip.open(), 1);
}

TEST(FlapFlip, ChangeBackAfterTheFoldBeganFlipsBackStraight) {
    FlapFlip flip(QStringLiteral("A"));
    // With no delay the fold starts at once. The change back at 40 ms waits a further 50 ms, to 90
    // ms, and only then carries on, which is why the cell reports waiting while already folded.
    flip.change(QStringLiteral("B"), 0, 0ms, false);
    flip.change(QStringLiteral("A"), 0.05, 40ms, false); // mid-fold
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::waiting);
    EXPECT_EQ(flip.open(), FlapFlip::sliver); // a folded flap stays folded
    flip.advance(90ms);
    EXPECT_EQ(flip.shown(), QStringLiteral("A")); // never shows B
    flip.advance(180ms);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::opening);
    EXPECT_EQ(flip.shown(), QStringLiteral("A"));
    flip.advance(1s);
    EXPECT_EQ(flip.phase(), FlapFlip::Phase::rest);
}

TEST(FlapFlip, NewestChangeTakesOverAndReduceMotionSwapsAtOnce) {
    FlapFlip flip(QStringLiteral("A"));
    flip.change(QStringLiteral("B"), 0, 0ms, false);
    // Changes are not queued: C replaces B as the target, and the cell settles on C without a
    // second flip for B.
    flip.change(QStringLiteral("C"), 0, 10ms, false);
    flip.advance(1s);
    EXPECT_EQ(flip.shown(), QStringLiteral("C"));

    FlapFlip still(QStringLiteral("A"));
    // With reduced motion the 0.2 s delay is ignored as well: the new character stands there
    // without a single advance().
    still.change(QStringLiteral("B"), 0.2, 0ms, true);
    EXPECT_EQ(still.phase(), FlapFlip::Phase::rest);
    EXPECT_EQ(still.shown(), QStringLiteral("B"));
    EXPECT_EQ(still.open(), 1);
}

TEST(SwipeRules, TrackpadGestureStepsOnceAndVerticalPassesThrough) {
    // handle() returns whether the event was used for the swipe. False lets it through, so that
    // vertical scrolling over the board still reaches the view around it.
    SwipeRules swipe;
    std::vector<int> steps;
    swipe.onStep = [&](int by) { steps.push_back(by); };
    using P = SwipeRules::Phase;
    // Sideways travel adds up over the gesture: four events make -40 and give one step, and the -5
    // after it gives no second one. Moving left steps forward, +1.
    EXPECT_TRUE(swipe.handle({-10, 1, P::began}, 0ms));
    EXPECT_TRUE(swipe.handle({-10, 1, P::changed}, 10ms));
    EXPECT_TRUE(swipe.handle({-10, 0, P::changed}, 20ms));
    EXPECT_TRUE(swipe.handle({-10, 0, P::changed}, 30ms)); // −40 in all
    EXPECT_TRUE(swipe.handle({-5, 0, P::changed}, 40ms));
    EXPECT_TRUE(swipe.handle({0, 0, P::ended}, 50ms));
    EXPECT_EQ(steps, std::vector<int>{+1});
    // The end of the gesture clears both the distance and the stepped mark; otherwise the next
    // gesture would start part way or be unable to step.
    EXPECT_EQ(swipe.travelled(), 0);
    EXPECT_FALSE(swipe.stepped());

    steps.clear();
    EXPECT_FALSE(swipe.handle({2, 10, P::began}, 60ms));
    EXPECT_FALSE(swipe.handle({3, 10, P::changed}, 70ms));
    EXPECT_FALSE(swipe.handle({0, 10, P::ended}, 80ms));
    EXPECT_TRUE(steps.empty());

    // Momentum after the fingers lift never steps. A sideways one is still swallowed, so the
    // coasting does not scroll something else, while a vertical one passes.
    EXPECT_TRUE(swipe.handle({8, 2, P::momentum}, 90ms));
    EXPECT_FALSE(swipe.handle({1, 8, P::momentum}, 95ms));
    EXPECT_TRUE(steps.empty());

    // 30 + 10 = 40 to the right steps once the other way, -1, and shows that the momentum before
    // it left nothing behind.
    EXPECT_TRUE(swipe.handle({30, 0, P::began}, 100ms));
    EXPECT_TRUE(swipe.handle({10, 0, P::changed}, 110ms));
    EXPECT_EQ(steps, std::vector<int>{-1});
}

TEST(SwipeRules, WheelStepsAtMostOncePerQuietTime) {
    SwipeRules swipe;
    std::vector<int> steps;
    swipe.onStep = [&](int by) { steps.push_back(by); };
    // Without a phase the event counts as a wheel. The first one steps at 1 s, the one 300 ms
    // later is swallowed, and the one at 401 ms steps again: the swallowed event did not start the
    // quiet time anew.
    EXPECT_TRUE(swipe.handle({-3, 0}, 1s));
    EXPECT_TRUE(swipe.handle({-3, 0}, 1s + 300ms));
    EXPECT_EQ(steps, std::vector<int>{+1});
    EXPECT_TRUE(swipe.handle({3, 0}, 1s + 401ms));
    EXPECT_EQ(steps, (std::vector<int>{+1, -1}));
    EXPECT_FALSE(swipe.handle({0, -5}, 3s)); // vertical passes through
    EXPECT_TRUE(swipe.handle({2, 1}, 3s));   // sideways but small: swallowed, no step
    EXPECT_EQ(steps.size(), 2u);
    swipe.reset(); // the quiet time lasts across stop and start
    // The small movement at 3 s took no step and so began no quiet time; this one steps 100 ms
    // after it. The next, another 100 ms on, falls inside the new quiet time, leaving three steps
    // in all.
    EXPECT_TRUE(swipe.handle({-3, 0}, 3s + 100ms));
    EXPECT_TRUE(swipe.handle({-3, 0}, 3s + 200ms));
    EXPECT_EQ(steps.size(), 3u);
}
