// The Leaderboard page and the split-flap board loaded offscreen. The page runs against a dashboard service that
// loads from a fake service on 127.0.0.1 with a real keyring on the test's private session bus, hosted with a
// recording `go` and a recording workspace, and in the shell window for its place. Pictures of the page in light and
// dark are kept under the build tree (test-artifacts/leaderboard-page-light.png and -dark.png).
#include "../ui/kit/LanternTestSupport.h"

#include "dashboard/DashboardService.h"
#include "dashboard/DashboardShellEntries.h"
#include "dashboard/DepartureBoardModel.h"
#include "dashboard/LeaderboardPageModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"
#include "ui/kit/LanternPalette.h"
#include "ui/shell/AppShellWindow.h"
#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellRegistry.h"

#include "AccessibleTree.h"
#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "SignedInBoards.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QUrl leaderboardUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/LeaderboardPage.qml"));
const QUrl boardUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DepartureBoard.qml"));
const QString dailyPath = QStringLiteral("/v1/leaderboard/daily");

// Stands in for the window's shell. The page calls `go` by name from QML, which needs Q_OBJECT and
// Q_INVOKABLE, and since the class lives in a .cpp file its moc output is included at the end.
class RecordingShell : public QObject {
    Q_OBJECT
public:
    QList<ShellPlace> places;
    Q_INVOKABLE void go(const QVariant &place) {
        // Anything that is not a ShellPlace is passed over, so a wrong argument shows up as a
        // place absent from the list.
        if (place.canConvert<ShellPlace>()) {
            places.append(place.value<ShellPlace>());
        }
    }
};

// The item must already be in a window, so render the page before clicking. ASSERT_NE returns from
// this helper alone: the test is marked as failed but goes on after the call.
void click(QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
}

// Walks the visual tree depth first and leaves out the root itself. Items placed by a Loader or
// Repeater can have a visual parent that is not their QObject parent, so following childItems()
// finds them.
QList<QQuickItem *> named(QQuickItem *root, const QString &objectName) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName) {
            found.append(child);
        }
        found.append(named(child, objectName));
    }
    return found;
}

// Places 1, 2, 3, 9, 10: the user is third, and the jump to 9 is what puts a gap above the fourth
// row.
const QByteArray fiveRows = R"({"today":{"your_rank":3,"entries":[
    {"rank":1,"name":"Ann","value":900,"user_id":"a"},{"rank":2,"name":"Bo","value":800,"user_id":"b"},
    {"rank":3,"name":"me","value":700,"is_you":true,"user_id":"me"},{"rank":9,"name":"Cy","value":100,"user_id":"c"},
    {"rank":10,"name":"Di","value":50,"user_id":"d"}]}})";

// Members are destroyed in reverse order, so the QML engine goes before the shell and the
// workspace that its page points to, and the service in the base class goes after them.
class LeaderboardPageTest : public ::testing::Test, protected SignedInBoards {
protected:
    RecordingWorkspace workspace;
    RecordingShell shell;
    QmlTestEngine qml;
    FakeResponse lines = FakeResponse::json(200, fiveRows);
    FakeResponse prs = FakeResponse::json(200, R"({"today":{"entries":[]}})");

    void SetUp() override {
        server.route("GET", QStringLiteral("/v1/leaderboard/global/today-ranks"),
                     FakeResponse::json(200, R"({"metrics":[
                         {"metric":"streak","value":4,"rank":4,"total_users":0,"percentile":97},
                         {"metric":"prs","value":0,"rank":0,"total_users":50,"percentile":0},
                         {"metric":"lines_net","value":700,"rank":3,"total_users":120,"percentile":98}]})"));
        server.route("GET", QStringLiteral("/v1/leaderboard/global"), FakeResponse::json(200, R"({"metrics":[]})"));
        // The answer is looked up when the request arrives, so a test can change `lines` or `prs`
        // after SetUp, as long as it does so before the board is asked for.
        server.route("GET", dailyPath, [this](const RecordedRequest &request) {
            return request.query.queryItemValue(QStringLiteral("metric")) == QLatin1String("prs") ? prs : lines;
        });
        server.route("GET", QStringLiteral("/v1/leaderboard/personal"), FakeResponse::json(200, "{}"));
        makeService();
    }

    QQuickItem *makePage() {
        // Service and shell are passed as initial properties, so they are set before the page
        // completes and its first bindings already see them.
        auto *page = qobject_cast<QQuickItem *>(qml.create(
            leaderboardUrl, {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(service.get()))},
                             {QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject *>(&shell))}}));
        // EXPECT and not ASSERT, because gtest's fatal checks work only in functions returning
        // void. Callers check the returned pointer themselves.
        EXPECT_NE(page, nullptr);
        if (page != nullptr) {
            // Swaps in the recording workspace before any click, so that opening the boards is
            // noted in `opened` and starts no browser.
            model(page)->setWorkspace(&workspace);
            page->setSize(QSizeF(760, 640));
        }
        return page;
    }

    static LeaderboardPageModel *model(QQuickItem *page) {
        return page->findChild<LeaderboardPageModel *>(QStringLiteral("leaderboardPageModel"));
    }

    // Reaching `ready` speaks for the dashboard as a whole; a single race may still be loading or
    // have failed, as later tests show.
    bool settled(DashboardState::Kind kind) {
        return waitUntil([this, kind] { return service->state().kind() == kind; }, 10s);
    }
};

// The spoken name sits on the tile's press area and not on the tile. It is the title alone, or the
// title, a colon and the summary.
QString tileName(QQuickItem *page, const char *tile) {
    return accessibleName(part(part(page, tile), "dashboardTilePress"));
}

} // namespace

TEST_F(LeaderboardPageTest, SignedOutShowsAnUnlitPodiumAndTheWebNotes) {
    // Has to happen before the page is made: without the stored token the service settles on
    // signedOut and not on ready.
    runTask(store.remove(KeychainService::Account::idToken));
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled(DashboardState::Kind::signedOut));
    QCoreApplication::processEvents();
    LeaderboardPageModel *m = model(page);
    EXPECT_EQ(m->sceneTop(), QStringLiteral("Your day so far."));
    EXPECT_EQ(m->sceneAccent(), QStringLiteral("Ranks are on the web."));
    // An invalid QVariant is how the model says "no place", which leaves the podium unlit; a
    // number here would light a step.
    EXPECT_FALSE(m->podiumRank().isValid());
    EXPECT_TRUE(m->raceSummary().isNull());
    EXPECT_TRUE(m->ranksSummary().isNull());
    qml.render(page, QSize(760, 640));
    // The notes are built after the page has been laid out, so they are waited for and not read
    // straight away.
    EXPECT_TRUE(waitUntil([&] {
        return part(page, "leaderboardRaceBoardsQuiet") != nullptr && part(page, "leaderboardRanksBoardsQuiet");
    }));
    EXPECT_EQ(part(page, "leaderboardRaceBoardsQuiet")->property("signedOut").toString(),
              QStringLiteral("See today\u2019s race on the web."));
    EXPECT_EQ(part(page, "leaderboardRanksBoardsQuiet")->property("signedOut").toString(),
              QStringLiteral("Your ranks are on the web."));
    EXPECT_EQ(tileName(page, "leaderboardRaceTile"), QStringLiteral("The race"));
    EXPECT_EQ(tileName(page, "leaderboardRanksTile"), QStringLiteral("Your ranks"));
}

TEST_F(LeaderboardPageTest, LoadingThenTheRaceWithItsGapAndTodaysRanks) {
    FakeResponse slow = lines;
    // Holds the lines board back long enough for the loading texts to be checked. The copy is
    // stored again before the page is made, since the first request follows from that.
    slow.delay = 300ms;
    lines = slow;
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    LeaderboardPageModel *m = model(page);
    EXPECT_EQ(m->sceneTop(), QStringLiteral("Checking the boards."));
    EXPECT_EQ(m->raceSummary().toString(), QStringLiteral("loading"));
    EXPECT_EQ(m->ranksSummary().toString(), QStringLiteral("loading"));
    qml.render(page, QSize(760, 640));
    EXPECT_EQ(tileName(page, "leaderboardRaceTile"), QStringLiteral("The race: loading"));

    ASSERT_TRUE(settled(DashboardState::Kind::ready));
    QCoreApplication::processEvents();
    // The headline and the podium take their 3 from lines_net in today's ranks, which agrees with
    // the user's place in the race.
    EXPECT_EQ(m->sceneTop(), QStringLiteral("#3 in lines."));
    EXPECT_EQ(m->podiumRank(), QVariant(qint64(3)));
    ASSERT_EQ(m->raceContent(), QStringLiteral("rows"));
    qml.render(page, QSize(760, 640));
    ASSERT_TRUE(waitUntil([&] { return part(page, "leaderboardRaceRows") != nullptr; }));
    std::vector<double> gaps;
    for (int i = 0; i < 5; ++i) {
        // part() takes plain characters; the temporary byte array they point into lives until the
        // end of this statement, so the pointer must not be kept for later.
        QQuickItem *gap = part(page, QStringLiteral("leaderboardRaceGap%1").arg(i).toUtf8().constData());
        ASSERT_NE(gap, nullptr) << i;
        gaps.push_back(gap->height());
    }
    // Gaps exist for all five rows and have no height unless needed. The 8 sits at index 3, above
    // place 9.
    EXPECT_EQ(gaps, (std::vector<double>{0, 0, 0, 8, 0}));
    EXPECT_TRUE(m->raceSummary().toString().startsWith(QStringLiteral("Lines board. 1, Ann, 900 lines; 2, Bo, ")));

    // Today's ranks: lines_net, then streak; prs at place 0 is left out.
    const QVariantList ranks = m->ranks();
    ASSERT_EQ(ranks.size(), 2);
    EXPECT_EQ(ranks[0].toMap().value(QStringLiteral("metric")).toString(), QStringLiteral("lines_net"));
    EXPECT_EQ(ranks[0].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("of 120"));
    EXPECT_EQ(ranks[1].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("top 3%"));

    // The week is empty: its note; switching fetches nothing.
    const qsizetype before = server.requests().size();
    m->setPeriod(QStringLiteral("week"));
    EXPECT_EQ(m->ranksContent(), QStringLiteral("quiet"));
    EXPECT_EQ(m->ranksQuiet(), QStringLiteral("Ranks for the week come in after a day on the boards."));
    EXPECT_TRUE(m->ranksSummary().isNull());
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(LeaderboardPageTest, ChoosingPRsShowsTheLoaderUntilItsRaceArrives) {
    FakeResponse slow = prs;
    // Delaying prs alone lets the dashboard settle on ready first, which leaves a moment when the
    // chosen race is still on its way.
    slow.delay = 300ms;
    prs = slow;
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled(DashboardState::Kind::ready));
    LeaderboardPageModel *m = model(page);
    m->selectRace(QStringLiteral("prs"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m->raceContent(), QStringLiteral("loading"));
    qml.render(page, QSize(760, 640));
    ASSERT_TRUE(waitUntil([&] { return part(page, "leaderboardRaceLoader") != nullptr; }));
    EXPECT_EQ(part(page, "leaderboardRaceLoader")->property("label").toString(), QStringLiteral("Reading prs board"));
    // The prs answer has an empty list of entries, so the load ends as `empty`, with a standing
    // line but no spoken summary.
    ASSERT_TRUE(waitUntil([&] { return m->raceContent() == QLatin1String("empty"); }));
    EXPECT_EQ(m->standing(), QStringLiteral("Nobody on this board yet today."));
    EXPECT_TRUE(m->raceSummary().isNull());
}

TEST_F(LeaderboardPageTest, NoLinesRaceReadsOutOfReach) {
    // A failing lines board does not fail the dashboard: the state still settles on ready, and the
    // race tile alone shows the trouble.
    lines = FakeResponse::json(500, "{}");
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled(DashboardState::Kind::ready));
    QCoreApplication::processEvents();
    EXPECT_EQ(model(page)->raceContent(), QStringLiteral("failed"));
    qml.render(page, QSize(760, 640));
    ASSERT_TRUE(waitUntil([&] { return part(page, "leaderboardRaceFailed") != nullptr; }));
    EXPECT_EQ(part(page, "leaderboardRaceFailed")->property("text").toString(),
              QStringLiteral("This board is out of reach just now. Open it on the web."));
}

TEST_F(LeaderboardPageTest, ButtonsSwitchesAndTheShellWindow) {
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled(DashboardState::Kind::ready));
    qml.render(page, QSize(760, 640));
    EXPECT_EQ(accessibleName(part(page, "leaderboardRaceSwitch")), QStringLiteral("Race board"));
    EXPECT_EQ(accessibleName(part(page, "leaderboardPeriodSwitch")), QStringLiteral("Ranks for"));
    EXPECT_EQ(part(page, "leaderboardOpenAll")->property("title").toString(), QStringLiteral("Open all boards"));
    click(part(page, "leaderboardOpenAll"));
    click(part(page, "leaderboardDashboard"));
    // The two buttons go different ways: "Open all boards" hands a web address to the workspace,
    // and "Dashboard" asks the shell for a place. Comparing the whole list of places shows that
    // the first click did not navigate.
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened[0].path(), QStringLiteral("/leaderboard"));
    EXPECT_EQ(shell.places, QList<ShellPlace>{DashboardPlace::dashboard()});

    // The shell window builds the page for its place with the service it holds.
    platform::Preferences preferences(home.file(QStringLiteral("prefs.json")));
    // Declared before the window, as are the preferences, so both outlive it. The import path lets
    // this engine find the QML modules built into the resources.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppShellWindow window;
    window.setQmlEngine(&engine);
    window.setPreferences(&preferences);
    // The boards' entries and pages, as the app registers them.
    DashboardShellEntries::registerIn(window.registry());
    // The window asks for its parts through this callback, and the page finds the service under
    // servicePart. The pointer is borrowed: the fixture goes on owning the service.
    window.parts = [this]() -> std::optional<ShellParts> {
        ShellParts parts;
        parts.objects.insert(QString::fromLatin1(DashboardShellEntries::servicePart), service.get());
        return parts;
    };
    window.show(DashboardPlace::leaderboard());
    QQuickItem *shown = nullptr;
    // The page may not be there as soon as show() returns, so the content is searched again until
    // an item named leaderboardPage turns up.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QQuickItem *> pages = named(window.content(), QStringLiteral("leaderboardPage"));
            shown = pages.isEmpty() ? nullptr : pages.front();
            return shown != nullptr;
        },
        5s));
    EXPECT_EQ(shown->property("service").value<QObject *>(), service.get());
    // The page's "Dashboard" goes through the window's own `go`.
    QObject *windowShell = shown->property("shell").value<QObject *>();
    ASSERT_NE(windowShell, nullptr);
    // invokeMethod matches on the method's name and argument types, so the place must travel as a
    // QVariant, the type QML functions take. The return value is not checked; the router's place
    // below shows whether the call arrived.
    QMetaObject::invokeMethod(windowShell, "go", Q_ARG(QVariant, LeaderboardPageModel::dashboardPlace()));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.router().place(), DashboardPlace::dashboard());
    window.window()->close();
}

class LeaderboardPagePicture : public LeaderboardPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeaderboardPagePicture, RendersInBothAppearances) {
    const bool dark = GetParam();
    // Both scopes are set before the page is made and last until the test ends, so the page is
    // drawn in one appearance from the start and is not caught halfway through an animation.
    AppearanceScope appearance(dark);
    ReduceMotionScope still(true);
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled(DashboardState::Kind::ready));
    QCoreApplication::processEvents();
    const QImage picture = qml.render(page, QSize(760, 640));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/leaderboard-page-dark.png") : QStringLiteral("/leaderboard-page-light.png"));
    // Each appearance writes its own file, so the second run does not overwrite the first, and the
    // picture is saved before the colour checks so that it is there to look at if they fail.
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    EXPECT_EQ(picture.pixelColor(2, 2), LanternPalette::page.resolve(dark));
    // A page that drew nothing but its background would pass the corner check above; asking for
    // more than 32 colours shows that there is content on it.
    EXPECT_GT(distinctColours(picture, 128), 32);
}

// Names the runs Dark and Light in the test list. gtest accepts letters, digits and underscores in
// such a name, and no two may be the same.
static std::string leaderboardAppearance(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

INSTANTIATE_TEST_SUITE_P(Appearances, LeaderboardPagePicture, ::testing::Bool(), leaderboardAppearance);

// ---- The split-flap board

class DepartureBoardViewTest : public ::testing::Test {
protected:
    TempHome home;
    QmlTestEngine qml;
    platform::ManualClock clock;
    DepartureBoardModel model;

    void SetUp() override { FlapCellModel::setClock(&clock); }
    // The clock is shared by the whole class, so it is taken away again before the fixture's own
    // clock is destroyed; otherwise cells in later tests would hold a dangling pointer.
    void TearDown() override { FlapCellModel::setClock(nullptr); }

    QQuickItem *makeBoard(double width) {
        auto *board = qobject_cast<QQuickItem *>(
            qml.create(boardUrl, {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(&model))}}));
        EXPECT_NE(board, nullptr);
        if (board != nullptr) {
            board->setWidth(width);
        }
        return board;
    }

    // The flips of the visible cells, in the order they are laid out.
    static QList<FlapCellModel *> cells(QQuickItem *root) {
        // Hidden items are skipped with everything below them. Only direct children are asked for
        // at each level because the walk visits the deeper items itself, and a full search would
        // list cells more than once.
        QList<FlapCellModel *> found;
        for (QQuickItem *child : root->childItems()) {
            if (!child->isVisible()) {
                continue;
            }
            found.append(child->findChildren<FlapCellModel *>(Qt::FindDirectChildrenOnly));
            found.append(cells(child));
        }
        return found;
    }
};

TEST_F(DepartureBoardViewTest, AMessageGivesThreeRowsAt78AndNothingRunsOnceSettled) {
    DepartureBoard::Input input;
    input.metric = QStringLiteral("lines_net");
    input.message = QStringLiteral("NOBODY YET");
    model.setInput(input);
    QQuickItem *board = makeBoard(278);
    ASSERT_NE(board, nullptr);
    qml.render(board, QSize(278, 100));
    EXPECT_EQ(model.contentWidth(), 260);
    EXPECT_EQ(model.nameCells(), 10);
    EXPECT_EQ(model.contentHeight(), 78);
    EXPECT_EQ(accessibleName(board), QStringLiteral("Lines today. Nobody Yet"));
    const QList<FlapCellModel *> first = cells(board);
    // Three rows of 20 cells, 60 in all, of which 10 in each row hold the name.
    EXPECT_EQ(first.size(), 3 * (3 + 10 + 6 + 1));
    for (FlapCellModel *cell : first) {
        EXPECT_FALSE(cell->animating()) << "a cell does not flip when first shown";
    }

    // The board arrives: the changed cells flip, ripple in, and then all stand still.
    DashboardRace race;
    race.rows = {{1, QStringLiteral("Zoë"), 123456, false, QStringLiteral("z")},
                 {2, QStringLiteral("me"), 10, true, QStringLiteral("me")}};
    // The message is cleared as the race is set, so the board changes from message rows to race
    // rows in a single input.
    input.message.reset();
    input.race = race;
    model.setInput(input);
    qml.render(board, QSize(278, 100));
    int flipping = 0;
    for (FlapCellModel *cell : cells(board)) {
        flipping += cell->animating() ? 1 : 0;
    }
    // The number is left open, since a cell whose character stays the same has no reason to flip.
    EXPECT_GT(flipping, 0);
    // Two seconds cover the last cell of the ripple. Moving the manual clock does not wake the
    // cells by itself, so tick() is called to make each one look at the time.
    clock.advance(2s);
    for (FlapCellModel *cell : cells(board)) {
        cell->tick();
        EXPECT_FALSE(cell->animating());
    }
    QStringList shown;
    for (FlapCellModel *cell : cells(board)) {
        shown << cell->shown();
    }
    // The flaps show plain capitals: "Zoë" loses its accent and becomes ZOE, and the user's row
    // reads YOU in place of its name.
    EXPECT_TRUE(shown.join(QString()).contains(QStringLiteral("ZOE")))
        << shown.join(QString()).toStdString() << " " << model.rows().size();
    EXPECT_TRUE(shown.join(QString()).contains(QStringLiteral("YOU")));
    // Two rows now stand where the message took three: 78 - 57 makes 21 for one row, with 15 left
    // over around them.
    EXPECT_EQ(model.contentHeight(), 57);
}

// The swipe tracker on a window: started, it reads the window's wheel events and swallows the sideways ones.
class OpenTracker : public SwipeTracker {
public:
    using SwipeTracker::eventFilter;
};

TEST(SwipeTrackerWindow, TwoSidewaysWheelEventsWithinTheQuietTimeStepOnceAndAreBothSwallowed) {
    platform::ManualClock clock;
    SwipeTracker::setClock(&clock);
    QWindow window;
    OpenTracker tracker;
    // The clock is lent just while the tracker is built and then withdrawn, so no later tracker
    // can be left pointing at this local object.
    SwipeTracker::setClock(nullptr);
    tracker.setWindow(&window);
    QList<int> steps;
    QObject::connect(&tracker, &SwipeTracker::step, [&](int by) { steps.append(by); });
    const auto swallowed = [&](QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Calls the filter directly with an event that carries an angle and no pixel distance, as
        // a plain mouse wheel sends. True means the event goes no further.
        return tracker.eventFilter(&window, &event);
    };
    // Stopped: nothing is read.
    EXPECT_FALSE(swallowed(QPoint(24, 0)));
    tracker.start();
    // A leftward tilt of 3 pt (24 eighths of a degree), twice within 0.4 s: one step forward, both swallowed.
    EXPECT_TRUE(swallowed(QPoint(24, 0)));
    // Still inside the 0.4 s, so the second tilt belongs to the same swipe: it is swallowed too
    // but adds no step. Letting it through would scroll whatever lies underneath.
    clock.advance(300ms);
    EXPECT_TRUE(swallowed(QPoint(24, 0)));
    EXPECT_EQ(steps, QList<int>{+1});
    EXPECT_FALSE(swallowed(QPoint(0, -120))) << "vertical scrolling passes through";
    tracker.stop();
    EXPECT_FALSE(tracker.started());
}

#include "LeaderboardViewsTest.moc"
