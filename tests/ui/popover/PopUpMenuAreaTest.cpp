// The pop-up menu area in a shown offscreen window: when its menu opens, what it holds, what a choice sends;
// and the wait for the window's activation on its own.
#include "ui/kit/PopUpMenuArea.h"
#include "ui/kit/ActivationWait.h"
#include "ui/kit/Palette.h"

#include "../kit/LanternTestSupport.h"
#include "QmlTestEngine.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using tarnwick::ActivationWait;
using tarnwick::PopUpMenuArea;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Drives a PopUpMenuArea with simulated clicks in a small window and checks which menu appears,
// where, with which entries, and which action string comes back. The fixture shows and activates a
// window holding an area built from QML; tests then click its centre and find the menu as the
// application's active popup widget. Signals are counted with spies, and this function keeps
// events running for a fixed time so that a late or repeated signal would still be counted. Two
// tests check item parsing on an area without a window, and the last group drives ActivationWait
// directly with short fallback times.
void settle(std::chrono::milliseconds time = 100ms) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Null when no popup is open or when the active popup is not a QMenu, so tests also use it to
// check that the menu is gone.
QMenu *openMenu() {
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Flattens a menu into one string per entry, with "-" for a separator. Unless set explicitly,
// iconText() is derived from the text without its mnemonic markers, so an entry whose text is
// "Diagnostics && Logs" reads "Diagnostics & Logs" here. A titled section is a separator too and
// would also come out as "-".
QStringList menuTitles(QMenu *menu) {
    QStringList titles;
    for (QAction *action : menu->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->iconText());
    }
    return titles;
}

const QByteArray areaQml = R"(
import QtQuick
import Tarnwick.Kit
PopUpMenuArea {
    x: 30; y: 20; width: 36; height: 36
    items: [
        {title: "Settings\u2026", action: "settings"},
        {title: "Diagnostics & Logs", action: "diagnostics"},
        {title: "not shown", action: ""},
        {title: "Quit Tarnwick", action: "quit"}
    ]
}
)";

class PopUpMenuAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QQuickWindow>();
        window->resize(200, 120);
        // Fixed, because the expected menu position is in screen coordinates and adds this offset
        // to the area's own.
        window->setPosition(100, 150);
        area = qobject_cast<PopUpMenuArea *>(qml.createFromText(areaQml));
        ASSERT_NE(area, nullptr);
        // An item created from QML text belongs to no window until it gets a visual parent;
        // without this the clicks would not reach it.
        area->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        // Both conditions are needed: a click opens the menu during the event only while the
        // window is active, and tests rely on that.
        ASSERT_TRUE(waitUntil([&] { return window->isExposed() && window->isActive(); }));
    }

    // Runs even when SetUp stopped at a failed assertion, hence the null check on area. Closing a
    // leftover menu and letting events run keeps it from being found by openMenu() in the next
    // test.
    ~PopUpMenuAreaTest() override {
        // Out of its window, a wait still running opens nothing into the next test.
        if (area != nullptr) {
            area->setParentItem(nullptr);
        }
        if (QMenu *menu = openMenu()) {
            menu->close();
        }
        settle(10ms);
    }

    // Another window takes the focus, as another application would.
    void makeInactive() {
        other = std::make_unique<QWindow>();
        other->resize(50, 50);
        other->setPosition(500, 400);
        other->show();
        other->requestActivate();
        ASSERT_TRUE(waitUntil([&] { return other->isActive() && !window->isActive(); }));
    }

    // The point is in window coordinates and is the centre of the area: 30 + 36 / 2 = 48 and 20 +
    // 36 / 2 = 38.
    void click(Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window.get(), button, Qt::NoModifier, QPoint(48, 38));
    }

    // Members are destroyed in reverse order, so the QML engine goes before the windows, and the
    // home, declared first, outlasts them all.
    TempHome home;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QWindow> other;
    QmlTestEngine qml;
    PopUpMenuArea *area = nullptr;
};

TEST_F(PopUpMenuAreaTest, OnAnActiveWindowAClickOpensTheMenuAtOnceBelowTheArea) {
    QSignalSpy opened(area, &PopUpMenuArea::menuOpened);
    click();
    // During the click itself.
    ASSERT_EQ(opened.count(), 1);
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(menu), (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("Diagnostics & Logs"),
                                             QStringLiteral("-"), QStringLiteral("Quit Tarnwick")}));
    // 4 px below the area's bottom left corner: window (100, 150) + area (30, 20 + 36 + 4).
    EXPECT_EQ(area->menuPoint(), QPointF(130, 210));
    EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->pos(), QPoint(130, 210));
    // The popover keeps its focus while its menu is open.
    settle();
    EXPECT_TRUE(window->isActive());
}

// The menu is a widget: it takes the kit's colours of the appearance, dark ones in the dark.
TEST_F(PopUpMenuAreaTest, TheMenuTakesTheKitsColoursOfTheAppearance) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppearanceScope appearance(dark);
        click();
        QMenu *menu = nullptr;
        // Waits instead of reading the menu directly, since on the second pass the window may
        // first have to become active again after the previous menu closed.
        ASSERT_TRUE(waitUntil([&] { return (menu = openMenu()) != nullptr; }));
        EXPECT_EQ(menu->palette().color(QPalette::Window), tarnwick::Palette::surface.resolve(dark));
        EXPECT_EQ(menu->palette().color(QPalette::WindowText), tarnwick::Palette::ink.resolve(dark));
        EXPECT_EQ(menu->palette().color(QPalette::Highlight), tarnwick::Palette::accent.resolve(dark));
        menu->close();
        ASSERT_TRUE(waitUntil([] { return openMenu() == nullptr; }));
        settle(10ms);
    }
}

TEST_F(PopUpMenuAreaTest, ItemsChangedJustBeforeTheMenuIsBuiltAreTheOnesShownAndSectionsShowTheirTitles) {
    // The handler runs inside the click, before the entries are read, so its two items must
    // replace the four from the QML.
    QObject::connect(area, &PopUpMenuArea::aboutToPopUp, area, [this] {
        area->setItems(
            {QVariantMap{{QStringLiteral("title"), QStringLiteral("Wren’s")}, {QStringLiteral("section"), true}},
             QVariantMap{{QStringLiteral("title"), QStringLiteral("api")},
                         {QStringLiteral("action"), QStringLiteral("own:0")}}});
    });
    click();
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // The section is a separator that carries text, so the title is read with text(); menuTitles()
    // would reduce it to "-".
    EXPECT_TRUE(menu->actions().at(0)->isSeparator());
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Wren’s"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("api"));
}

TEST_F(PopUpMenuAreaTest, ChoosingAnEntrySendsItsActionOnceAfterTheMenuClosed) {
    QSignalSpy chosen(area, &PopUpMenuArea::chosen);
    bool menuGoneWhenChosen = false;
    QObject::connect(area, &PopUpMenuArea::chosen, area,
                     [&](const QString &) { menuGoneWhenChosen = openMenu() == nullptr; });
    click();
    // QPointer turns null when the menu object is deleted, which lets the end of the test check
    // for deletion and not just hiding.
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    // Index 3 is the Quit entry, as the separator at index 2 counts as an action too.
    menu->actions().at(3)->trigger();
    // The choice is not sent from within trigger(); it arrives once the event loop runs and the
    // menu is closed.
    EXPECT_EQ(chosen.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    // Leaves time for a second signal, which the count after it would reveal.
    settle();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("quit"));
    EXPECT_TRUE(menuGoneWhenChosen);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
}

TEST_F(PopUpMenuAreaTest, DismissingTheMenuSendsNothing) {
    QSignalSpy chosen(area, &PopUpMenuArea::chosen);
    click();
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    QTest::keyClick(menu.data(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
    settle();
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(PopUpMenuAreaTest, OnAnInactiveWindowTheMenuOpensOnceAfterActivation) {
    makeInactive();
    QSignalSpy opened(area, &PopUpMenuArea::menuOpened);
    click();
    // The click only starts the wait here; the menu follows when the window has become active.
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(openMenu(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_TRUE(window->isActive());
    ASSERT_NE(openMenu(), nullptr);
    // The fallback time passes without a second menu.
    settle(ActivationWait::defaultFallback + 200ms);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(PopUpMenuAreaTest, NoMenuWhenTheWindowIsHiddenBeforeItIsDue) {
    makeInactive();
    QSignalSpy opened(area, &PopUpMenuArea::menuOpened);
    click();
    window->hide();
    // Outlasts the fallback by 300 ms, so neither activation nor the fallback may open a menu for
    // a hidden window.
    settle(ActivationWait::defaultFallback + 300ms);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(PopUpMenuAreaTest, TheNextMenuShowsTheNewItems) {
    click();
    ASSERT_NE(openMenu(), nullptr);
    openMenu()->close();
    ASSERT_TRUE(waitUntil([] { return openMenu() == nullptr; }));
    // The entry with empty title and action stands for a separator, as the expected titles below
    // show.
    area->setItems({QVariantMap{{QStringLiteral("title"), QStringLiteral("Sign Out")},
                                {QStringLiteral("action"), QStringLiteral("signOut")}},
                    QVariantMap{{QStringLiteral("title"), QString()}, {QStringLiteral("action"), QString()}},
                    QVariantMap{{QStringLiteral("title"), QStringLiteral("Quit Tarnwick")},
                                {QStringLiteral("action"), QStringLiteral("quit")}}});
    QSignalSpy chosen(area, &PopUpMenuArea::chosen);
    click();
    // At once or after the window's activation (the closed menu may have taken the focus with it).
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu()) != nullptr; }));
    EXPECT_EQ(menuTitles(menu),
              (QStringList{QStringLiteral("Sign Out"), QStringLiteral("-"), QStringLiteral("Quit Tarnwick")}));
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("signOut"));
}

TEST_F(PopUpMenuAreaTest, OnlyTheLeftButtonOpensIt) {
    QSignalSpy opened(area, &PopUpMenuArea::menuOpened);
    click(Qt::RightButton);
    click(Qt::MiddleButton);
    settle();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(PopUpMenuAreaTest, AClickWhileItsMenuIsOpenClosesIt) {
    QSignalSpy opened(area, &PopUpMenuArea::menuOpened);
    click();
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    click();
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));
    settle();
    // Still one: the second click closes the menu and must not open another in its place.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(openMenu(), nullptr);
}

// Entries are never dropped, so positions are kept: the number 1 is not accepted as an action and
// reads as empty, a missing title leaves its action in place, and 42, not being a map, becomes an
// item with both strings empty.
TEST(PopUpMenuAreaItems, ReadsTitlesAndActionsAndTakesOddEntriesAsSeparators) {
    PopUpMenuArea area;
    area.setItems({QVariantMap{{QStringLiteral("title"), QStringLiteral("A")}, {QStringLiteral("action"), 1}},
                   QVariantMap{{QStringLiteral("action"), QStringLiteral("quit")}}, QVariant(42),
                   QVariantMap{{QStringLiteral("title"), QStringLiteral("B")},
                               {QStringLiteral("action"), QStringLiteral("settings")}}});
    const std::vector<PopUpMenuArea::Item> expected{
        {QStringLiteral("A"), QString()},
        {QString(), QStringLiteral("quit")},
        {QString(), QString()},
        {QStringLiteral("B"), QStringLiteral("settings")},
    };
    EXPECT_EQ(area.menuItems(), expected);
}

// A section loses its action. Only a real boolean true marks one: the string "yes" would convert
// to true as a QVariant, yet that entry must stay an ordinary one with its action.
TEST(PopUpMenuAreaItems, ASectionEntryIsATitleThatRunsNothing) {
    PopUpMenuArea area;
    area.setItems({QVariantMap{{QStringLiteral("title"), QStringLiteral("Wren’s")},
                               {QStringLiteral("section"), true},
                               {QStringLiteral("action"), QStringLiteral("ignored")}},
                   QVariantMap{{QStringLiteral("title"), QStringLiteral("api")},
                               {QStringLiteral("action"), QStringLiteral("folder:0")},
                               {QStringLiteral("section"), QStringLiteral("yes")}}});
    const std::vector<PopUpMenuArea::Item> expected{
        {QStringLiteral("Wren’s"), QString(), true},
        {QStringLiteral("api"), QStringLiteral("folder:0"), false},
    };
    EXPECT_EQ(area.menuItems(), expected);
}

// ---- The wait for activation ------------------------------------------------------------------------------------

TEST(ActivationWaitTest, ActivationEndsTheWaitOnceAndTheFallbackFindsNothing) {
    ActivationWait wait;
    wait.setFallback(50ms);
    QSignalSpy due(&wait, &ActivationWait::due);
    wait.start();
    EXPECT_TRUE(wait.isWaiting());
    wait.windowActivated();
    EXPECT_EQ(due.count(), 1);
    EXPECT_FALSE(wait.isWaiting());
    wait.windowActivated();
    // Three times the fallback, so a timer left running after the activation would show up as a
    // second signal.
    settle(150ms);
    EXPECT_EQ(due.count(), 1);
}

TEST(ActivationWaitTest, TheFallbackEndsAWaitWithoutActivation) {
    ActivationWait wait;
    wait.setFallback(50ms);
    QSignalSpy due(&wait, &ActivationWait::due);
    QElapsedTimer clock;
    // Started before the wait, so the measured time cannot come out shorter than the wait itself.
    clock.start();
    wait.start();
    EXPECT_EQ(due.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return due.count() == 1; }, 5s));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 45);
    // A late activation does nothing.
    wait.windowActivated();
    settle(100ms);
    EXPECT_EQ(due.count(), 1);
}

TEST(ActivationWaitTest, ASecondStartReplacesTheWait) {
    ActivationWait wait;
    wait.setFallback(1000ms);
    QSignalSpy due(&wait, &ActivationWait::due);
    QElapsedTimer clock;
    clock.start();
    wait.start();
    // Half of the fallback: the first wait is still running when the second start comes.
    settle(500ms);
    ASSERT_EQ(due.count(), 0);
    wait.start();
    const qint64 restartedAt = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return due.count() == 1; }, 10s));
    // Counted from the first start it would end about 500 ms after the second; counted from the second, a
    // whole second after it (a coarse timer may fire up to 5 % early, and a loaded machine only later).
    EXPECT_GE(clock.elapsed(), restartedAt + 800);
    // Catches a second signal, should both starts have kept a timer of their own.
    settle(300ms);
    EXPECT_EQ(due.count(), 1);
}

TEST(ActivationWaitTest, CancelledOrNeverStartedWaitsEndWithoutDue) {
    ActivationWait wait;
    wait.setFallback(30ms);
    QSignalSpy due(&wait, &ActivationWait::due);
    // An activation before start() is not remembered: it sends nothing itself.
    wait.windowActivated();
    wait.start();
    wait.cancel();
    EXPECT_FALSE(wait.isWaiting());
    wait.windowActivated();
    // Well past the 30 ms fallback, so a timer that survived cancel() would have fired by now.
    settle(100ms);
    EXPECT_EQ(due.count(), 0);
}

} // namespace
