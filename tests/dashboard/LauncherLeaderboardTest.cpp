// The Code page's leaderboard row: its pure rules (board steps, drags, flap messages, standing line, rank moves,
// reaction buttons) and its view model against a dashboard service that reads from a fake service on 127.0.0.1
// with a real keyring on the test's private session bus, driven by a manual clock: the refresh loop's passes, the
// tabs and the reaction strip.
#include "dashboard/DashboardService.h"
#include "dashboard/DepartureBoardModel.h"
#include "dashboard/LauncherLeaderboardModel.h"
#include "dashboard/LauncherLeaderboardRules.h"
#include "platform/Clock.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "SignedInBoards.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
namespace LL = tarnwick::LauncherLeaderboard;

// Q_IMPORT_QML_PLUGIN makes the binary refer to the plugin, because a statically linked QML plugin
// that nothing names is dropped by the linker and its types are never registered. The macro
// declares a function defined elsewhere, so it stays at global scope, outside the namespaces
// below.
Q_IMPORT_QML_PLUGIN(Tarnwick_DashboardPlugin)
using RaceLoad = DashboardService::RaceLoad;

namespace {

// Rows keep the order given, which need not be the order of rank. The name doubles as the user id
// and the value is ten times the rank, so {"A", 5} becomes place 5, "A", 50.0, not the user, id
// "A".
DashboardRace raceOf(std::initializer_list<std::pair<const char *, qint64>> rows) {
    DashboardRace race;
    for (const auto &[name, rank] : rows) {
        race.rows.push_back({rank, QString::fromUtf8(name), 10.0 * rank, false, QString::fromUtf8(name)});
    }
    return race;
}

} // namespace

TEST(LauncherLeaderboardRules, StepsWrapBothWaysAndDragsStepWhenMostlySideways) {
    EXPECT_EQ(LL::tabLabel(QStringLiteral("lines_net")), QStringLiteral("Lines"));
    EXPECT_EQ(LL::tabLabel(QStringLiteral("prs")), QStringLiteral("PRs"));
    EXPECT_EQ(LL::tabLabel(QStringLiteral("active_seconds")), QStringLiteral("Active"));
    // The ends join up: forward from active_seconds is lines_net, and back from lines_net is
    // active_seconds. A step on from commits lands on prs, which is also where the model's step
    // from lines_net lands further down.
    EXPECT_EQ(LL::stepped(QStringLiteral("active_seconds"), +1), QStringLiteral("lines_net"));
    EXPECT_EQ(LL::stepped(QStringLiteral("lines_net"), -1), QStringLiteral("active_seconds"));
    EXPECT_EQ(LL::stepped(QStringLiteral("commits"), +1), QStringLiteral("prs"));
    struct Drag {
        double tx, ty;
        int step;
    };
    // A drag to the left (negative tx) moves forward and one to the right moves back. {-20, 25}
    // goes further down than across, so it counts as scrolling and gives 0, as does a drag that
    // has not moved.
    for (const Drag &d : {Drag{-20, 5, +1}, Drag{20, 0, -1}, Drag{-20, 25, 0}, Drag{0, 0, 0}}) {
        EXPECT_EQ(LL::dragStep(d.tx, d.ty), d.step) << d.tx << "," << d.ty;
    }
}

TEST(LauncherLeaderboardRules, MessagesAndTheStandingLine) {
    const QString m = QStringLiteral("lines_net");
    QMap<QString, RaceLoad> boards;
    const DashboardState ready = DashboardState::ready({});
    // A board with no entry in the map reads the same as one that is loading, so the row has a
    // text before the first load has even begun.
    EXPECT_EQ(LL::message(ready, boards, m), std::optional<QString>(QStringLiteral("READING")));
    boards.insert(m, RaceLoad::loading());
    EXPECT_EQ(LL::message(ready, boards, m), std::optional<QString>(QStringLiteral("READING")));
    boards.insert(m, RaceLoad::failed());
    EXPECT_EQ(LL::message(ready, boards, m), std::optional<QString>(QStringLiteral("NO SIGNAL")));
    // Inserting under the same key replaces the earlier load, so the map holds one board
    // throughout. A finished load without rows is told apart from a failed one, and it has no
    // standing line.
    boards.insert(m, RaceLoad::ready({}));
    EXPECT_EQ(LL::message(ready, boards, m), std::optional<QString>(QStringLiteral("NOBODY YET")));
    EXPECT_EQ(LL::standing(boards, m), std::nullopt);
    boards.insert(m, RaceLoad::ready(raceOf({{"A", 1}})));
    EXPECT_EQ(LL::message(ready, boards, m), std::nullopt);
    EXPECT_TRUE(LL::standing(boards, m).has_value());
    // The board still holds Ann's single row "A" from the step above, yet the message is SIGN IN:
    // the dashboard's state is judged before the loaded race.
    EXPECT_EQ(LL::message(DashboardState::signedOut(), boards, m), std::optional<QString>(QStringLiteral("SIGN IN")));
}

TEST(LauncherLeaderboardRules, MovesBetweenReadings) {
    const QString m = QStringLiteral("prs");
    QMap<QString, LL::Ranks> last;
    QMap<QString, LL::Moves> moves;
    QMap<QString, RaceLoad> boards{{m, RaceLoad::ready(raceOf({{"B", 3}, {"A", 5}, {"C", 6}}))}};
    // The empty `last` map has nothing to compare with, so this call stores B 3, A 5 and C 6 and
    // adds no key to `moves`.
    LL::record(boards, last, moves);
    EXPECT_TRUE(moves.isEmpty()) << "a first reading records ranks only";
    LL::record(boards, last, moves);
    EXPECT_TRUE(moves.isEmpty()) << "an unchanged reading keeps the moves";

    // A move is the old place minus the new one, so a climb is positive: A goes from 5 to 3 and
    // gets 2, B from 3 to 4 and gets -1. C stays at 6 and gets no entry, and New has no earlier
    // place to be measured from.
    boards.insert(m, RaceLoad::ready(raceOf({{"A", 3}, {"B", 4}, {"C", 6}, {"New", 7}})));
    LL::record(boards, last, moves);
    EXPECT_EQ(moves.value(m), (LL::Moves{{QStringLiteral("A"), 2}, {QStringLiteral("B"), -1}}));

    // Loading and failed boards leave both alone; a reading where only names came or went clears the moves.
    boards.insert(m, RaceLoad::loading());
    // Were a loading board taken for an empty one, the two moves would vanish during each reload
    // and the next reading would have no ranks to compare with.
    LL::record(boards, last, moves);
    EXPECT_EQ(moves.value(m).size(), 2);
    boards.insert(m, RaceLoad::ready(raceOf({{"A", 3}, {"B", 4}, {"C", 6}})));
    LL::record(boards, last, moves);
    EXPECT_TRUE(moves.value(m).isEmpty());
    // value() gives an empty map for an absent key too, so this check is what shows that the moves
    // were cleared by a reading and the key kept, unlike after a first reading.
    EXPECT_TRUE(moves.contains(m));

    // A repeated name keeps the first row's rank.
    EXPECT_EQ(LL::ranksOf(raceOf({{"A", 1}, {"A", 2}})).value(QStringLiteral("A")), 1);
}

TEST(LauncherLeaderboardRules, ReactionButtonsAndTitle) {
    const auto plain = LL::reactions(std::nullopt);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0].emoji, QStringLiteral("🔥"));
    EXPECT_EQ(plain[3].word, QStringLiteral("Thumbs up"));
    EXPECT_EQ(plain[2].sends, std::optional<QString>(QStringLiteral("🚀")));
    // The user's own emoji changes one button: `sends` becomes empty, which stands for taking the
    // reaction back, and the texts say so. The others still send their own emoji, so pressing one
    // of them swaps the reaction.
    const auto mine = LL::reactions(QStringLiteral("🚀"));
    EXPECT_TRUE(mine[2].yours);
    EXPECT_EQ(mine[2].toolTip, QStringLiteral("Rocket: yours, press to take it back"));
    EXPECT_EQ(mine[2].spoken, QStringLiteral("Rocket, yours. Take it back"));
    EXPECT_EQ(mine[2].sends, std::nullopt);
    EXPECT_EQ(mine[0].sends, std::optional<QString>(QStringLiteral("🔥")));
    // Leading spaces are skipped and the name is cut at the next space, so "  Ann Lee" gives
    // "Ann"; a name of one word is used whole.
    EXPECT_EQ(LL::reactTitle(QStringLiteral("  Ann Lee")), QStringLiteral("React to Ann"));
    EXPECT_EQ(LL::reactTitle(QStringLiteral("Bo")), QStringLiteral("React to Bo"));
}

namespace {

const QString dailyPath = QStringLiteral("/v1/leaderboard/daily");
const QString kudosPath = QStringLiteral("/v1/social/kudos/leaderboard");

// `row` is handed a bare pointer to the service. As a member of the derived class it is destroyed
// before the members of SignedInBoards.
class LauncherLeaderboardModelTest : public ::testing::Test, protected SignedInBoards {
protected:
    std::unique_ptr<LauncherLeaderboardModel> row;

    void SetUp() override {
        server.route("GET", dailyPath, FakeResponse::json(200, R"({"today":{"your_rank":2,"entries":[
                         {"rank":1,"name":"Ann Lee","value":40,"user_id":"ann"},
                         {"rank":2,"name":"me","value":30,"is_you":true,"user_id":"me"}]}})"));
        server.route("GET", kudosPath,
                     FakeResponse::json(200, R"({"reactions":{"ann":{"🚀":2}},"my_reactions":{"ann":"🚀"}})"));
        // Catches the other methods on the path, such as the DELETE that withdraws a reaction.
        // Reads still get the route above, since the strip's test finds the rocket in the board's
        // input.
        server.route("*", kudosPath, FakeResponse::json(200, "{}"));
        makeService();
        row = std::make_unique<LauncherLeaderboardModel>();
        row->setService(service.get());
    }

    // Boards share one path and differ in the `metric` query item, so counting requests by path
    // alone would mix them up.
    qsizetype reads(const QString &metric) const {
        qsizetype n = 0;
        for (const RecordedRequest &r : server.requestsTo(dailyPath)) {
            n += r.query.queryItemValue(QStringLiteral("metric")) == metric ? 1 : 0;
        }
        return n;
    }
    // Withdrawing a reaction goes to the same path, so the method has to be checked for this to
    // count reads.
    qsizetype kudosReads() const {
        qsizetype n = 0;
        for (const RecordedRequest &r : server.requestsTo(kudosPath)) {
            n += r.method == "GET" ? 1 : 0;
        }
        return n;
    }
    // An open row sleeps between passes, so this marks the end of a pass. A closed row is not
    // sleeping, and waiting on one would run into the 10 s limit.
    bool passDone() {
        return waitUntil([this] { return row->sleeping(); }, 10s);
    }
};

} // namespace

TEST_F(LauncherLeaderboardModelTest, TheLoopRunsOnlyWhileOpenOncePerMinuteAndReadsTheBoardAtMostEvery50s) {
    const QString lines = QStringLiteral("lines_net");
    EXPECT_EQ(row->metric(), lines);
    EXPECT_EQ(row->board()->input().message, std::optional<QString>(QStringLiteral("READING")));
    // Closed: nothing runs.
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->sleeping());
    EXPECT_EQ(server.requests().size(), 0);

    row->setOpen(true);
    ASSERT_TRUE(passDone());
    EXPECT_EQ(reads(lines), 1);
    EXPECT_EQ(kudosReads(), 1);
    EXPECT_FALSE(row->board()->input().message.has_value());
    EXPECT_EQ(row->board()->input().race->rows.size(), 2u);

    // Closing and reopening within 50 s reads only the reactions again.
    clock.advance(20s);
    row->setOpen(false);
    EXPECT_FALSE(row->sleeping());
    row->setOpen(true);
    ASSERT_TRUE(passDone());
    EXPECT_EQ(reads(lines), 1);
    EXPECT_EQ(kudosReads(), 2);

    // A minute on, the next pass reads both.
    clock.advance(60s);
    row->fireSleep();
    ASSERT_TRUE(passDone());
    EXPECT_EQ(reads(lines), 2);
    EXPECT_EQ(kudosReads(), 3);

    // Another board is loaded at once; the shown board keeps its rows while it reloads.
    row->step(+1);
    EXPECT_EQ(row->metric(), QStringLiteral("prs"));
    // The clock has not moved since the last pass, so the read of prs comes from the step itself
    // and not from the minute running out.
    ASSERT_TRUE(passDone());
    EXPECT_EQ(reads(QStringLiteral("prs")), 1);
    EXPECT_EQ(kudosReads(), 4);

    row->setOpen(false);
    // Long enough for both the minute and the 50 s to have passed, so the unchanged count is due
    // to the row being closed.
    clock.advance(120s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->sleeping());
    EXPECT_EQ(kudosReads(), 4);
}

TEST_F(LauncherLeaderboardModelTest, TabsAndTheReactionStrip) {
    row->setOpen(true);
    ASSERT_TRUE(passDone());
    // Copies of the rows, because the board's input changes under the test as the strip opens and
    // closes.
    const DashboardRace::Row ann = row->board()->input().race->rows[0];
    const DashboardRace::Row me = row->board()->input().race->rows[1];
    EXPECT_EQ(row->board()->input().reactions->mine.value(QStringLiteral("ann")), QStringLiteral("🚀"));

    // The board's kudos control toggles the strip; the user's own row takes no taps.
    row->board()->reactTapped(1);
    EXPECT_FALSE(row->reacting());
    row->board()->reactTapped(0);
    ASSERT_TRUE(row->reacting());
    EXPECT_EQ(row->reactTitle(), QStringLiteral("React to Ann"));
    EXPECT_EQ(row->board()->input().reacting, std::optional<QString>(QStringLiteral("ann")));
    const QVariantList buttons = row->reactions();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[2].toMap().value(QStringLiteral("toolTip")).toString(),
              QStringLiteral("Rocket: yours, press to take it back"));
    // Toggling the person whose strip is open closes it, and a second call opens it again for the
    // steps below.
    row->toggleStrip(ann);
    EXPECT_FALSE(row->reacting());
    row->toggleStrip(ann);
    (void)me;

    // The tab of the shown board keeps the strip; another closes it.
    row->selectBoard(QStringLiteral("lines_net"));
    EXPECT_TRUE(row->reacting());

    // The own reaction is taken back: the strip closes at once and the service is asked with no emoji.
    row->pick(buttons[2].toMap().value(QStringLiteral("sends")).toString());
    EXPECT_FALSE(row->reacting());
    EXPECT_TRUE(
        waitUntil([this] { return service->boardReactions().value(QStringLiteral("lines_net")).mine.isEmpty(); }));
    // The local reactions change before the request need have arrived, so this is a second wait.
    // The size check guards back() and asks for more than the first GET.
    ASSERT_TRUE(waitUntil([this] {
        return server.requestsTo(kudosPath).size() > 1 && server.requestsTo(kudosPath).back().method == "DELETE";
    }));

    row->toggleStrip(ann);
    row->selectBoard(QStringLiteral("prs"));
    EXPECT_FALSE(row->reacting());
    row->startOver();
    EXPECT_EQ(row->metric(), QStringLiteral("lines_net"));
}
