// Where the keyboard focus goes: the scroll that shows the focused control, the first control of what appears,
// a dropped focus, which controls take Return themselves, and a press that takes its keys before a shortcut.
#include "LanternTestSupport.h"
#include "TileRowKeys.h"

#include "ui/kit/LanternFocus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <limits>

using tarnwick::LanternFocus;
using namespace tarnwick::test;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

QByteArray withImports(const char *body) {
    return QByteArray("import Tarnwick.Kit\nimport QtQuick\nimport QtQuick.Controls\n") + body;
}

// Creates `body` and shows it in an offscreen window that has the keyboard.
QQuickItem *show(QmlTestEngine &qml, const char *body, QSize size = QSize(300, 200)) {
    auto *item = qobject_cast<QQuickItem *>(qml.createFromText(withImports(body)));
    if (item == nullptr) {
        ADD_FAILURE() << "not an item: " << body;
        return nullptr;
    }
    EXPECT_FALSE(qml.render(item, size).isNull());
    item->window()->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(item->window()));
    return item;
}

// Whether `item` lies wholly inside `flickable`'s viewport, in scene coordinates.
bool insideViewport(QQuickItem *item, QQuickItem *flickable) {
    const QRectF shown = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect);
}

} // namespace

TEST(LanternFocus, ScrollToRevealMovesTheLeastThatShowsTheSpanWithItsMargin) {
    struct Case {
        const char *name;
        double offset, viewport, minimum, maximum, start, end, margin;
        double expected;
    };
    const Case cases[] = {
        {"already shown", 0, 100, 0, 400, 20, 60, 8, 0},
        {"shown but too close to the top", 30, 100, 0, 400, 34, 60, 8, 26},
        {"below: its end comes up to the bottom", 0, 100, 0, 400, 150, 190, 8, 98},
        {"above: its start comes down to the top", 200, 100, 0, 400, 50, 90, 8, 42},
        {"taller than the viewport: its start shows", 0, 100, 0, 400, 150, 300, 8, 150},
        {"the margin shrinks to fit", 0, 100, 0, 400, 200, 296, 8, 198},
        {"past the end stops at the end", 0, 100, 0, 400, 480, 500, 8, 400},
        {"before the start stops at the start (a leading margin)", 100, 100, -32, 400, 0, 40, 8, -8},
        {"nothing to scroll", 0, 100, 0, 0, 150, 190, 8, 0},
        {"no viewport", 10, 0, 0, 400, 150, 190, 8, 10},
        {"a span the wrong way round", 10, 100, 0, 400, 190, 150, 8, 10},
        {"not a number", 10, 100, 0, 400, notANumber, 190, 8, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            LanternFocus::scrollToReveal(c.offset, c.viewport, c.minimum, c.maximum, c.start, c.end, c.margin),
            c.expected);
    }
}

// A focused press answers Return, Enter and Space itself, ahead of a window-wide shortcut on the same key; the
// shortcut answers when the focus is on nothing that takes the key, and always with Ctrl. A press told to pass Return
// on leaves Return and Enter to the shortcut and keeps Space.
TEST(LanternFocus, AFocusedPressTakesItsKeysBeforeAWindowShortcut) {
    enum class After { stays, hidden, turnedOff };
    struct Case {
        const char *name;
        bool focusPress;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
        int shortcuts;
        After after = After::stays;
        // False: a press that leaves Return and Enter to the page (the setup guide's tiles), Space still its own.
        bool returnActivates = true;
    };
    const Case cases[] = {
        {"Return on the press", true, Qt::Key_Return, Qt::NoModifier, 1, 0},
        // A press that went from view, or was turned off, while it kept the focus (a sheet's Send once the
        // request went) leaves the key to the page.
        {"Return on a press hidden since it took the focus", true, Qt::Key_Return, Qt::NoModifier, 0, 1, After::hidden},
        {"Space on a press turned off since it took the focus", true, Qt::Key_Space, Qt::NoModifier, 0, 1,
         After::turnedOff},
        {"Enter on the press", true, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Space on the press", true, Qt::Key_Space, Qt::NoModifier, 1, 0},
        {"Ctrl+Return on the press", true, Qt::Key_Return, Qt::ControlModifier, 0, 1},
        {"Return on nothing", false, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Enter on nothing", false, Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"Space on nothing", false, Qt::Key_Space, Qt::NoModifier, 0, 1},
        {"Return on a press that passes it on", true, Qt::Key_Return, Qt::NoModifier, 0, 1, After::stays, false},
        {"Enter on a press that passes it on", true, Qt::Key_Enter, Qt::KeypadModifier, 0, 1, After::stays, false},
        {"Space on a press that passes Return on", true, Qt::Key_Space, Qt::NoModifier, 1, 0, After::stays, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, R"(
            Item {
                property int presses: 0
                property int shortcuts: 0
                Shortcut {
                    sequences: ["Return", "Enter", "Space", "Ctrl+Return"]
                    onActivated: shortcuts += 1
                }
                LanternPress {
                    objectName: "press"
                    Accessible.name: "Go"
                    onClicked: presses += 1
                    Rectangle { implicitWidth: 60; implicitHeight: 30 }
                }
            })");
        ASSERT_NE(root, nullptr);
        part(root, "press")->setProperty("returnActivates", c.returnActivates);
        if (c.focusPress) {
            part(root, "press")->forceActiveFocus(Qt::TabFocusReason);
        }
        if (c.after == After::hidden) {
            part(root, "press")->setVisible(false);
        } else if (c.after == After::turnedOff) {
            part(root, "press")->setEnabled(false);
        }
        QTest::keyClick(root->window(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(root->property("presses").toInt(), c.presses);
        EXPECT_EQ(root->property("shortcuts").toInt(), c.shortcuts);
    }
}

// The first control of a container is the one Tab would reach first inside it: hidden and disabled controls
// and whatever lies under a hidden or disabled item are passed over.
TEST(LanternFocus, TheFirstControlIsTheFirstOneTabReachesInside) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            Button { objectName: "before"; text: "Before" }
            Column {
                objectName: "container"
                Text { text: "A heading" }
                Button { objectName: "hidden"; text: "Hidden"; visible: false }
                Button { objectName: "disabled"; text: "Disabled"; enabled: false }
                Item {
                    enabled: false
                    Button { objectName: "underDisabled"; text: "Under a disabled item" }
                }
                Row {
                    Item { width: 4; height: 4 }
                    LanternButton { objectName: "first"; title: "First" }
                }
                Button { objectName: "second"; text: "Second" }
            }
            Column { objectName: "empty"; Text { text: "Nothing to press" } }
            Item {
                objectName: "pill"
                implicitWidth: 60
                implicitHeight: 20
                LanternButton { objectName: "insidePill"; title: "Pill" }
            }
        })");
    ASSERT_NE(root, nullptr);
    const LanternFocus focus;
    EXPECT_EQ(focus.firstControl(part(root, "container")), part(root, "first"));
    EXPECT_EQ(focus.firstControl(part(root, "empty")), nullptr);
    EXPECT_EQ(focus.firstControl(nullptr), nullptr);

    part(root, "before")->forceActiveFocus();
    EXPECT_FALSE(focus.focusFirst(part(root, "empty")));
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "before")) << "nothing to focus leaves the focus alone";
    EXPECT_TRUE(focus.focusFirst(part(root, "container")));
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "first"));

    EXPECT_TRUE(focus.focusOr(part(root, "second"), part(root, "container")));
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "second"));
    EXPECT_TRUE(focus.focusOr(part(root, "hidden"), part(root, "container"))) << "a hidden control falls back";
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "first"));
    EXPECT_TRUE(focus.focusOr(part(root, "pill"), part(root, "container")));
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "insidePill")) << "a wrapper hands the focus on";
}

// A panel that appears takes the focus on its first control, else itself when a reader can hold it there (named by
// its title); the focus it holds is not dropped, and Tab goes on from it. A step that goes passes the focus on when
// it held it, or when it was dropped, not when it stands elsewhere.
TEST(LanternFocus, APanelTakesTheFocusOnItsFirstControlElseItselfAndAStepThatGoesPassesItOn) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            Button { objectName: "sidebar"; text: "Sidebar" }
            Column {
                objectName: "withControl"
                Accessible.role: Accessible.Pane
                Accessible.name: "Sounds"
                Accessible.focusable: true
                Text { text: "Pick a pack" }
                LanternButton { objectName: "control"; title: "Preview" }
            }
            Column {
                id: bare
                objectName: "bare"
                width: 100
                height: 20
                Accessible.role: Accessible.Pane
                Accessible.name: "All set"
                Accessible.focusable: true
                Keys.onTabPressed: event => event.accepted = LanternFocus.tabFrom(bare, true)
                Keys.onBacktabPressed: event => event.accepted = LanternFocus.tabFrom(bare, false)
                Text { text: "Nothing to press" }
            }
            Column { objectName: "unnamed"; width: 100; height: 20; Text { text: "Nor here" } }
            LanternButton { objectName: "footer"; title: "Done" }
        })");
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const LanternFocus focus;
    EXPECT_FALSE(focus.focusPanel(nullptr));

    EXPECT_TRUE(focus.focusPanel(part(root, "withControl")));
    EXPECT_EQ(window->activeFocusItem(), part(root, "control"));
    EXPECT_TRUE(focus.keepsFocus(part(root, "withControl"))) << "the focus stands inside";
    EXPECT_FALSE(focus.keepsFocus(part(root, "bare")));

    EXPECT_TRUE(focus.focusPanel(part(root, "bare")));
    EXPECT_EQ(window->activeFocusItem(), part(root, "bare"));
    EXPECT_FALSE(focus.isDropped(window)) << "a panel a reader can hold the focus on holds it";
    EXPECT_TRUE(focus.keepsFocus(part(root, "bare")));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), part(root, "footer")) << "Tab goes on from the panel";
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->activeFocusItem(), part(root, "control")) << "and Tab never stops on it";
    ASSERT_TRUE(focus.focusPanel(part(root, "bare")));
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->activeFocusItem(), part(root, "control")) << "Shift+Tab goes back from it";

    EXPECT_FALSE(focus.focusPanel(part(root, "unnamed"))) << "a panel a reader cannot hold keeps out of it";
    EXPECT_EQ(window->activeFocusItem(), part(root, "control"));

    part(root, "sidebar")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_FALSE(focus.keepsFocus(part(root, "withControl"))) << "a focus elsewhere stays where it is";
    part(root, "sidebar")->setVisible(false);
    EXPECT_TRUE(focus.keepsFocus(part(root, "withControl"))) << "a dropped focus is taken on";
}

// A row of tiles that picks one is one Tab stop, as a group of radio buttons is: Tab comes in on the chosen tile
// (from either side), the arrow keys move the focus along the row and round its ends, Space chooses, and Tab leaves
// it for the control after it.
TEST(LanternFocus, ARowOfTilesIsOneTabStopOnItsChosenTileAndTheArrowsMoveAlongIt) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            id: root
            property int chosen: 1
            LanternButton { objectName: "before"; title: "Before" }
            Row {
                id: row
                objectName: "row"
                Repeater {
                    model: 3
                    LanternPress {
                        required property int index
                        objectName: "tile" + index
                        Accessible.name: "Tile " + index
                        group: row
                        chosen: root.chosen === index
                        action: () => root.chosen = index
                        Rectangle { implicitWidth: 20; implicitHeight: 20 }
                    }
                }
            }
            LanternButton { objectName: "after"; title: "After" }
        })");
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const auto focused = [&] {
        return window->activeFocusItem() != nullptr ? window->activeFocusItem()->objectName() : QString();
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, k, modifiers);
        QCoreApplication::processEvents();
    };
    part(root, "before")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("tile1")) << "Tab comes in on the chosen tile";
    const struct {
        Qt::Key key;
        const char *focused;
    } moves[] = {
        {Qt::Key_Right, "tile2"}, {Qt::Key_Right, "tile0"}, {Qt::Key_Left, "tile2"},
        {Qt::Key_Up, "tile1"},    {Qt::Key_Down, "tile2"},
    };
    for (const auto &move : moves) {
        key(move.key);
        EXPECT_EQ(focused(), QLatin1String(move.focused));
        EXPECT_EQ(root->property("chosen").toInt(), 1) << "the choice stays until Space";
    }
    key(Qt::Key_Space);
    EXPECT_EQ(root->property("chosen").toInt(), 2);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("after")) << "Tab leaves the row";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("tile2")) << "Shift+Tab comes back in on the chosen tile";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("before")) << "and leaves it before the row";
    // The check the feature views' tests make of their rows says the same.
    EXPECT_TRUE(isOneTabStop(part(root, "row")));
}

// A page that opens on a row of tiles takes the focus on its chosen tile (the row's first tile when none is chosen),
// as Tab coming into the row does. Tiles that leave Return to the page (the setup guide's) let it act on the page
// wherever the arrows took the focus along the row; only Space chooses.
TEST(LanternFocus, APageOpensOnTheChosenTileOfItsRowAndTilesThatPassReturnLeaveItToThePage) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            id: root
            property int chosen: 2
            property int pageReturns: 0
            Keys.onReturnPressed: pageReturns += 1
            Keys.onEnterPressed: pageReturns += 1
            Column {
                objectName: "page"
                Text { text: "Pick one" }
                Row {
                    id: row
                    Repeater {
                        model: 3
                        LanternPress {
                            required property int index
                            objectName: "tile" + index
                            Accessible.name: "Tile " + index
                            group: row
                            chosen: root.chosen === index
                            returnActivates: false
                            action: () => root.chosen = index
                            Rectangle { implicitWidth: 20; implicitHeight: 20 }
                        }
                    }
                }
                LanternButton { objectName: "after"; title: "After" }
            }
        })");
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const LanternFocus focus;
    QQuickItem *page = part(root, "page");
    EXPECT_EQ(focus.firstControl(page), part(root, "tile2"));
    ASSERT_TRUE(focus.focusFirst(page));
    EXPECT_EQ(window->activeFocusItem(), part(root, "tile2")) << "the page opens on the chosen tile";
    EXPECT_FALSE(focus.takesReturn(part(root, "tile2")));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *focused;
        int chosen;
        int pageReturns;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, "tile2", 2, 1},
        {Qt::Key_Right, Qt::NoModifier, "tile0", 2, 1},
        {Qt::Key_Return, Qt::NoModifier, "tile0", 2, 2},
        {Qt::Key_Enter, Qt::KeypadModifier, "tile0", 2, 3},
        {Qt::Key_Space, Qt::NoModifier, "tile0", 0, 3},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.focused);
        QTest::keyClick(window, k.key, k.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->activeFocusItem(), part(root, k.focused));
        EXPECT_EQ(root->property("chosen").toInt(), k.chosen);
        EXPECT_EQ(root->property("pageReturns").toInt(), k.pageReturns);
    }

    root->setProperty("chosen", -1);
    EXPECT_EQ(focus.firstControl(page), part(root, "tile0")) << "nothing chosen: the row's first tile";
}

// The focus is dropped when it stands on nothing, on the window's own item, or on something hidden or disabled.
TEST(LanternFocus, AFocusOnNothingUsableIsDropped) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            Button { objectName: "button"; text: "Go" }
            TextField { objectName: "field" }
            FocusScope { objectName: "scope"; width: 10; height: 10 }
        })");
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const LanternFocus focus;
    EXPECT_FALSE(focus.isDropped(nullptr));
    EXPECT_TRUE(focus.isDropped(window)) << "nothing has the focus yet";

    part(root, "button")->forceActiveFocus();
    EXPECT_FALSE(focus.isDropped(window));
    part(root, "field")->forceActiveFocus();
    EXPECT_FALSE(focus.isDropped(window)) << "a field is a control too";
    part(root, "scope")->forceActiveFocus();
    EXPECT_TRUE(focus.isDropped(window)) << "a scope the focus fell back to";

    part(root, "button")->forceActiveFocus();
    part(root, "button")->setVisible(false);
    EXPECT_TRUE(focus.isDropped(window)) << "its control went out of sight";
}

// A press that disables or hides itself while it holds the focus hands it to the one beside it: the next one Tab
// reaches, else the one before (the last of a row); a focus the change placed anew stays where it was put.
TEST(LanternFocus, APressThatGoesOutOfUseHandsTheFocusToItsNeighbour) {
    struct Case {
        const char *name;
        const char *gone;
        const char *takesIt;
        bool hide;
    };
    for (const Case &c : {Case{"disabled, the next one", "first", "second", false},
                          Case{"hidden, the next one", "first", "second", true},
                          Case{"the last one disabled, the one before", "second", "first", false}}) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, R"(
            Row {
                LanternPress { objectName: "first"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
                LanternPress { objectName: "second"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
            })");
        ASSERT_NE(root, nullptr);
        QQuickItem *gone = part(root, c.gone);
        gone->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(gone->hasActiveFocus());
        c.hide ? gone->setVisible(false) : gone->setEnabled(false);
        EXPECT_TRUE(waitUntil([&] { return root->window()->activeFocusItem() == part(root, c.takesIt); }));
    }

    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Row {
            LanternPress { objectName: "first"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
            LanternPress { objectName: "second"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
            LanternPress { objectName: "placed"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
        })");
    ASSERT_NE(root, nullptr);
    part(root, "first")->forceActiveFocus(Qt::TabFocusReason);
    part(root, "first")->setEnabled(false);
    part(root, "placed")->forceActiveFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->window()->activeFocusItem(), part(root, "placed"));
}

// A press that names the control to take its focus (the other arrow of a pair) hands it there when it goes out of
// use, rather than to the next one; when that control cannot take it either, the next one does.
TEST(LanternFocus, APressThatNamesItsHeirHandsTheFocusToIt) {
    struct Case {
        const char *name;
        bool hide;
        bool heirOff;
        const char *takesIt;
    };
    for (const Case &c : {Case{"disabled", false, false, "first"}, Case{"hidden", true, false, "first"},
                          Case{"the one it names is off too", false, true, "third"}}) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        QQuickItem *root = show(qml, R"(
            Row {
                LanternPress { id: first; objectName: "first"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
                LanternPress {
                    objectName: "second"
                    handsFocusTo: first
                    Rectangle { implicitWidth: 20; implicitHeight: 20 }
                }
                LanternPress { objectName: "third"; Rectangle { implicitWidth: 20; implicitHeight: 20 } }
            })");
        ASSERT_NE(root, nullptr);
        if (c.heirOff) {
            part(root, "first")->setEnabled(false);
        }
        QQuickItem *gone = part(root, "second");
        gone->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(gone->hasActiveFocus());
        c.hide ? gone->setVisible(false) : gone->setEnabled(false);
        EXPECT_TRUE(waitUntil([&] { return root->window()->activeFocusItem() == part(root, c.takesIt); }));
    }
}

TEST(LanternFocus, ButtonsMenusAndTextAreasReadOnlyOrNotTakeReturnOneLineFieldsLeaveIt) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            LanternPress { objectName: "press"; Rectangle { implicitWidth: 10; implicitHeight: 10 } }
            LanternButton { objectName: "lanternButton"; title: "Go" }
            Button { objectName: "button"; text: "Go" }
            CheckBox { objectName: "checkBox"; text: "Check" }
            Switch { objectName: "switch"; text: "Switch" }
            ComboBox { objectName: "comboBox"; model: ["a", "b"] }
            TextArea { objectName: "textArea" }
            Item {
                objectName: "rowButton"; width: 10; height: 10; activeFocusOnTab: true
                Accessible.role: Accessible.Button; Accessible.name: "Row"
            }
            TextArea { objectName: "readOnlyArea"; readOnly: true }
            TextField { objectName: "field" }
            Item { objectName: "item"; width: 10; height: 10 }
            LanternPress {
                objectName: "passingPress"; returnActivates: false
                Rectangle { implicitWidth: 10; implicitHeight: 10 }
            }
            Switch { objectName: "passingSwitch"; text: "Passes Return on"; property bool returnFlips: false }
        })",
                            QSize(300, 700));
    ASSERT_NE(root, nullptr);
    const LanternFocus focus;
    for (const char *name : {"press", "lanternButton", "button", "checkBox", "switch", "comboBox", "textArea",
                             "readOnlyArea", "rowButton"}) {
        EXPECT_TRUE(focus.takesReturn(part(root, name))) << name;
    }
    for (const char *name : {"field", "item", "passingPress", "passingSwitch"}) {
        EXPECT_FALSE(focus.takesReturn(part(root, name))) << name;
    }
    EXPECT_FALSE(focus.takesReturn(nullptr));
}

// Tab walks a column of controls taller than its scrolling area, down and back up, and a row wider than its
// own; each control that takes the focus lies inside the area's viewport.
TEST(LanternFocus, TheControlThatTakesTheFocusIsScrolledIntoView) {
    QmlTestEngine qml;
    QQuickItem *root = show(qml, R"(
        Column {
            Flickable {
                id: down
                objectName: "down"
                width: 300; height: 120
                contentHeight: column.height
                clip: true
                LanternFocusReveal { flickable: down }
                Column {
                    id: column
                    Repeater {
                        model: 8
                        LanternButton { objectName: "downButton"; title: "Down " + index }
                    }
                }
            }
            ScrollView {
                objectName: "across"
                width: 300; height: 50
                LanternFocusReveal { flickable: across; margin: 4 }
                id: across
                Row {
                    Repeater {
                        model: 8
                        LanternButton { objectName: "acrossButton"; title: "Across " + index }
                    }
                }
            }
        })",
                            QSize(300, 200));
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    const struct {
        const char *area;
        const char *control;
    } areas[] = {{"down", "downButton"}, {"across", "acrossButton"}};
    int reached = 0;
    for (int step = 0; step < 16; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        for (const auto &area : areas) {
            if (focused->objectName() == QLatin1String(area.control)) {
                EXPECT_TRUE(insideViewport(focused, part(root, area.area)))
                    << "Tab " << step << ": " << area.control << " lies outside its area";
                ++reached;
            }
        }
    }
    EXPECT_EQ(reached, 16);
    EXPECT_GT(part(root, "down")->property("contentY").toDouble(), 0);
    for (int step = 0; step < 16; ++step) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        for (const auto &area : areas) {
            if (focused->objectName() == QLatin1String(area.control)) {
                EXPECT_TRUE(insideViewport(focused, part(root, area.area)))
                    << "Shift+Tab " << step << ": " << area.control << " lies outside its area";
            }
        }
    }
    EXPECT_DOUBLE_EQ(part(root, "down")->property("contentY").toDouble(), 0) << "the first one shows again";
}
