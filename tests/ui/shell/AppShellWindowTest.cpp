// The real shell window, offscreen, with test parts: when a show does nothing, the places it falls back to, one
// window while it is open and a new centred one after a close, the question dropped by every show and by the
// dialog, the settings router followed both ways, the sidebar's rows and the pager driven with the pointer, the
// sidebar laid out without overlaps at two window heights and scrolled to each focused row, the
// content rebuilt when fresh parts list other features, and pictures of the window in light and dark, expanded
// and folded (test-artifacts/shell-window-*.png).
#include "../kit/LanternTestSupport.h"
#include "SidebarFakes.h"

#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "disk/DiskQuestion.h"
#include "platform/Preferences.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsRouter.h"
#include "ui/kit/LanternFocus.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
#include "ui/shell/AppShellModel.h"
#include "ui/shell/AppShellWindow.h"

#include "AppShellEntriesForTests.h"
#include "RunTask.h"
#include "TempHome.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>

// The QML modules are linked in as static plugins. The macro refers to each plugin's class, so the
// linker keeps it and its types can be found when QML imports the module.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)

using tarnwick::AppShellModel;
using tarnwick::AppShellWindow;
using tarnwick::AwakeModel;
using tarnwick::AwakePlace;
using tarnwick::AwakeView;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::DashboardPlace;
using tarnwick::DiskPlace;
using tarnwick::DiskQuestion;
using tarnwick::DiskView;
using tarnwick::SettingsPlace;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::ShellPage;
using tarnwick::ShellParts;
using tarnwick::ShellPlace;
using tarnwick::ShellRegistry;
using tarnwick::test::registerTheAppsShellEntries;
using namespace tarnwick::test;

namespace {

// A page of a feature module: it only shows which one it is.
const char kPageQml[] = R"(import QtQuick
Item {
    property QtObject shell
    property string label
    objectName: "testPage"
    Text { text: parent.label; textFormat: Text.PlainText }
}
)";

// Every item of `root`'s visual tree named `objectName`, top to bottom.
QList<QQuickItem *> allParts(QQuickItem *root, const QString &objectName) {
    // Searches depth first below the root, which is not itself a candidate. isVisible() is false
    // for an item with a hidden ancestor too, so nothing inside a hidden part of the window is
    // returned.
    QList<QQuickItem *> found;
    // A missing root gives an empty list. Callers can hand over the result of another search, or
    // the content of a shell without a window, without checking it first.
    if (root == nullptr) {
        return found;
    }
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName && child->isVisible()) {
            found << child;
        }
        found << allParts(child, objectName);
    }
    // Orders by position in the scene, because child order need not be the order on the screen.
    // The sort is stable, so items at the same height keep the order of the tree.
    std::stable_sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

// Reads the QML property by name. An item without a title gives an empty string, which then shows
// up in the compared list instead of being dropped.
QStringList titlesOf(const QList<QQuickItem *> &items) {
    QStringList titles;
    for (QQuickItem *item : items) {
        titles << item->property("title").toString();
    }
    return titles;
}

// The shown item named `objectName`, or none.
QQuickItem *shownPart(QQuickItem *root, const char *objectName) {
    // With several matches this is the topmost one.
    const QList<QQuickItem *> found = allParts(root, QString::fromLatin1(objectName));
    return found.isEmpty() ? nullptr : found.first();
}

// Gives null when no shown row has the title. Some tests want exactly that to prove that a row is
// missing; the others pass the result to click(), which fails on null.
QQuickItem *rowTitled(QQuickItem *root, const char *objectName, const QString &title) {
    for (QQuickItem *item : allParts(root, QString::fromLatin1(objectName))) {
        if (item->property("title").toString() == title) {
            return item;
        }
    }
    return nullptr;
}

void click(QQuickItem *item) {
    // A failed assertion leaves this function and not the test that called it: the failure is
    // recorded and the test goes on with its next line.
    ASSERT_NE(item, nullptr);
    // A frame first, so that the positioners have placed what was just made.
    item->window()->grabWindow();
    // The middle of the item in scene coordinates, which are also the window's. An item 30 wide
    // and 20 high at (10, 100) is clicked at (25, 110).
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // The click goes to the window and not to the item, so whatever lies on top at that point
    // receives it. A row covered by another item, or scrolled out of sight, would not react.
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
    // Lets the events queued by the click run, so that the checks after the call see their
    // effects.
    QCoreApplication::processEvents();
}

class AppShellWindowTest : public ::testing::Test {
protected:
    AppShellWindowTest()
        : preferences(home.file(QStringLiteral("prefs.json"))) {
        // Modules are then looked up among the compiled-in resources, where addresses such as
        // qrc:/Tarnwick/Dashboard/DashboardPage.qml lie.
        engine.addImportPath(QStringLiteral("qrc:/"));
        shell.setQmlEngine(&engine);
        shell.setPreferences(&preferences);
        // The page is loaded by address, so its source is written to a real file in the temporary
        // home first.
        pageUrl = QUrl::fromLocalFile(home.write(QStringLiteral("qml/Page.qml"), kPageQml));
        registerTheAppsShellEntries(shell.registry(), false);
        // Three features share one page file and differ in the label they hand it, which is how
        // shownPage() tells them apart. Leaderboard is left without a page on purpose: a test uses
        // it to check the empty detail.
        for (const char *feature : {"dashboard", "awake", "crew"}) {
            const QString title = shell.registry().feature(QString::fromLatin1(feature))->title;
            // The title is captured by value, because the function is called long after this pass
            // of the loop has ended.
            shell.registry().registerPage({QString::fromLatin1(feature), pageUrl,
                                           [title](const ShellParts &) {
                                               return QVariantMap{{QStringLiteral("label"), title}};
                                           },
                                           false});
        }
        // Answers with a new set of parts whenever it is called, built from the flags as they
        // stand then. No value at all means that there is nothing to show yet.
        shell.parts = [this]() -> std::optional<ShellParts> {
            if (!hasParts) {
                return std::nullopt;
            }
            ShellParts parts;
            // Awake is turned off by leaving its object out, the crew by naming it in switchedOff.
            // The two fall-back cases in the tests depend on this difference.
            if (withAwake) {
                parts.objects.insert(QStringLiteral("awake"), awake.get());
            }
            parts.objects.insert(QStringLiteral("disk"), &disk);
            if (!crewEnabled) {
                parts.switchedOff.insert(QStringLiteral("crew"));
            }
            parts.settingsRouter = &settings;
            // Counts its calls, so a test can tell an open window that keeps its settings page
            // from a new window that makes another.
            parts.makeSettings = [this] {
                ++settingsMade;
                return ShellPage{pageUrl, {{QStringLiteral("label"), QStringLiteral("Settings page")}}};
            };
            return parts;
        };
    }

    ~AppShellWindowTest() override {
        // Closes a window that a test left open while the objects it uses are still alive, since
        // the members are destroyed after this body has run.
        if (shell.window() != nullptr) {
            shell.window()->close();
        }
    }

    // Asked from the shell at every use and not stored, because a window built after a close has a
    // content item and a model of its own.
    QQuickItem *content() const { return shell.content(); }
    AppShellModel *model() const { return shell.model(); }
    // Feature rows first and the Settings row after them, whatever their positions, so Settings is
    // last in the expected lists. With the sidebar folded there are no feature rows to find.
    QStringList sidebarTitles() const {
        return titlesOf(allParts(content(), QStringLiteral("shellFeatureRow"))) +
               titlesOf(allParts(content(), QStringLiteral("shellSettingsRow")));
    }
    // The label of the page the detail shows, or empty.
    QString shownPage() const {
        // Takes the first page whose host is visible and returns its label, which the fixture sets
        // to the feature's title or to "Settings page". With no such page the result is an empty
        // string.
        for (QQuickItem *page : allParts(content(), QStringLiteral("testPage"))) {
            QQuickItem *host = page->parentItem();
            if (host != nullptr && host->isVisible()) {
                return page->property("label").toString();
            }
        }
        return {};
    }

    TempHome home;
    tarnwick::platform::Preferences preferences;
    // Reduced motion for the whole fixture: a fold changes the width at once, so a test can check
    // it on the next line without waiting.
    ReduceMotionScope still{true};
    QQmlEngine engine;
    SettingsRouter settings;
    FakeDiskMonitor disk;
    // Built with true, so this model has the "Lid closed" page. It reaches the shell when
    // withAwake is set.
    std::unique_ptr<AwakeModel> awake = std::make_unique<AwakeModel>(true);
    bool hasParts = true;
    bool withAwake = false;
    bool crewEnabled = false;
    int settingsMade = 0;
    QUrl pageUrl;
    // Declared last so that it is destroyed first: it holds the addresses of the engine and the
    // preferences, and its parts function reads the other members.
    AppShellWindow shell;
};

// Centred on the screen's usable area, to the pixel that halving an odd size leaves.
void expectCentred(QQuickWindow *window, QScreen *screen) {
    // Compares the two centres, which QRect works out in whole pixels. On an area 1366 wide the
    // centre is 682, and a window of 870 placed at 248 has its centre at 682 too; on an area 1367
    // wide the centre is 683 and the offset is 1. The limit of 2 leaves room for such halves.
    const QPoint offset = QRect(window->position(), window->size()).center() - screen->availableGeometry().center();
    EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 2) << offset.y();
}

// The action does nothing: the tests look at whether a question stands, and the dialog test
// presses Cancel.
DiskQuestion question() {
    return DiskQuestion(QStringLiteral("trash"), QStringLiteral("Clear the scratch folders?"),
                        QStringLiteral("They go to the bin."), QStringLiteral("Clear"),
                        []() -> QCoro::Task<void> { co_return; });
}

} // namespace

TEST_F(AppShellWindowTest, AShowWithoutPartsChangesNothingAndShowsNoWindow) {
    // A shell without a parts function at all is the first case; the fixture's shell, whose
    // function returns no value, is the second. Both must leave the place on the dashboard they
    // started with.
    AppShellWindow bare;
    bare.show(DashboardPlace::leaderboard());
    EXPECT_EQ(bare.window(), nullptr);
    EXPECT_EQ(bare.router().place(), DashboardPlace::dashboard());

    hasParts = false;
    // Asked before the show that does nothing, to check that the question survives it. A show that
    // does open or move the window would drop it.
    shell.router().ask(QVariant::fromValue(question()));
    shell.show(SettingsPlace::of(SettingsTab::logs));
    EXPECT_EQ(shell.window(), nullptr);
    EXPECT_EQ(shell.router().place(), DashboardPlace::dashboard());
    EXPECT_TRUE(shell.router().asking());
    // The tab is still General and no settings router is attached, so the refused show did not
    // even begin to hand its place on.
    EXPECT_EQ(settings.tab(), SettingsTab::preferences);
    EXPECT_EQ(shell.router().settingsRouter(), nullptr);
}

TEST_F(AppShellWindowTest, PlacesThePartsCannotShowOpenTheCleanUpOverview) {
    struct Case {
        ShellPlace place;
        bool crew;
        bool awakeModel;
        ShellPlace shown;
    };
    const ShellPlace overview = DiskPlace::of(DiskView::Page::overview());
    const std::vector<Case> cases{
        {CrewPlace::of(CrewPage::hire()), false, true, overview},
        {CrewPlace::of(CrewPage::hire()), true, false, CrewPlace::of(CrewPage::hire())},
        {AwakePlace::of(AwakeView::Page::timer), true, false, overview},
        {AwakePlace::of(AwakeView::Page::timer), false, true, AwakePlace::of(AwakeView::Page::timer)},
        {DashboardPlace::leaderboard(), false, false, DashboardPlace::leaderboard()},
    };
    // The window stays open from case to case, so every show has to judge its place by the parts
    // made for that show and not by those the window was built with. Crew places depend on the
    // crew switch alone, and Awake places on the model alone.
    for (const Case &c : cases) {
        crewEnabled = c.crew;
        withAwake = c.awakeModel;
        shell.show(c.place);
        EXPECT_EQ(shell.router().place(), c.shown) << c.place.name().toStdString();
    }
}

TEST_F(AppShellWindowTest, TheWindowIsFixedCentredAndTitledAndOneWhileItIsOpen) {
    // Counts the windows built. It stays at 1 while the window is open and moves to 2 with the
    // first show after a close.
    QSignalSpy built(&shell, &AppShellWindow::windowBuilt);
    shell.show(DashboardPlace::dashboard());
    QQuickWindow *first = shell.window();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The expected height is taken from the same rule that the model's own test checks with fixed
    // numbers, so this test holds on a screen of any height.
    const int height = AppShellModel::windowHeight(screen->availableGeometry().height());
    EXPECT_EQ(first->title(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(first->size(), QSize(870, height));
    // Equal smallest and largest sizes are what keep the window from being resized.
    EXPECT_EQ(first->minimumSize(), first->maximumSize());
    expectCentred(first, screen);
    EXPECT_EQ(first->color(), tarnwick::Palette::surface.resolve(false));
    EXPECT_EQ(content()->size(), QSizeF(870, height));
    EXPECT_EQ(shownPage(), QStringLiteral("Dashboard"));
    EXPECT_EQ(settingsMade, 1);

    // Two things in one show: a standing question, which must go, and a crew place while the crew
    // is off, which must turn into the clean-up overview.
    shell.router().ask(QVariant::fromValue(question()));
    shell.show(CrewPlace::of(CrewPage::overview()));
    EXPECT_EQ(shell.window(), first);
    EXPECT_EQ(built.count(), 1);
    EXPECT_EQ(settingsMade, 1) << "the open window keeps its settings page";
    EXPECT_FALSE(shell.router().asking()) << "every show drops the question";
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::overview()));

    // The window's own close, as a window manager would do it, and not the shell's close(). The
    // shell has to notice it, or the next show would return to a closed window.
    first->close();
    EXPECT_FALSE(shell.isOpen());
    shell.router().ask(QVariant::fromValue(question()));
    shell.show(DashboardPlace::leaderboard());
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_NE(shell.window(), first);
    EXPECT_EQ(built.count(), 2);
    // The settings page belongs to the window, so the second window makes a second one.
    EXPECT_EQ(settingsMade, 2);
    EXPECT_TRUE(shell.isOpen());
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_FALSE(shell.router().asking());
    expectCentred(shell.window(), screen);
    EXPECT_EQ(shell.router().place(), DashboardPlace::leaderboard());
    // The fixture registers no page for the leaderboard. The place is still shown and its detail
    // is simply empty.
    EXPECT_EQ(shownPage(), QString()) << "an unregistered page is an empty detail";
}

// The app's own close (a sign-out, the setup guide run again) lets the window go with what it showed; the next
// show builds a new window on new parts.
TEST_F(AppShellWindowTest, TheAppsCloseLetsTheWindowGo) {
    shell.show(SettingsPlace::of(SettingsTab::tools));
    // These pointers turn null when their object is deleted, which makes it possible to wait for
    // the deletion of the window and its content without touching freed memory.
    QPointer<QQuickWindow> first = shell.window();
    QPointer<QQuickItem> view = content();
    ASSERT_NE(first, nullptr);
    shell.close();
    EXPECT_FALSE(shell.isOpen());
    // The shell forgets the window at once, while the deletion itself may come later from the
    // event loop. That is why the next check waits and this one does not.
    EXPECT_EQ(shell.window(), nullptr);
    EXPECT_TRUE(tarnwick::test::waitUntil([&] { return first.isNull() && view.isNull(); }))
        << "the window and its view go";
    shell.close(); // with no window: nothing to do

    shell.show(DashboardPlace::dashboard());
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_TRUE(shell.isOpen());
    EXPECT_EQ(settingsMade, 2) << "the new window has a settings page of its own";
    EXPECT_EQ(shownPage(), QStringLiteral("Dashboard"));
}

// Ctrl+W closes the window as the window manager's close does: the next show builds a new one.
TEST_F(AppShellWindowTest, CtrlWClosesTheWindow) {
    shell.show(SettingsPlace::of(SettingsTab::tools));
    QPointer<QQuickWindow> first = shell.window();
    ASSERT_NE(first, nullptr);
    // The shortcut needs an active window, so the key is sent after the activation has been
    // confirmed.
    first->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    QTest::keyClick(first, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(tarnwick::test::waitUntil([&] { return !shell.isOpen(); })) << "Ctrl+W left the window open";
    shell.show(DashboardPlace::dashboard());
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_TRUE(shell.isOpen());
    EXPECT_EQ(shownPage(), QStringLiteral("Dashboard"));
}

TEST_F(AppShellWindowTest, TheSidebarListsTheFeaturesOfTheParts) {
    // Sounds is shown by the settings page but has a row of its own. Its row must be open, the
    // Settings row closed, and the detail must hold the settings page.
    shell.show(SettingsPlace::of(tarnwick::SoundsSettingsTab::key));
    EXPECT_EQ(sidebarTitles(), QStringList({"Dashboard", "Leaderboard", "Clean up", "Infra costs", "Screensaver",
                                            "Sounds", "Settings"}));
    EXPECT_TRUE(rowTitled(content(), "shellFeatureRow", "Sounds")->property("open").toBool());
    EXPECT_FALSE(allParts(content(), "shellSettingsRow").first()->property("open").toBool());
    EXPECT_EQ(shownPage(), QStringLiteral("Settings page"));
    // Closing here makes the next show build its sidebar from the start with both optional
    // features on. Adding them to an open window is checked in a test of its own.
    shell.window()->close();

    crewEnabled = true;
    withAwake = true;
    shell.show(SettingsPlace::of(SettingsTab::diagnostics));
    EXPECT_EQ(sidebarTitles(), QStringList({"Dashboard", "Leaderboard", "Crew", "Awake", "Clean up", "Infra costs",
                                            "Screensaver", "Sounds", "Settings"}));
    EXPECT_TRUE(allParts(content(), "shellSettingsRow").first()->property("open").toBool());
    // The settings list marks About while Diagnostics shows.
    QQuickItem *about = rowTitled(content(), "shellPageRow", "About");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->property("selected").toBool());
}

TEST_F(AppShellWindowTest, RowsAndThePagerMoveThePlace) {
    shell.show(DiskPlace::of(DiskView::Page::history()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window()));
    // The first refresh comes from opening the window inside the feature. The clicks up to the
    // dashboard stay inside it and leave the count at 1.
    EXPECT_EQ(disk.refreshes, std::vector<double>{60}) << "a window opened on clean-up refreshes it";

    // The open feature's row brings it back to its first page, without a refresh.
    click(rowTitled(content(), "shellFeatureRow", "Clean up"));
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::overview()));
    click(rowTitled(content(), "shellPageRow", "Worktrees"));
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::worktrees()));
    EXPECT_EQ(disk.refreshes.size(), 1u);

    // Leaving for the dashboard is what makes the next click on Clean up count as an entry and
    // brings the count to 2.
    click(rowTitled(content(), "shellFeatureRow", "Dashboard"));
    EXPECT_EQ(shell.router().place(), DashboardPlace::dashboard());
    click(rowTitled(content(), "shellFeatureRow", "Clean up"));
    EXPECT_EQ(disk.refreshes.size(), 2u) << "moving in from another feature refreshes";

    // Settings, then its list.
    click(allParts(content(), "shellSettingsRow").first());
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::preferences));
    click(rowTitled(content(), "shellPageRow", "Account"));
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::account));
    // The click moved the place, and the settings router has to end on the same tab, as the page
    // in the detail may be driven by either.
    EXPECT_EQ(settings.tab(), SettingsTab::account);

    // Folded on Logs: the pager reads About, goes back to Account, and has no next page.
    QQuickItem *collapse = shownPart(content(), "shellCollapseButton");
    ASSERT_NE(collapse, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(collapse)->text(QAccessible::Name),
              QStringLiteral("Hide the sidebar"));
    click(collapse);
    ASSERT_TRUE(model()->collapsed());
    // Looked up again, because the folded sidebar has a button of its own under the same name and
    // the earlier one is now hidden.
    collapse = shownPart(content(), "shellCollapseButton");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(collapse)->text(QAccessible::Name),
              QStringLiteral("Show the sidebar"));
    // Folding swaps the rows for the rail: no feature row is left to find, and the rail has one
    // button per listed feature, with Settings again apart.
    EXPECT_TRUE(allParts(content(), "shellFeatureRow").isEmpty());
    EXPECT_EQ(titlesOf(allParts(content(), "shellRailButton")),
              QStringList({"Dashboard", "Leaderboard", "Clean up", "Infra costs", "Screensaver", "Sounds"}));
    QQuickItem *settingsButton = part(content(), "shellSettingsRailButton");
    ASSERT_NE(settingsButton, nullptr);
    EXPECT_TRUE(settingsButton->property("open").toBool());

    // The change comes from the settings router this time. The window follows it because a
    // settings page is showing.
    settings.setTab(SettingsTab::logs);
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::logs));
    QQuickItem *pager = part(content(), "shellPagerOverlay");
    ASSERT_NE(pager, nullptr);
    EXPECT_TRUE(pager->isVisible());
    EXPECT_EQ(pager->property("title").toString(), QStringLiteral("About"));
    QQuickItem *next = part(pager, "shellPagerNext");
    ASSERT_NE(next, nullptr);
    // Logs stands for About, the last entry of the list, so there is nothing to go on to.
    EXPECT_FALSE(next->isEnabled());
    click(part(pager, "shellPagerPrevious"));
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::account));

    click(rowTitled(content(), "shellRailButton", "Dashboard"));
    EXPECT_EQ(shell.router().place(), DashboardPlace::dashboard());
    // The sidebar is still folded. The pager is hidden because the dashboard has no pages to walk.
    EXPECT_FALSE(part(content(), "shellPagerOverlay")->isVisible()) << "no pager on the dashboard";
}

// Whether `root` or an item inside it shows `text`.
bool showsText(QQuickItem *root, const QString &text) {
    // Lets a search that found nothing be passed straight in; the answer is then false.
    if (root == nullptr) {
        return false;
    }
    // The match is on the whole text and on a visible item. An item that does not match is still
    // searched, because the text may belong to something inside it.
    if (root->isVisible() && root->property("text").toString() == text) {
        return true;
    }
    const QList<QQuickItem *> children = root->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem *child) { return showsText(child, text); });
}

// The clean-up feature's own page, as the app registers it, over the fixture's disk monitor.
void registerDiskPage(AppShellWindow &shell) {
    // Kept out of the fixture's constructor, so that just the tests that look inside this page
    // load the real one. The monitor is taken from the parts when the properties are made.
    shell.registry().registerPage(
        {QStringLiteral("cleanUp"), ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskView")),
         [](const ShellParts &parts) {
             return QVariantMap{{QStringLiteral("monitor"), QVariant::fromValue(parts.object(QStringLiteral("disk")))}};
         },
         false});
}

TEST_F(AppShellWindowTest, EachKeepFastRowOpensThePageOfItsTitle) {
    registerDiskPage(shell);
    shell.show(DiskPlace::of(DiskView::Page::overview()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window()));
    // Searches within the speed section alone, so the rows of the other clean-up sections are not
    // in the list.
    const QList<QQuickItem *> rows = allParts(shownPart(content(), "diskSidebarSpeed"), "shellPageRow");
    ASSERT_EQ(titlesOf(rows), QStringList({"File indexing", "Backups", "Synced folders"}));
    // The rows were collected once, before the first click. Going on with the same items works
    // because the sidebar keeps its rows while the place moves within the feature.
    for (QQuickItem *row : rows) {
        const QString title = row->property("title").toString();
        click(row);
        // Looked up after every click, since each page brings its own header. Its title has to be
        // the one on the row that was clicked.
        QQuickItem *header = shownPart(content(), "diskPaneHeader");
        ASSERT_NE(header, nullptr) << title.toStdString();
        EXPECT_EQ(header->property("title").toString(), title);
    }
    for (const char *gone : {"Build folders", "Simulators", "Spotlight", "iCloud"}) {
        EXPECT_EQ(rowTitled(content(), "shellPageRow", QString::fromLatin1(gone)), nullptr) << gone;
    }
}

TEST_F(AppShellWindowTest, TheSyncedFoldersPageListsTheRepositoriesInADropboxFolder) {
    // Everything is laid out under the fake monitor's own home: one repository inside the Dropbox
    // folder and one outside it, each recognised by its .git folder.
    const QDir diskHome(disk.home());
    ASSERT_TRUE(diskHome.mkpath(".dropbox") && diskHome.mkpath("Dropbox/shop/src") &&
                diskHome.mkpath("Dropbox/shop/.git") && diskHome.mkpath("Code/tool/.git"));
    // Makes the folder of the file first, since opening a file for writing does not create missing
    // folders.
    const auto write = [&](const QString &relative, const QByteArray &bytes) {
        ASSERT_TRUE(diskHome.mkpath(QFileInfo(diskHome.filePath(relative)).path()));
        QFile file(diskHome.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Tells where the Dropbox folder is. Without it, nothing but the folder's name would connect
    // Dropbox/shop with Dropbox.
    write(".dropbox/info.json", R"({"personal": {"path": ")" + diskHome.filePath("Dropbox").toUtf8() + R"("}})");
    // This session ran in Dropbox/shop/src, below the top of the repository. The row expected
    // later is named "shop", so the search has to climb to the folder that holds .git.
    write(".claude/projects/shop/s.jsonl", R"({"cwd":")" + diskHome.filePath("Dropbox/shop/src").toUtf8() + "\"}\n");
    write(".claude/projects/tool/s.jsonl", R"({"cwd":")" + diskHome.filePath("Code/tool").toUtf8() + "\"}\n");
    // Run to its end before the window opens, so the page finds its data on the first showing. The
    // assertion after it stops the test if nothing was gathered.
    runTask(disk.speed().refresh(0));
    ASSERT_TRUE(disk.speed().icloud());
    registerDiskPage(shell);

    shell.show(DiskPlace::of(DiskView::Page::icloud()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window()));
    QQuickItem *header = shownPart(content(), "diskPaneHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->property("title").toString(), QStringLiteral("Synced folders"));
    const QList<QQuickItem *> listed = allParts(content(), "icloudRow");
    ASSERT_EQ(listed.size(), 1) << "the project outside Dropbox is not listed";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(listed.first())->text(QAccessible::Name), QStringLiteral("shop"));
    EXPECT_TRUE(showsText(listed.first(), QStringLiteral("Dropbox")));
    EXPECT_TRUE(showsText(listed.first(), QStringLiteral("Copy prompt")));
}

TEST_F(AppShellWindowTest, EveryControlIsReachedWithTabHasANameAndWorksWithSpace) {
    shell.show(DiskPlace::of(DiskView::Page::overview()));
    QQuickWindow *window = shell.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A frame first, so that the items are laid out before the focus is moved among them.
    window->grabWindow();
    QStringList names;
    QSet<QQuickItem *> reached;
    // Tab goes round the window, so meeting an item for the second time means that the circle is
    // closed. The limit of 80 stops the loop if that never happens.
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (reached.contains(focused)) {
            break;
        }
        reached.insert(focused);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        names << accessible->text(QAccessible::Name);
    }
    // A sample from every part of the window: the fold button, feature rows, page rows of two
    // sections, Settings, and a control outside the list of pages.
    for (const char *name : {"Hide the sidebar", "Dashboard", "Clean up", "Worktrees", "History", "File indexing",
                             "Sounds", "Settings", "Check again"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << " in " << names.join(", ").toStdString();
    }
    // An empty name in the list would be a control that a screen reader cannot announce.
    EXPECT_FALSE(names.contains(QString())) << names.join(", ").toStdString();

    // Space on the focused Worktrees row opens its page.
    while (window->activeFocusItem() == nullptr ||
           QAccessible::queryAccessibleInterface(window->activeFocusItem())->text(QAccessible::Name) !=
               QStringLiteral("Worktrees")) {
        QTest::keyClick(window, Qt::Key_Tab);
    }
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::worktrees()));

    // Return on Dashboard opens it, and the row keeps the focus: the rows stay while the place moves.
    auto focusedName = [&] {
        // Returns an empty name when nothing has the focus, so the loop below goes on pressing Tab
        // instead of reading a null item.
        QQuickItem *focused = window->activeFocusItem();
        return focused == nullptr ? QString() : QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
    };
    for (int i = 0; i < 80 && focusedName() != QStringLiteral("Dashboard"); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
    }
    ASSERT_EQ(focusedName(), QStringLiteral("Dashboard"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(shell.router().place(), DashboardPlace::dashboard());
    // The focus would be lost here if the move to another feature rebuilt the rows, because the
    // focused item would be gone.
    EXPECT_EQ(focusedName(), QStringLiteral("Dashboard"));
}

TEST_F(AppShellWindowTest, AClosedWindowNoLongerActsOnThePlace) {
    shell.show(DashboardPlace::dashboard());
    QQuickWindow *first = shell.window();
    first->close();
    // Moves the router directly, without a show. A model left behind by the closed window would
    // see this as an entry into the clean-up feature and refresh.
    shell.router().setPlace(DiskPlace::of(DiskView::Page::overview()));
    EXPECT_TRUE(disk.refreshes.empty()) << "the closed window's view does not refresh the clean-up data";
    // Goes back out, so that the next show is again an entry. The list must then hold exactly one
    // refresh, the new window's.
    shell.router().setPlace(DashboardPlace::dashboard());
    shell.show(DiskPlace::of(DiskView::Page::overview()));
    EXPECT_EQ(disk.refreshes, std::vector<double>{60}) << "only the new window's first showing refreshes";
}

TEST_F(AppShellWindowTest, TheSidebarFoldsAtOnceUnderReducedMotionAndGlidesOtherwise) {
    shell.show(DashboardPlace::dashboard());
    QQuickItem *column = part(content(), "shellSidebarColumn");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), 188);
    model()->toggleSidebar();
    EXPECT_EQ(column->width(), 78) << "reduced motion: no animation";
    model()->toggleSidebar();
    EXPECT_EQ(column->width(), 188);

    // Overrides the fixture's reduced motion until the end of the test, so the next fold is
    // animated.
    ReduceMotionScope moving(false);
    model()->toggleSidebar();
    // Read before the event loop has run again, so the animation has not taken a step yet. A jump
    // to 78 would show up here.
    EXPECT_EQ(column->width(), 188) << "the fold starts from where the sidebar was";
    EXPECT_TRUE(waitUntil([&] { return column->width() == 78; }));
}

TEST_F(AppShellWindowTest, TheFoldedSidebarSurvivesAClosedWindow) {
    shell.show(DashboardPlace::dashboard());
    model()->toggleSidebar();
    // The model goes with the window, so the folded state in the next window has to come from the
    // preferences.
    shell.window()->close();
    shell.show(DashboardPlace::dashboard());
    EXPECT_TRUE(model()->collapsed());
    // Both halves are checked: the rail is shown and the full sidebar is not, so the new window
    // did not merely record the state without drawing it.
    EXPECT_NE(shownPart(content(), "shellRail"), nullptr);
    EXPECT_EQ(shownPart(content(), "shellSidebar"), nullptr);
}

TEST_F(AppShellWindowTest, TheWindowAndTheSettingsRouterFollowEachOther) {
    // A fresh run opens General; "Settings…" later returns to the page last shown.
    shell.show(SettingsPlace::of(settings.tab()));
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::preferences));

    shell.show(SettingsPlace::of(SettingsTab::logs));
    // One direction: a show of a settings place sets the tab. The next step takes the other one
    // and sets the tab from the settings side.
    EXPECT_EQ(settings.tab(), SettingsTab::logs);
    // "Back to About" on the Logs page sets the router; the window follows.
    settings.setTab(SettingsTab::about);
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::about));

    // The diagnostics action while the crew shows.
    crewEnabled = true;
    shell.show(CrewPlace::of(CrewPage::overview()));
    // Comes from another feature, so the window has to change to the settings page and pick the
    // tab within one show.
    shell.show(SettingsPlace::of(SettingsTab::diagnostics));
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::diagnostics));
    EXPECT_TRUE(rowTitled(content(), "shellPageRow", "About")->property("selected").toBool());

    // On the dashboard a new tab leaves the window; the next "Settings…" opens it.
    shell.show(DashboardPlace::dashboard());
    settings.setTab(SettingsTab::tools);
    // The settings router moves the window only while a settings page is showing. Here it just
    // keeps the tab, and the show that follows reads it from there.
    EXPECT_EQ(shell.router().place(), DashboardPlace::dashboard());
    shell.show(SettingsPlace::of(settings.tab()));
    EXPECT_EQ(shell.router().place(), SettingsPlace::of(SettingsTab::tools));
}

TEST_F(AppShellWindowTest, DismissingTheDialogClearsTheQuestion) {
    shell.show(DiskPlace::of(DiskView::Page::overview()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window()));
    // The dialog appears because a question stands on the router; nothing else opens it.
    model()->ask(QVariant::fromValue(question()));
    QQuickItem *dialog = part(content(), "diskDialog");
    ASSERT_NE(dialog, nullptr);
    click(part(dialog, "diskDialogCancel"));
    // The question and the dialog are waited for separately, because the dialog may still be on
    // its way out when the question is already gone.
    EXPECT_TRUE(waitUntil([&] { return !shell.router().asking(); }));
    EXPECT_TRUE(waitUntil([&] { return shownPart(content(), "diskDialog") == nullptr; }));
}

TEST_F(AppShellWindowTest, FreshPartsWithAnAwakeModelRebuildTheOpenWindowsContent) {
    shell.show(DashboardPlace::dashboard());
    QQuickWindow *window = shell.window();
    EXPECT_FALSE(sidebarTitles().contains("Awake"));

    // Read by the parts function at the next show. The open window was built without Awake and has
    // to gain the row, the page list, the footer and the page.
    withAwake = true;
    shell.show(AwakePlace::of(AwakeView::Page::timer));
    EXPECT_EQ(shell.window(), window) << "the same window";
    // The sidebar is made anew for the new features while the settings page is carried over, so
    // whatever was entered there is not lost to a change of parts.
    EXPECT_EQ(settingsMade, 1) << "and the same settings page";
    EXPECT_EQ(shell.router().place(), AwakePlace::of(AwakeView::Page::timer));
    EXPECT_TRUE(sidebarTitles().contains("Awake"));
    QQuickItem *pages = shownPart(content(), "awakeSidebarPages");
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible());
    EXPECT_TRUE(rowTitled(content(), "shellPageRow", "Timer")->property("selected").toBool());
    EXPECT_EQ(shownPage(), QStringLiteral("Awake"));
    EXPECT_NE(shownPart(content(), "awakeSidebarFooter"), nullptr);

    // The crew switched on is listed too; switched off, its place falls back.
    crewEnabled = true;
    shell.show(CrewPlace::of(CrewPage::digest()));
    EXPECT_TRUE(sidebarTitles().contains("Crew"));
    EXPECT_EQ(shownPage(), QStringLiteral("Crew"));
    // Turned off with the crew page open, and then asked for the very same place: the row has to
    // go, and the place must fall back even though it has not changed.
    crewEnabled = false;
    shell.show(CrewPlace::of(CrewPage::digest()));
    EXPECT_FALSE(sidebarTitles().contains("Crew"));
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::overview()));
    EXPECT_EQ(shell.window(), window);
}

// A stand-in for the crew's page list, as tall as the real one.
const char kCrewPagesQml[] = R"(import QtQuick
import Tarnwick.Shell
ShellPages {
    property QtObject shell
    objectName: "testCrewPages"
    rows: ["Overview", "Digest", "Calendar", "Files", "Hire"].map((title, index) => ({title: title, selected: index === 0}))
}
)";

// What of `item` is drawn: its rectangle in the scene, cut by every clipping item above it.
QRectF shownRect(QQuickItem *item) {
    // Starts from the whole item and cuts it by each clipping ancestor. A row from 100 to 140 in a
    // list clipped at 120 gives 100 to 120; a row scrolled out entirely gives an empty rectangle.
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *above = item->parentItem(); above != nullptr; above = above->parentItem()) {
        if (above->clip()) {
            rect &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        }
    }
    return rect;
}

bool overlaps(const QRectF &a, const QRectF &b) {
    // Half a point of shared width or height is allowed, so neighbours that touch or are placed at
    // fractions do not count. Rows from 0 to 40 and from 39.6 to 80 share 0.4 and pass.
    const QRectF both = a & b;
    return both.width() > 0.5 && both.height() > 0.5;
}

bool inside(QQuickItem *item, QQuickItem *ancestor) {
    // Starts with the item itself, so an item counts as being inside itself.
    for (QQuickItem *above = item; above != nullptr; above = above->parentItem()) {
        if (above == ancestor) {
            return true;
        }
    }
    return false;
}

// Every feature on, the window as tall as the primary screen allows and as tall as a 1366×768 screen leaves, each
// feature's list open in turn and then Settings': no two rows of the sidebar (nor its footer) are drawn over each
// other, the feature list keeps 12 points above the Settings column, and every control of the sidebar, reached
// with Tab, is brought wholly into view inside the window.
TEST_F(AppShellWindowTest, TheSidebarNeverOverlapsItselfAndScrollsToEveryRow) {
    crewEnabled = true;
    withAwake = true;
    shell.registry().registerSidebarPages(
        {QStringLiteral("crew"), QUrl::fromLocalFile(home.write(QStringLiteral("qml/CrewPages.qml"), kCrewPagesQml)),
         nullptr, false});
    shell.show(DashboardPlace::dashboard());
    QQuickWindow *window = shell.window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *sidebar = part(content(), "shellSidebar");
    ASSERT_NE(sidebar, nullptr);

    // 790 is the tallest the window gets, and 688 is what windowHeight() gives for 768, that is
    // 768 less 80.
    for (const int height : {790, 688}) {
        // The window is held by equal smallest and largest sizes, so both have to be moved along
        // with the size or the resize would be limited by the old ones.
        window->setMinimumSize(QSize(870, height));
        window->setMaximumSize(QSize(870, height));
        window->resize(870, height);
        // The content follows the window through the event loop. Measuring before it has arrived
        // would use positions of the former height.
        ASSERT_TRUE(waitUntil([&] { return content()->height() == height; }));
        const QRectF windowRect(0, 0, window->width(), window->height());
        for (const char *feature :
             {"dashboard", "leaderboard", "awake", "cleanUp", "crew", "aws", "screensaver", "sounds", "settings"}) {
            model()->select(QString::fromLatin1(feature));
            // Draws a frame, which makes the positioners place the rows of the list that has just
            // opened.
            window->grabWindow();
            const std::string where = std::to_string(height) + " high, " + feature + " open";
            SCOPED_TRACE(where);
            QList<QQuickItem *> rows;
            for (const char *name : {"shellCollapseButton", "shellFeatureRow", "shellPageRow", "shellSettingsRow",
                                     "awakeSidebarFooter", "diskSidebarFooter"}) {
                for (QQuickItem *row : allParts(sidebar, QString::fromLatin1(name))) {
                    rows << row;
                }
            }
            ASSERT_FALSE(rows.isEmpty());
            QQuickItem *settingsRow = shownPart(sidebar, "shellSettingsRow");
            ASSERT_NE(settingsRow, nullptr);
            // Measured whole and not as drawn, so a Settings row cut off by the window's edge
            // fails here.
            EXPECT_TRUE(windowRect.contains(
                settingsRow->mapRectToScene(QRectF(0, 0, settingsRow->width(), settingsRow->height()))));
            const double settingsTop = settingsRow->mapToScene(QPointF()).y();
            const QQuickItem *settingsColumn = settingsRow->parentItem();
            for (int i = 0; i < rows.size(); ++i) {
                // A row scrolled out of the list has an empty rectangle. It passes the window
                // check and overlaps nothing; the Tab round below is what proves that it can be
                // reached.
                const QRectF a = shownRect(rows[i]);
                EXPECT_TRUE(a.isEmpty() || windowRect.contains(a)) << rows[i]->objectName().toStdString();
                // Rows in the Settings column, its page list among them, may lie next to the
                // Settings row. The cast is there because inside() takes a pointer to non-const;
                // nothing is changed through it.
                if (!a.isEmpty() && !inside(rows[i], const_cast<QQuickItem *>(settingsColumn))) {
                    // Uses the drawn part of the row. With the Settings row starting at 700, the
                    // list may draw down to 688 and no further.
                    EXPECT_LE(a.bottom() + 12, settingsTop)
                        << rows[i]->property("title").toString().toStdString() << " too close to Settings";
                }
                // Starts after i, so each pair is compared once and no row with itself.
                for (int j = i + 1; j < rows.size(); ++j) {
                    EXPECT_FALSE(overlaps(a, shownRect(rows[j])))
                        << rows[i]->property("title").toString().toStdString() << " "
                        << rows[i]->objectName().toStdString() << " over "
                        << rows[j]->property("title").toString().toStdString() << " "
                        << rows[j]->objectName().toStdString();
                }
            }

            // Tab round the window: each control of the sidebar, once focused, is wholly in view.
            QSet<QQuickItem *> wanted;
            for (QQuickItem *row : rows) {
                // The footers were needed for the overlap check but are not asked to take the
                // focus, so they are not waited for.
                if (row->objectName() != QStringLiteral("awakeSidebarFooter") &&
                    row->objectName() != QStringLiteral("diskSidebarFooter")) {
                    wanted.insert(row);
                }
            }
            QSet<QQuickItem *> reached;
            // Ends as soon as all the wanted rows have been met. The limit of 120 presses makes a
            // row that cannot be reached a failed count below and not an endless loop.
            for (int i = 0; i < 120 && reached.size() < wanted.size(); ++i) {
                QTest::keyClick(window, Qt::Key_Tab);
                QQuickItem *focused = window->activeFocusItem();
                // Tab also passes through the detail, whose controls have nothing to do with the
                // sidebar's scrolling.
                if (focused == nullptr || !inside(focused, sidebar)) {
                    continue;
                }
                const QRectF whole = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
                // The drawn part equals the whole only if nothing clips the item, so the list must
                // have scrolled by the time the focus arrives.
                EXPECT_EQ(shownRect(focused), whole)
                    << focused->property("title").toString().toStdString() << " is not wholly in view when focused";
                EXPECT_TRUE(windowRect.contains(whole)) << focused->property("title").toString().toStdString();
                if (wanted.contains(focused)) {
                    reached.insert(focused);
                }
            }
            EXPECT_EQ(reached.size(), wanted.size()) << "every row is reached with Tab";
        }
    }
    // The last row of the feature list can be scrolled to: at 688 with Clean up open, the list is taller than its
    // room, and Sounds, its last feature, comes into view when it takes the focus.
    QQuickItem *list = part(content(), "shellFeatureList");
    ASSERT_NE(list, nullptr);
    model()->select(QStringLiteral("cleanUp"));
    window->grabWindow();
    // The premise of the steps that follow: the rows need more height than the list has. The
    // window is still at 688 from the last pass of the loop.
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    // A scroll bar shows that more lie below, for as long as they do.
    QQuickItem *bar = part(content(), "shellFeatureScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->width(), 0);
    EXPECT_GT(bar->opacity(), 0);
    QQuickItem *sounds = rowTitled(content(), "shellFeatureRow", "Sounds");
    ASSERT_NE(sounds, nullptr);
    // Puts the list back to its top, since the Tab round may have left it scrolled. From here
    // Sounds is at least partly cut off, which the next check confirms.
    list->setProperty("contentY", 0);
    window->grabWindow();
    EXPECT_TRUE(shownRect(sounds).height() < sounds->height()) << "out of view at the top of the list";
    // Given the reason that Tab would give, so the list reacts as it does to the keyboard.
    sounds->forceActiveFocus(Qt::TabFocusReason);
    window->grabWindow();
    EXPECT_EQ(shownRect(sounds), sounds->mapRectToScene(QRectF(0, 0, sounds->width(), sounds->height())));
    EXPECT_GT(list->property("contentY").toDouble(), 0);
}

// The parameter is the appearance: true for dark, false for light. The rest comes from the window
// fixture.
class AppShellWindowPictureTest : public AppShellWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppShellWindowPictureTest, DrawsExpandedAndFolded) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    crewEnabled = true;
    withAwake = true;
    awake->setPower(tarnwick::AwakePower{false, 64, false});
    // In the build folder and not in the temporary home, so the pictures are still there after the
    // test.
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool folded : {false, true}) {
        shell.show(AwakePlace::of(AwakeView::Page::timer));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window()));
        // Toggles only when the state differs from the wanted one, so the picture does not depend
        // on how the window came up. Reduced motion makes the fold complete before the picture is
        // taken.
        if (model()->collapsed() != folded) {
            model()->toggleSidebar();
        }
        EXPECT_EQ(shell.window()->color(), tarnwick::Palette::surface.resolve(dark));
        const QImage picture = shell.window()->grabWindow();
        ASSERT_FALSE(picture.isNull());
        // For example shell-window-dark-folded.png: the four runs write four different files.
        const QString file = folder + QStringLiteral("/shell-window-%1-%2.png")
                                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                               folded ? QStringLiteral("folded") : QStringLiteral("expanded"));
        EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
        // A point at the left edge, half way down, lies in the sidebar, and one near the top right
        // corner in the detail. Each must have its own background for the appearance, so a sidebar
        // drawn in the wrong palette is noticed.
        EXPECT_EQ(picture.pixelColor(2, picture.height() / 2), tarnwick::LanternPalette::page.resolve(dark));
        EXPECT_EQ(picture.pixelColor(picture.width() - 4, 4), tarnwick::Palette::surface.resolve(dark));
        // A window that came out blank would have one or two colours and fail here.
        EXPECT_GT(distinctColours(picture, 256), 16);
    }
}

// Names the two runs "light" and "dark" in the test's output instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Appearances, AppShellWindowPictureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "dark" : "light"; });

// The window opens with the keyboard on its first control; "Hide the sidebar" and "Show the sidebar" hand the
// focus to the button that undoes them instead of leaving it on the one that went out of sight.
TEST_F(AppShellWindowTest, TheFocusIsNeverLeftOnNothingOrOnAHiddenButton) {
    shell.show(DashboardPlace::dashboard());
    QQuickWindow *window = shell.window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Worked out from the content instead of being named, so the test holds whichever control
    // comes first.
    QQuickItem *first = tarnwick::LanternFocus().firstControl(content());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == first; }));

    // The two presses build on each other: the first folds the sidebar, the second starts from the
    // folded state and unfolds it.
    const struct {
        bool collapsed;
        const char *focusedName;
    } presses[] = {{true, "Show the sidebar"}, {false, "Hide the sidebar"}};
    for (const auto &press : presses) {
        SCOPED_TRACE(press.focusedName);
        QQuickItem *collapse = shownPart(content(), "shellCollapseButton");
        ASSERT_NE(collapse, nullptr);
        // Puts the focus on the button shown at this moment, so that Space presses it and the fold
        // then hides the very item that has the focus.
        collapse->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_EQ(model()->collapsed(), press.collapsed);
        // Waits for the focus to reach another item. Having no focused item for a moment is not
        // enough, nor is staying on the old button.
        ASSERT_TRUE(
            waitUntil([&] { return window->activeFocusItem() != nullptr && window->activeFocusItem() != collapse; }));
        QQuickItem *focused = window->activeFocusItem();
        // The two sidebars each have a button with this object name. The same name on a different
        // item means that the focus went to the counterpart, and the accessible name tells which
        // of the two it is.
        EXPECT_EQ(focused->objectName(), QStringLiteral("shellCollapseButton"));
        EXPECT_TRUE(isShown(focused));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name),
                  QString::fromLatin1(press.focusedName));
    }
}

namespace {

// A feature the shell has never heard of: a counter with two pages of its own, its sidebar entry between the
// Leaderboard and the Crew, its page list under its row and a page over a service it puts in the parts. It is
// all in this fixture: nothing of it is in the shell.
struct CounterPage {
    // The first page, so a default page is the one the sidebar row opens.
    int step = 1;
    // Lets two places of this feature be compared: steps 1 and 2 differ, and two pages of step 2
    // are equal.
    bool operator==(const CounterPage &) const = default;
};

// Hashes exactly what the comparison looks at, so equal pages have equal hashes.
size_t qHash(const CounterPage &page, size_t seed = 0) noexcept {
    return qHashMulti(seed, page.step);
}

struct CounterPlace {
    static QString key() { return QStringLiteral("counter"); }
    static ShellPlace of(CounterPage page) {
        // Wraps the page with the feature's key and a readable name. Step 2 is named "step2", and
        // the place as a whole then reads "counter(step2)".
        return ShellPlace::of(key(), page, QStringLiteral("step%1").arg(page.step));
    }
};

const char kCounterPageQml[] = R"(import QtQuick
Item {
    property QtObject shell
    property QtObject counter
    objectName: "counterPage"
    Text { objectName: "counterText"; text: parent.counter ? "Counted " + parent.counter.objectName : ""; textFormat: Text.PlainText }
}
)";

const char kCounterListQml[] = R"(import QtQuick
Item {
    property QtObject shell
    property QtObject pill
    objectName: "counterPages"
    implicitHeight: 20
}
)";

// Registers all three things a feature can bring: its sidebar entry, its page and its page list.
// The order value 25 puts the row after Leaderboard and before Crew, and the entry is listed only
// while the parts hold a "counter" object.
void registerCounter(ShellRegistry &registry, const QUrl &page, const QUrl &list) {
    registry.registerFeature({
        .key = CounterPlace::key(),
        .title = QStringLiteral("Counter"),
        .glyph = tarnwick::Glyph::symbol("trophy"),
        .order = 25,
        .place = CounterPlace::of({1}),
        .listed = [](const ShellParts &parts) { return parts.object(QStringLiteral("counter")) != nullptr; },
        .pages =
            [](const ShellParts &) {
                // Step 1 is both the first entry here and the place of the sidebar entry, so
                // selecting the row and paging back from step 2 end at the same place.
                return std::vector<tarnwick::ShellPageEntry>{{CounterPlace::of({1}), QStringLiteral("One")},
                                                             {CounterPlace::of({2}), QStringLiteral("Two")}};
            },
    });
    registry.registerPage(
        {CounterPlace::key(), page,
         [](const ShellParts &parts) {
             // Hands the service from the parts to the page, which shows its object name. That is
             // how the test sees that the object got all the way there.
             return QVariantMap{{QStringLiteral("counter"), QVariant::fromValue(parts.object("counter"))}};
         },
         false});
    registry.registerSidebarPages({CounterPlace::key(), list, {}, false});
}

} // namespace

TEST_F(AppShellWindowTest, AFeatureOfItsOwnShowsItsRowItsPageListAndItsPage) {
    QObject counter;
    counter.setObjectName(QStringLiteral("sheep"));
    registerCounter(shell.registry(),
                    QUrl::fromLocalFile(home.write(QStringLiteral("qml/Counter.qml"), kCounterPageQml)),
                    QUrl::fromLocalFile(home.write(QStringLiteral("qml/CounterPages.qml"), kCounterListQml)));
    // A copy of the fixture's function. The new function calls this copy; calling shell.parts
    // would call itself without end.
    const auto base = shell.parts;
    shell.parts = [&]() -> std::optional<ShellParts> {
        std::optional<ShellParts> parts = base();
        // Adds the service on top of the fixture's parts. The object lives on the test's stack and
        // is taken out of use again before the test ends, when the saved function is put back.
        parts->objects.insert(QStringLiteral("counter"), &counter);
        return parts;
    };
    crewEnabled = true;
    // Opens on the second page, so the step back further down has somewhere to go.
    shell.show(CounterPlace::of({2}));
    ASSERT_NE(shell.window(), nullptr);
    EXPECT_EQ(shell.router().place(), CounterPlace::of({2}));
    EXPECT_EQ(shell.router().place().name(), QStringLiteral("counter(step2)"));
    // The crew is on, so the list shows the new row between two neighbours that were registered
    // without knowing of it.
    EXPECT_EQ(sidebarTitles(), QStringList({"Dashboard", "Leaderboard", "Counter", "Crew", "Clean up", "Infra costs",
                                            "Screensaver", "Sounds", "Settings"}));
    EXPECT_TRUE(rowTitled(content(), "shellFeatureRow", "Counter")->property("open").toBool());
    QQuickItem *text = shownPart(content(), "counterText");
    ASSERT_NE(text, nullptr);
    // "sheep" is the object name given to the service at the top, so the text proves that the page
    // received this very object.
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Counted sheep"));
    EXPECT_NE(shownPart(content(), "counterPages"), nullptr) << "its page list shows under its row";
    // The pager walks its pages; its row opens its first page.
    model()->previousPage();
    EXPECT_EQ(shell.router().place(), CounterPlace::of({1}));
    // The page list belongs to the open row and has to go when another feature opens. Selecting
    // the feature again then starts from its first page.
    model()->select(QStringLiteral("dashboard"));
    EXPECT_EQ(shownPart(content(), "counterPages"), nullptr);
    model()->select(CounterPlace::key());
    EXPECT_EQ(shell.router().place(), CounterPlace::of({1}));

    // Without its service it is not listed, and a show of its place opens the fall-back.
    shell.close();
    // The feature stays registered but its service is gone from the parts, so it is treated like
    // Awake without a model: no row, and its place opens the clean-up overview.
    shell.parts = base;
    shell.show(CounterPlace::of({2}));
    EXPECT_EQ(shell.router().place(), DiskPlace::of(DiskView::Page::overview()));
    EXPECT_FALSE(sidebarTitles().contains("Counter"));
}
