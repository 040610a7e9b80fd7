// The Dashboard page and the board components loaded offscreen: the page against a dashboard service that loads
// from a fake service on 127.0.0.1 with a real keyring on the test's private session bus, hosted with a recording
// `go` and a recording workspace; the tile, figure, quiet notes, week art, rows, podium and star on their own.
// Pictures of the page in light and dark are kept under the build tree (test-artifacts/dashboard-page-light.png
// and -dark.png) for a look by eye.
#include "../ui/kit/LanternTestSupport.h"

#include "dashboard/DashboardPageModel.h"
#include "dashboard/DashboardService.h"
#include "dashboard/DashboardShellEntries.h"
#include "dashboard/DashboardWeb.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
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
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// These QML modules are linked in statically. Without the imports their plugins would not be
// registered with the program, and the engine could not resolve the types the pages use.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QUrl pageUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DashboardPage.qml"));
const QString personalPath = QStringLiteral("/v1/leaderboard/personal");

// The shell window's side of the page: it records the places the page goes to.
class RecordingShell : public QObject {
    Q_OBJECT
public:
    QList<ShellPlace> places;
    // QML calls this by name, so it has to stay invokable and take a QVariant. A value that is not
    // a ShellPlace is dropped, and a wrong argument from the page then shows up as a missing entry
    // in places.
    Q_INVOKABLE void go(const QVariant &place) {
        if (place.canConvert<ShellPlace>()) {
            places.append(place.value<ShellPlace>());
        }
    }
};

// QTest's mouse functions take window coordinates, so the item's own centre is mapped to the scene
// first.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Collects matches depth first through the visual tree, parents before their children. It follows
// childItems() because items made by a QML Repeater hang there and need not be QObject children of
// the same item. The root itself is not tested, and the search goes on below a match.
QList<QQuickItem *> named(QQuickItem *root, const char *objectName) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QLatin1String(objectName)) {
            found.append(child);
        }
        found.append(named(child, objectName));
    }
    return found;
}

// A failed ASSERT leaves just this helper, not the test that called it, so the caller carries on
// after a missing item. Events are processed before returning so that handlers queued by the click
// have run by the next check.
void click(QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
    QCoreApplication::processEvents();
}

// A moment of the service's week: seven days ending today, the peak two days ago.
SevenDayBurn weekEndingToday() {
    // The seven counts add up to 2'160'000, which the week art's header shows as 2.2M. The dates
    // follow the real calendar, so checks should rest on the counts and not on a fixed date.
    SevenDayBurn burn;
    const QDate today = QDate::currentDate();
    const qint64 tokens[] = {120'000, 0, 340'000, 80'000, 910'000, 450'000, 260'000};
    for (int i = 0; i < 7; ++i) {
        // i - 6 runs from -6 to 0, so the last entry is today, and index 4 with 910'000 tokens is
        // two days ago. The second entry is a day with no tokens, which still has to get its bar.
        burn.days.push_back({today.addDays(i - 6).toString(Qt::ISODate), tokens[i], 0});
        burn.bars.push_back(tokens[i]);
        burn.totalTokens += tokens[i];
    }
    return burn;
}

// The numbers are picked to work with the bests in the fixture: 320 lines fall short of 400, 2 PRs
// are level with 2, and the active time has no best to be set against. 12.5 dollars over 260
// thousand tokens gives about 0.048 per thousand.
DashboardToday someFigures() {
    DashboardToday today;
    today.tokens = 260'000;
    today.costUsd = 12.5;
    today.activeSeconds = 7'500;
    today.linesNet = 320;
    today.sessions = 1;
    today.commits = 4;
    today.prs = 2;
    return today;
}

// SignedInBoards supplies the fake server, the token store and the service. The workspace and
// shell here stand in for the two ways out of the page, the browser and the app's own places, so a
// test can read back where a click led.
class DashboardPageTest : public ::testing::Test, protected SignedInBoards {
protected:
    RecordingWorkspace workspace;
    RecordingShell shell;
    QmlTestEngine qml;
    // There is no best for active time in this answer, so a loaded page has two best-day rows and
    // not three.
    FakeResponse personal = FakeResponse::json(
        200, R"({"streak":{"current":3,"longest":12},"personal_bests":{"lines":{"value":400},"prs":{"value":2}}})");

    void SetUp() override {
        // An empty JSON object is enough for the three other board parts to count as loaded, so
        // the service can reach its ready state without any ranking data.
        server.route("GET", QStringLiteral("/v1/leaderboard/global/today-ranks"), FakeResponse::json(200, "{}"));
        server.route("GET", QStringLiteral("/v1/leaderboard/global"), FakeResponse::json(200, "{}"));
        server.route("GET", QStringLiteral("/v1/leaderboard/daily"), FakeResponse::json(200, "{}"));
        // The handler reads the member afresh for each request. A test can therefore replace
        // personal after SetUp, provided it does so before the load it wants to affect.
        server.route("GET", personalPath, [this](const RecordedRequest &) { return personal; });
        makeService();
    }

    // Makes the page with its service and shell passed as initial properties, so bindings see them
    // from the start. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
    // function that returns a value; callers must test the result for null themselves.
    QQuickItem *makePage() {
        auto *page = qobject_cast<QQuickItem *>(qml.create(
            pageUrl, {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(service.get()))},
                      {QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject *>(&shell))}}));
        EXPECT_NE(page, nullptr);
        if (page != nullptr) {
            // The recording workspace is set on the page's model, so links opened by a test land
            // in a list instead of in a browser.
            page->findChild<DashboardPageModel *>(QStringLiteral("dashboardPageModel"))->setWorkspace(&workspace);
            page->setSize(QSizeF(760, 760));
        }
        return page;
    }

    // Waits for the ready state in particular. Signed out or out of reach never satisfies it, so
    // tests for those states wait on the state's kind themselves.
    bool loaded() {
        return waitUntil([this] { return service->state().kind() == DashboardState::Kind::ready; }, 10s);
    }
};

} // namespace

TEST_F(DashboardPageTest, TheTodayTileWaitsForTheFirstCheckInThenGivesUp) {
    // The delay holds the boards in their loading state long enough for the checks below. It has
    // to be in place before the page is made, since the page's appearance starts the load.
    FakeResponse slow = personal;
    slow.delay = 300ms;
    personal = slow;
    // Set before the page exists, so the tile's first content is already the waiting one.
    service->setAwaitingFirstPoll(true);
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    qml.render(page, QSize(760, 760));

    QQuickItem *todayTile = part(page, "dashboardTodayTile");
    QQuickItem *streakTile = part(page, "dashboardStreakTile");
    QQuickItem *bestTile = part(page, "dashboardBestTile");
    EXPECT_EQ(accessibleName(part(todayTile, "dashboardTilePress")), QStringLiteral("Today\u2019s numbers: loading"));
    EXPECT_NE(part(page, "dashboardWaiting"), nullptr);
    EXPECT_EQ(part(page, "dashboardWaitingLoader")->property("label").toString(),
              QStringLiteral("Waiting for today\u2019s check-in"));
    // The boards load meanwhile.
    EXPECT_EQ(accessibleName(part(streakTile, "dashboardTilePress")), QStringLiteral("Streak: loading"));
    EXPECT_EQ(accessibleName(part(bestTile, "dashboardTilePress")), QStringLiteral("Against your best day: loading"));
    EXPECT_TRUE(part(streakTile, "dashboardBoardsQuietLoader")->isVisible());

    // The wait ends without figures having come, which moves the tile from waiting to its quiet
    // note. The boards' load is not involved.
    service->setAwaitingFirstPoll(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessibleName(part(todayTile, "dashboardTilePress")), QStringLiteral("Today\u2019s numbers"));
    // The spoken name has changed by now, but the waiting part may leave a little later, so its
    // removal is polled instead of checked at once.
    EXPECT_TRUE(waitUntil([page] { return part(page, "dashboardWaiting") == nullptr; }, 5s));
    QQuickItem *quiet = part(page, "dashboardTodayQuiet");
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->property("text").toString(),
              QStringLiteral("Your figures show after the next check-in with Tarnwick."));
    // The delayed answer still arrives and is taken in: giving up on today's figures does not stop
    // the boards.
    ASSERT_TRUE(loaded());
}

TEST_F(DashboardPageTest, ButtonsAndTilesOpenTheirPagesAndCheckAgainStartsOneLoad) {
    // 400 ms keeps the first load running across both calls below. With a quick answer it could
    // finish between them, and a second request would then be legitimate.
    FakeResponse slow = personal;
    slow.delay = 400ms;
    personal = slow;
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    qml.render(page, QSize(760, 760));
    // The page's appearance started a load; "Check again" twice while it runs starts no other.
    ASSERT_TRUE(service->fetching());
    QObject *model = page->findChild<QObject *>(QStringLiteral("dashboardPageModel"));
    QMetaObject::invokeMethod(model, "checkAgain");
    QMetaObject::invokeMethod(model, "checkAgain");
    ASSERT_TRUE(loaded());
    // The count is taken after the load has finished, so a request started by either of the extra
    // calls would be in it.
    EXPECT_EQ(server.requestsTo(personalPath).size(), 1);

    // Five clicks lead to four web pages and one place in the shell. The web paths are compared in
    // click order: the button and today's tile open the dashboard, the streak and best-day tiles
    // the achievements.
    click(part(page, "dashboardOpenWeb"));
    click(part(page, "dashboardLeaderboard"));
    click(part(part(page, "dashboardTodayTile"), "dashboardTilePress"));
    click(part(part(page, "dashboardStreakTile"), "dashboardTilePress"));
    click(part(part(page, "dashboardBestTile"), "dashboardTilePress"));
    QStringList paths;
    for (const QUrl &url : workspace.opened) {
        paths.append(url.path());
    }
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/dashboard"), QStringLiteral("/dashboard"),
                                  QStringLiteral("/achievements"), QStringLiteral("/achievements")}));
    // The leaderboard button goes through the shell and leaves the workspace alone, which is why
    // it adds nothing to the paths above.
    EXPECT_EQ(shell.places, QList<ShellPlace>{DashboardPlace::leaderboard()});

    // An address that cannot be formed opens nothing.
    workspace.opened.clear();
    // A bare space and a percent sign without two hex digits are both invalid in a URL. Such a
    // path gives an empty address, and the model must then not call the workspace.
    for (const char *path : {"/a page", "/%zz"}) {
        QMetaObject::invokeMethod(model, "openWeb", Q_ARG(QString, QString::fromLatin1(path)));
        EXPECT_TRUE(webPageURL(QString::fromLatin1(path)).isEmpty()) << path;
    }
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(webPageURL(QStringLiteral("/dashboard")).path(), QStringLiteral("/dashboard"));
}

TEST_F(DashboardPageTest, TheLoadedPageShowsTheFiguresStreakAndBestDay) {
    // Today's figures and the week are handed straight to the service; the streak and the bests
    // come from the fake server. The page needs both sources before its texts are complete.
    service->setToday(someFigures());
    service->setBurn(weekEndingToday());
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(loaded());
    qml.render(page, QSize(760, 760));

    QQuickItem *streakTile = part(page, "dashboardStreakTile");
    EXPECT_EQ(part(streakTile, "dashboardTileNote")->property("text").toString(), QStringLiteral("record 12"));
    // 12 - 3 + 1 = 10, since the record has to be passed.
    EXPECT_EQ(accessibleName(part(streakTile, "dashboardTilePress")),
              QStringLiteral("Streak: 3 days, record 12. 10 more days to beat your record."));
    // The number and its word are separate texts, and the word carries the leading space that
    // keeps them apart.
    EXPECT_EQ(part(page, "dashboardStreakCount")->property("text").toString(), QStringLiteral("3"));
    EXPECT_EQ(part(page, "dashboardStreakWord")->property("text").toString(), QStringLiteral(" days"));

    // Lines 320 of 400 and PRs 2 of 2 (level, not beaten); no best for active time.
    QQuickItem *bestTile = part(page, "dashboardBestTile");
    EXPECT_EQ(accessibleName(part(bestTile, "dashboardTilePress")),
              QStringLiteral("Against your best day: Lines 320 of 400, PRs 2 of 2"));
    QList<QQuickItem *> rows;
    // The container may hold items that are not rows, such as the Repeater that makes them, so the
    // rows are picked out by name before they are counted.
    for (QQuickItem *child : part(bestTile, "dashboardBestRows")->childItems()) {
        if (child->objectName() == QLatin1String("dashboardBestRow")) {
            rows.append(child);
        }
    }
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(accessibleName(rows[0]), QStringLiteral("Lines: 320 of your best 400"));

    QQuickItem *todayTile = part(page, "dashboardTodayTile");
    // Amounts this small keep three decimals: 12.5 / 260 = 0.04808 would say little as $0.05.
    EXPECT_EQ(part(todayTile, "dashboardCostEfficiency")->property("text").toString(),
              QStringLiteral("$0.048 per 1K tokens"));
    EXPECT_EQ(part(page, "dashboardWeekArt")->property("visible").toBool(), true);
    EXPECT_EQ(part(page, "dashboardWeekArtHeader")->property("text").toString(),
              QStringLiteral("2.2M tokens this week"));
}

TEST_F(DashboardPageTest, TheBoardTilesSayWhyTheyHaveNothing) {
    // Each case sets the sign-in and the two kinds of answer apart, because together they decide
    // between three states that all leave the tiles without content but need different words.
    struct Case {
        const char *name;
        bool signedIn;
        int boardsStatus; // the three board parts besides the personal bests
        int personalStatus;
        DashboardState::Kind state;
        const char *streak;
        const char *best;
    };
    // Signed out is reached with the server answering 200, so it follows from the missing tokens
    // and not from a failure. In the last case the personal part alone fails: the boards still
    // count as ready, and the streak tile says its own part could not be read.
    const Case cases[] = {
        {"signed out", false, 200, 200, DashboardState::Kind::signedOut, "Your streak is on the web.",
         "Your best days are on the web."},
        {"out of reach", true, 500, 500, DashboardState::Kind::unavailable,
         "The board is out of reach just now. Open it on the web.",
         "The board is out of reach just now. Open it on the web."},
        {"no personal bests", true, 200, 500, DashboardState::Kind::ready, "Your streak could not be read just now.",
         "Your best day shows here once you\u2019ve had one."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.signedIn) {
            // Both tokens have to go. The store is shared by all the cases, so the later ones save
            // tokens again instead of relying on what SetUp left.
            runTask(store.remove(KeychainService::Account::idToken));
            runTask(store.remove(KeychainService::Account::refreshToken));
        } else {
            runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
        }
        // These routes take the place of the ones from SetUp. The personal route is left as it is,
        // because its handler reads the member that is assigned below.
        const FakeResponse boards = FakeResponse::json(c.boardsStatus, "{}");
        server.route("GET", QStringLiteral("/v1/leaderboard/global/today-ranks"), boards);
        server.route("GET", QStringLiteral("/v1/leaderboard/global"), boards);
        server.route("GET", QStringLiteral("/v1/leaderboard/daily"), boards);
        personal = FakeResponse::json(c.personalStatus, "{}");
        // A fresh service for each case starts without the previous case's state. The page is made
        // after it, since it is given the pointer to the current service.
        makeService();
        QQuickItem *page = makePage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([&] { return service->state().kind() == c.state; }, 10s));
        QCoreApplication::processEvents();
        // Gives an empty string while the note is missing, so the lambda can be polled until the
        // tile has built its content.
        const auto noteOf = [page](const char *tile) {
            QQuickItem *quiet = part(part(page, tile), "dashboardQuiet");
            return quiet != nullptr ? quiet->property("text").toString() : QString();
        };
        // The expected texts are narrow literals and one holds a curly apostrophe, so they are
        // decoded as UTF-8 before comparing.
        EXPECT_TRUE(waitUntil([&] { return noteOf("dashboardStreakTile") == QString::fromUtf8(c.streak); }, 5s))
            << noteOf("dashboardStreakTile").toStdString();
        EXPECT_EQ(noteOf("dashboardBestTile"), QString::fromUtf8(c.best));
        // Today's figures do not depend on the boards.
        EXPECT_EQ(part(page, "dashboardTodayQuiet")->property("text").toString(),
                  QStringLiteral("Your figures show after the next check-in with Tarnwick."));
    }
}

TEST_F(DashboardPageTest, TheShellWindowShowsThePageWithItsServiceAndGoesToTheLeaderboard) {
    // The preferences and the engine are declared before the window. Locals are destroyed in
    // reverse order, so both outlive the window that holds pointers to them.
    platform::Preferences preferences(home.file(QStringLiteral("prefs.json")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppShellWindow window;
    window.setQmlEngine(&engine);
    window.setPreferences(&preferences);
    // The boards' entries and pages, as the app registers them.
    DashboardShellEntries::registerIn(window.registry());
    // The window gets its parts through a callback, not as a fixed value. The service goes in
    // under the key the dashboard's shell entries define; under another key the page would not
    // receive it.
    window.parts = [this]() -> std::optional<ShellParts> {
        ShellParts parts;
        parts.objects.insert(QString::fromLatin1(DashboardShellEntries::servicePart), service.get());
        return parts;
    };
    window.show(DashboardPlace::dashboard());
    ASSERT_NE(window.content(), nullptr);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QQuickItem *> pages = named(window.content(), "dashboardPage");
            page = pages.isEmpty() ? nullptr : pages.front();
            return page != nullptr;
        },
        5s));
    // Compares the pointers: the page must work on the very service object handed in through
    // parts, not on one of its own.
    EXPECT_EQ(page->property("service").value<QObject *>(), service.get());
    ASSERT_TRUE(loaded()) << "the page's appearance loads the boards";
    // Grabbing the window forces a frame to be laid out and drawn, so the button has its final
    // position when the click is aimed at its centre.
    window.window()->grabWindow();
    // Here the page's shell is the real window, so the click shows in the router's place instead
    // of in the recording shell.
    click(part(page, "dashboardLeaderboard"));
    EXPECT_EQ(window.router().place(), DashboardPlace::leaderboard());
    window.window()->close();
}

// A screenshot of the page in a realistic state, in light and dark, loaded without warnings.
class DashboardPagePicture : public DashboardPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DashboardPagePicture, RendersInBothAppearances) {
    const bool dark = GetParam();
    // Both settings are made before the page is created and stay in force until the test ends, so
    // the whole page, including the saved picture, is drawn under them.
    AppearanceScope appearance(dark);
    ReduceMotionScope still(true);
    service->setToday(someFigures());
    service->setBurn(weekEndingToday());
    QQuickItem *page = makePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(loaded());
    const QImage picture = qml.render(page, QSize(760, 760));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // mkpath also succeeds when the folder is already there, so repeated runs simply replace the
    // pictures.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/dashboard-page-dark.png") : QStringLiteral("/dashboard-page-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // A pixel close to the corner lies on the page's own background, outside the tiles, and shows
    // whether the right appearance was used.
    EXPECT_EQ(picture.pixelColor(2, 2), LanternPalette::page.resolve(dark));
    // A page that failed to draw would be nearly one flat colour. The bound is loose on purpose:
    // it tells a drawn page from a blank one and does not pin the design.
    EXPECT_GT(distinctColours(picture, 128), 32);
    // Under reduced motion the bars stand at their full heights at once: the peak is 104 high.
    double tallest = 0;
    int bars = 0;
    // Counts the bars as well as measuring them: the day with no tokens must still have one,
    // making seven, and the tallest belongs to the 910'000 peak.
    for (QQuickItem *bar : named(page, "dashboardWeekArtBar")) {
        tallest = std::max(tallest, bar->height());
        ++bars;
    }
    EXPECT_EQ(bars, 7);
    EXPECT_DOUBLE_EQ(tallest, 104);
}

// Bool() runs the test with false and then true, that is light and then dark, and appearanceName
// supplies the suffix that tells the two apart.
INSTANTIATE_TEST_SUITE_P(Appearances, DashboardPagePicture, ::testing::Bool(), appearanceName);

#include "DashboardViewsTest.moc"
