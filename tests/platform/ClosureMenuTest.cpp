// The pop-up menu of closures, shown offscreen in a widget application.
#include "platform/ClosureMenu.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <vector>

using tarnwick::platform::ClosureMenu;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Lets the event loop run for a while, long enough for anything queued to have happened.
void settle(std::chrono::milliseconds time = 100ms) {
    // The timer has the loop as its context object and ends it after the given time. Queued events
    // are handled while exec() runs.
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// A null menu gives an empty list, so a size check fails cleanly instead of crashing.
QList<QAction *> entriesOf(QMenu *menu) {
    return menu == nullptr ? QList<QAction *>() : menu->actions();
}

// Shared ground for the tests that open a real menu. The closures from countingEntries() capture
// the fixture and count into its runs array, so none of them may run after the fixture is gone.
class ClosureMenuTest : public ::testing::Test {
protected:
    ~ClosureMenuTest() override {
        // A menu a failed test left open goes with it.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // The closures run on a later turn of the event loop. Turning it here lets pending ones
        // finish while the runs array still exists.
        settle(10ms);
    }

    // Three entries that count their runs, with a separator before the last.
    std::vector<ClosureMenu::Entry> countingEntries() {
        // The entry without a closure becomes the separator and its title is not shown. Menu
        // positions and counters therefore differ after it: action 3 counts into runs[2].
        return {
            {QStringLiteral("Settings\u2026"), [this] { ++runs[0]; }},
            {QStringLiteral("Diagnostics & Logs"), [this] { ++runs[1]; }},
            {QStringLiteral("ignored"), {}},
            {QStringLiteral("Quit Tarnwick"), [this] { ++runs[2]; }},
        };
    }

    int totalRuns() const { return runs[0] + runs[1] + runs[2]; }

    TempHome home;
    int runs[3] = {0, 0, 0};
};

TEST_F(ClosureMenuTest, ShowsTheEntriesInOrderWithSeparatorsAtThePoint) {
    const QPoint point(120, 80);
    // The menu deletes itself after closing. A QPointer turns null at that moment, where a plain
    // pointer would dangle.
    QPointer<QMenu> menu = ClosureMenu::popup(countingEntries(), point);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), menu.data());
    // Top left corner at the point.
    EXPECT_EQ(menu->pos(), point);

    const QList<QAction *> actions = entriesOf(menu);
    ASSERT_EQ(actions.size(), 4);
    const QStringList shown{QStringLiteral("Settings\u2026"), QStringLiteral("Diagnostics & Logs"), QString(),
                            QStringLiteral("Quit Tarnwick")};
    // iconText() is derived from the action's text with mnemonic markers stripped. A doubled
    // ampersand reads back as one, while an unescaped one would disappear, so comparing with the
    // original title shows that the escaping worked.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), i == 2);
        if (!actions[i]->isSeparator()) {
            // The title as given: the ampersand is no mnemonic.
            EXPECT_EQ(actions[i]->iconText(), shown[i]);
            EXPECT_TRUE(actions[i]->isEnabled());
        }
    }
    EXPECT_EQ(totalRuns(), 0);
}

TEST_F(ClosureMenuTest, ATriggeredEntryRunsOnceOnALaterTurnAfterTheMenuClosed) {
    // Declared before the entries because the first closure captures it by reference. It is filled
    // in by popup() below, before any closure can run.
    QPointer<QMenu> menu;
    // Starts as true so that the final check also fails if the closure never sets it.
    bool menuOpenWhileRunning = true;
    std::vector<ClosureMenu::Entry> entries{
        {QStringLiteral("First"),
         [&] {
             ++runs[0];
             menuOpenWhileRunning = menu && menu->isVisible();
         }},
        {QStringLiteral("Second"), [&] { ++runs[1]; }},
    };
    menu = ClosureMenu::popup(std::move(entries), QPoint(10, 10));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));

    // trigger() emits its signal synchronously, so the checks right after it see the state before
    // the event loop has turned again.
    entriesOf(menu)[0]->trigger();
    // Not during the choice itself.
    EXPECT_EQ(runs[0], 0);
    // The menu may be hidden and awaiting deletion, or already deleted. The second trigger is
    // tried only while the object exists.
    if (menu) {
        EXPECT_FALSE(menu->isVisible());
        // A second trigger of the closing menu is not a second choice.
        entriesOf(menu)[1]->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return runs[0] == 1; }));
    // Waiting on after the first run gives a wrongly queued second run time to show up in the
    // counters.
    settle();
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1], 0);
    EXPECT_FALSE(menuOpenWhileRunning);
    // The menu object is gone once closed.
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
}

TEST_F(ClosureMenuTest, AClickOnAnEntryRunsItAfterTheMenuClosed) {
    QPointer<QMenu> menu = ClosureMenu::popup(countingEntries(), QPoint(40, 40));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QAction *quit = entriesOf(menu)[3];
    // The layout is known once the menu is visible, so the wait above has to come before asking
    // for the entry's rectangle.
    const QRect place = menu->actionGeometry(quit);
    ASSERT_TRUE(place.isValid());
    QTest::mouseClick(menu.data(), Qt::LeftButton, Qt::NoModifier, place.center());
    EXPECT_EQ(runs[2], 0);
    ASSERT_TRUE(waitUntil([&] { return runs[2] == 1; }));
    settle();
    EXPECT_EQ(totalRuns(), 1);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
}

TEST_F(ClosureMenuTest, ClickingTheSeparatorChoosesNothing) {
    QPointer<QMenu> menu = ClosureMenu::popup(countingEntries(), QPoint(40, 40));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    const QRect place = menu->actionGeometry(entriesOf(menu)[2]);
    QTest::mouseClick(menu.data(), Qt::LeftButton, Qt::NoModifier, place.center());
    settle();
    EXPECT_EQ(totalRuns(), 0);
    // The test does not settle whether a click on the separator closes the menu. If it is still
    // open, it is closed here so that it does not reach the next test.
    if (menu) {
        menu->close();
    }
}

TEST_F(ClosureMenuTest, DismissingRunsNothing) {
    // Both ways of dismissing must delete the menu and leave every counter at zero. Each round
    // opens a fresh menu with new entries.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Escape" : "closed");
        QPointer<QMenu> menu = ClosureMenu::popup(countingEntries(), QPoint(40, 40));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        if (byKey) {
            QTest::keyClick(menu.data(), Qt::Key_Escape);
        } else {
            menu->close();
        }
        EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
        // The wait comes after the menu is gone, so a closure queued during closing would still be
        // caught by the count.
        settle();
        EXPECT_EQ(totalRuns(), 0);
    }
}

TEST_F(ClosureMenuTest, NothingToShowOpensNoMenu) {
    EXPECT_EQ(ClosureMenu::popup({}, QPoint(1, 1)), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ClosureMenuTest, TheWindowItOpensFromStaysActive) {
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    // Activation is granted asynchronously by the window system, so it has to be awaited before
    // the menu can be shown to preserve it.
    ASSERT_TRUE(waitUntil([&] { return window.isActive(); }));

    QPointer<QMenu> menu = ClosureMenu::popup(countingEntries(), QPoint(50, 50), &window);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    settle();
    EXPECT_TRUE(window.isActive());
    ASSERT_NE(menu->windowHandle(), nullptr);
    // The transient parent ties the popup to the window it belongs to, which window systems use
    // for stacking and placing it.
    EXPECT_EQ(menu->windowHandle()->transientParent(), &window);
    menu->close();
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
}

// A menu is kept whole on its screen: moved left and up by what would be cut off, never past the left or top.
TEST(ClosureMenuPlaceTest, KeepsTheMenuWholeOnItsScreen) {
    const QRect screen(0, 0, 1366, 768);
    // At x = 1300 a width of 200 ends at 1500, which is 134 past 1366, so x becomes 1166. At y =
    // 700 a height of 150 ends at 850, 82 past 768, so y becomes 618. For the oversized menu the
    // left and top limits win over the right and bottom ones, giving 0,0.
    const struct {
        QPoint wanted;
        QSize size;
        QPoint placed;
    } cases[] = {
        {{100, 100}, {200, 150}, {100, 100}},   // room enough
        {{1300, 40}, {200, 150}, {1166, 40}},   // past the right edge: its right side on the edge
        {{1300, 700}, {200, 150}, {1166, 618}}, // past the right and bottom edges
        {{-20, -10}, {200, 150}, {0, 0}},       // before the left and top edges
        {{10, 10}, {1500, 900}, {0, 0}},        // larger than the screen: its top left corner on the screen's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wanted.x() << "," << c.wanted.y());
        EXPECT_EQ(ClosureMenu::placed(c.wanted, c.size, screen), c.placed);
    }
    EXPECT_EQ(ClosureMenu::placed({5000, 5000}, {10, 10}, QRect()), QPoint(5000, 5000)) << "no screen: unmoved";
}

TEST_F(ClosureMenuTest, AMenuOpenedAtTheScreensRightEdgeStaysWholeAndTakesTheGivenColours) {
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    QPalette palette;
    // QColor built from a plain RGB number ignores the alpha byte, so the colour is opaque
    // although the number has none.
    palette.setColor(QPalette::Window, QColor(0x1A1614));
    QPointer<QMenu> menu =
        ClosureMenu::popup(countingEntries(), QPoint(available.right() - 4, available.top() + 10), nullptr, &palette);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu && menu->isVisible(); }));
    // The wanted point is 4 pixels left of the last usable column, so the menu fits only if it was
    // moved left. The width in the failure text helps tell a wrong position from a menu too wide
    // for the screen.
    EXPECT_TRUE(available.contains(menu->geometry())) << menu->geometry().x() << " width " << menu->width();
    EXPECT_EQ(menu->palette().color(QPalette::Window), QColor(0x1A1614));
    menu->close();
}

TEST(ClosureMenuTextTest, KeepsTitlesAsTheyAre) {
    // QMenu reads a single ampersand as a mnemonic marker and a tab as the start of the shortcut
    // column. Each ampersand is therefore doubled, turning two into four, and a tab becomes a
    // space.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Sign Out"), QStringLiteral("Sign Out")},
        {QStringLiteral("Diagnostics & Logs"), QStringLiteral("Diagnostics && Logs")},
        {QStringLiteral("&&"), QStringLiteral("&&&&")},
        {QStringLiteral("a\tb"), QStringLiteral("a b")},
        {QString(), QString()},
    };
    for (const auto &[title, text] : cases) {
        EXPECT_EQ(ClosureMenu::menuText(title), text) << title.toStdString();
    }
}

} // namespace
