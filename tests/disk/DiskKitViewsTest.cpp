// The clean-up pages' controls, the confirmation dialog in its host's slot and the illustrations, loaded
// offscreen in light and in dark: colours, opacity, hover, clicks, keys, accessible names and layout. A picture of
// all of them is kept under the build tree (test-artifacts/disk-kit-light.png and -dark.png) for a look by eye.
#include "../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "disk/DiskArt.h"
#include "disk/DiskDialogModel.h"
#include "disk/DiskQuestion.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

// These macros pull the statically linked QML modules into the test binary; without them the
// inline QML could not resolve `import Tarnwick.Kit` or `import Tarnwick.Disk`. They declare
// external symbols, so they stay outside the anonymous namespace below.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using tarnwick::DiskArt;
using tarnwick::DiskQuestion;
using tarnwick::DiskQuestionHost;
using tarnwick::LanternPalette;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// A null object records a failure and yields an invalid QColor, so the test goes on instead of
// crashing. A misspelt property name also gives an invalid colour, which shows up as a mismatch
// against the palette colour.
QColor colourOf(QObject *object, const char *property = "color") {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// Returns 0 for a null object and also for a property that does not exist or is no number, so
// compare against a non-zero value when the property's existence matters.
double realOf(QObject *object, const char *property) {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? 0 : object->property(property).toDouble();
}

// Gives the centre in scene coordinates rounded to whole pixels, the form QTest's mouse calls
// take. The item must be non-null and already laid out, so call it after render().
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Goes to the neighbouring pixel first, so the second move is a real change of position even if
// the pointer was already at the point. The events are then processed so that hover state is up to
// date when the caller reads it.
void moveTo(QQuickWindow *window, QPoint point) {
    QTest::mouseMove(window, point + QPoint(1, 1));
    QTest::mouseMove(window, point);
    QCoreApplication::processEvents();
}

// An item without an accessible interface reports NoRole, so a role comparison fails cleanly
// rather than dereferencing null.
QAccessible::Role accessibleRole(QQuickItem *item) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr ? face->role() : QAccessible::NoRole;
}

// The item's box in scene coordinates, which lets edges of items with different parents be
// compared directly.
QRectF sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The parameter is true for dark and false for light. The suite is instantiated with both values
// at the end of the file, so a TEST_P here runs twice.
class DiskKitAppearance : public ::testing::TestWithParam<bool> {};

// A pill in a container the test enables or not, with a click counter.
const QByteArray pillHarness = R"(
import Tarnwick.Disk
import QtQuick
Item {
    property alias pill: pill
    property bool open: true
    property int clicks: 0
    implicitWidth: 200
    implicitHeight: 34
    Item {
        enabled: parent.open
        anchors.fill: parent
        DiskPill { id: pill; objectName: "pill"; title: "Clear"; action: () => clicks++ }
    }
}
)";

// Walks a table of pill states. Hover recolours a plain pill, while a filled one keeps its colour
// and drops only its fill to 0.85. Busy blocks clicks without fading, and a disabled container
// fades the whole pill to 0.55 and blocks clicks, busy or not.
TEST_P(DiskKitAppearance, PillFillOpacityDotsAndClicks) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    const struct {
        const char *name;
        bool filled;
        bool busy;
        // Goes to the harness's `open`, which enables the container and not the pill, so these
        // rows check that the pill reacts to the enabled state it inherits.
        bool open;
        bool hover;
        QColor fill;
        // Opacity of the fill item alone; the next field is that of the whole pill, text and dots
        // included. They are kept apart because hover changes the first and disabling the second.
        double fillOpacity;
        double opacity;
        bool clicks;
    } cases[] = {
        {"plain", false, false, true, false, LanternPalette::page.resolve(dark), 1, 1, true},
        {"plain hovered", false, false, true, true, LanternPalette::tray.resolve(dark), 1, 1, true},
        {"filled", true, false, true, false, LanternPalette::buttonFill.resolve(dark), 1, 1, true},
        {"filled hovered", true, false, true, true, LanternPalette::buttonFill.resolve(dark), 0.85, 1, true},
        {"filled busy", true, true, true, false, LanternPalette::buttonFill.resolve(dark), 1, 1, false},
        {"plain busy", false, true, true, false, LanternPalette::page.resolve(dark), 1, 1, false},
        {"in a disabled container", true, false, false, false, LanternPalette::buttonFill.resolve(dark), 1, 0.55,
         false},
        {"busy in a disabled container", true, true, false, false, LanternPalette::buttonFill.resolve(dark), 1, 0.55,
         false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh engine for each row keeps hover and the click counter from carrying over into
        // the next one.
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(pillHarness));
        ASSERT_NE(root, nullptr);
        auto *pill = root->property("pill").value<QQuickItem *>();
        pill->setProperty("filled", test.filled);
        pill->setProperty("busy", test.busy);
        root->setProperty("open", test.open);
        ASSERT_FALSE(qml.render(root, QSize(200, 80)).isNull());
        // The pill is 34 high at the top of an 80 high window, so y = 70 is clear of it. Rows
        // without hover move the pointer there explicitly rather than rely on where it was left.
        moveTo(root->window(), test.hover ? centreOf(pill) : QPoint(100, 70));
        EXPECT_EQ(pill->property("hovering").toBool(), test.hover);
        QObject *fillItem = part<QObject>(pill, "diskPillFill");
        EXPECT_EQ(colourOf(fillItem), test.fill);
        EXPECT_DOUBLE_EQ(realOf(fillItem, "opacity"), test.fillOpacity);
        EXPECT_DOUBLE_EQ(pill->opacity(), test.opacity);
        EXPECT_DOUBLE_EQ(pill->height(), 34);
        // The dots are looked up in idle rows too, so the item has to exist while hidden; only its
        // visibility follows `busy`.
        QQuickItem *dots = part(pill, "diskPillDots");
        EXPECT_EQ(dots->isVisible(), test.busy);
        const QColor text = test.filled ? LanternPalette::buttonText.resolve(dark) : LanternPalette::ink.resolve(dark);
        EXPECT_EQ(colourOf(dots, "dotColor"), text);
        EXPECT_EQ(colourOf(part<QObject>(pill, "diskPillTitle")), text);
        // The name sits on the press area inside the pill, and it stays "Clear" while the pill is
        // busy or disabled.
        EXPECT_EQ(accessibleName(part(pill, "diskPillPress")), QStringLiteral("Clear"));
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(pill));
        EXPECT_EQ(root->property("clicks").toInt(), test.clicks ? 1 : 0);
        // The capsule's end takes the click too; its corner outside the capsule does not.
        QTest::mouseClick(root->window(), Qt::LeftButton, {},
                          pill->mapToScene(QPointF(pill->width() - 6, 17)).toPoint());
        // A capsule 34 high has ends of radius 17. The click before this one, 6 in from the right
        // at mid-height, is 11 from the end's centre and so inside; (1, 1) is about 22.6 from the
        // left end's centre and so outside. The count therefore goes from 1 to 2, not 3.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, pill->mapToScene(QPointF(1, 1)).toPoint());
        EXPECT_EQ(root->property("clicks").toInt(), test.clicks ? 2 : 0);
    }
}

// Reaches the pill by Tab alone, then expects Space and Return to run the action once each, giving
// a count of 2.
TEST_P(DiskKitAppearance, PillWorksFromTheKeyboardWithTheFocusRing) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(pillHarness));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(200, 80)).isNull());
    // Active focus exists only in an active window, so the Tab below would not give the press area
    // focus without this wait.
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    QQuickItem *press = part(root->property("pill").value<QQuickItem *>(), "diskPillPress");
    ASSERT_TRUE(press->hasActiveFocus());
    EXPECT_TRUE(part(press, "lanternFocusRing")->isVisible());
    QTest::keyClick(root->window(), Qt::Key_Space);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
}

// The link swaps its title for the dots and takes the width of whichever shows. While busy it is
// announced as "Working" and ignores clicks.
TEST_P(DiskKitAppearance, LinkShowsOnlyTheDotsWhileBusyAndReadsWorking) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Disk
import QtQuick
Item {
    property alias link: link
    property int clicks: 0
    implicitWidth: 200
    implicitHeight: 30
    DiskLink { id: link; title: "Check again"; action: () => clicks++ }
}
)"));
        ASSERT_NE(root, nullptr);
        auto *link = root->property("link").value<QQuickItem *>();
        // Set before the first render, so the sizes read below already belong to the state under
        // test.
        link->setProperty("busy", busy);
        ASSERT_FALSE(qml.render(root, QSize(200, 40)).isNull());
        QQuickItem *title = part(link, "diskLinkTitle");
        QQuickItem *working = part(link, "diskLinkWorking");
        EXPECT_EQ(title->isVisible(), !busy);
        EXPECT_EQ(working->isVisible(), busy);
        EXPECT_EQ(colourOf(title), Palette::accentText.resolve(dark));
        if (busy) {
            EXPECT_EQ(accessibleName(working), QStringLiteral("Working"));
            // The width shrinks to the dots instead of keeping the title's room, so neighbours in
            // a row move when the link turns busy.
            EXPECT_DOUBLE_EQ(link->width(), part(link, "diskLinkDots")->implicitWidth());
        } else {
            EXPECT_EQ(accessibleName(part(link, "diskLinkPress")), QStringLiteral("Check again"));
            EXPECT_DOUBLE_EQ(link->width(), title->implicitWidth());
        }
        // The centre is computed from the current width, so while busy this click lands among the
        // dots and still must not count.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(link));
        EXPECT_EQ(root->property("clicks").toInt(), busy ? 0 : 1);
    }
}

// Checks the text and fill colours of the four tones, with a text too long for the 200 wide window
// so that wrapping would show.
TEST_P(DiskKitAppearance, ChipTakesItsTonesColoursAndStaysOnOneLine) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    const struct {
        // Set on the chip as a plain integer, so renumbering the tones in the QML style would
        // break these rows.
        int tone;
        QColor text;
        QColor fill;
    } cases[] = {
        {0, Palette::good.resolve(dark), Palette::goodTint.resolve(dark)},
        {1, Palette::accentText.resolve(dark), Palette::accentTint.resolve(dark)},
        {2, Palette::warn.resolve(dark), Palette::warnTint.resolve(dark)},
        {3, Palette::secondaryText.resolve(dark), Palette::rowHover.resolve(dark)},
    };
    const QString longText = QStringLiteral("A status far longer than the row it sits in would ever be wide");
    for (const auto &test : cases) {
        SCOPED_TRACE(test.tone);
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Disk
import QtQuick
Item {
    property alias chip: chip
    implicitWidth: 200
    implicitHeight: 40
    DiskChip { id: chip; tick: true }
}
)"));
        ASSERT_NE(root, nullptr);
        auto *chip = root->property("chip").value<QQuickItem *>();
        chip->setProperty("text", longText);
        chip->setProperty("tone", test.tone);
        ASSERT_FALSE(qml.render(root, QSize(200, 40)).isNull());
        EXPECT_EQ(colourOf(chip), test.fill);
        // The tick shares the text's colour, not a colour of its own, in all four tones.
        EXPECT_EQ(colourOf(part<QObject>(chip, "diskChipTick")), test.text);
        EXPECT_TRUE(part(chip, "diskChipTick")->isVisible());
        QQuickItem *text = part(chip, "diskChipText");
        EXPECT_EQ(colourOf(text), test.text);
        EXPECT_EQ(text->property("lineCount").toInt(), 1);
        EXPECT_DOUBLE_EQ(chip->height(), 23);
        // The text has to leave at least 32 of the chip's width free while the tick shows: a text
        // 100 wide needs a chip of 132 or more. The 0.01 absorbs floating-point rounding.
        EXPECT_GE(chip->width(), text->width() + 18 + 10 + 4 - 0.01);
        // The accessible name is the whole text, whatever part of it the row has room to show.
        EXPECT_EQ(accessibleName(chip), longText);
    }
}

// Stacks a tile, a header without a trailing item, one with a pill and a section title in a 600
// wide column, then compares their geometry.
TEST_P(DiskKitAppearance, TileIsAlways36SquareAndHeaderKeepsTheTitleFullWidthWithoutTrailing) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Disk
import QtQuick
Column {
    width: 600
    DiskTile { objectName: "tile"; symbol: "folder" }
    DiskPaneHeader { objectName: "bare"; width: 600; title: "Worktrees"; about: "What agents left." }
    DiskPaneHeader {
        objectName: "withTrailing"; width: 600; title: "Worktrees"; about: "What agents left."
        trailing: DiskPill { objectName: "trailingPill"; title: "Remove all" }
    }
    DiskSectionTitle { objectName: "section"; text: "Leftovers" }
}
)"));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(600, 400)).isNull());
    QQuickItem *tile = part(root, "tile");
    EXPECT_DOUBLE_EQ(tile->width(), 36);
    EXPECT_DOUBLE_EQ(tile->height(), 36);
    EXPECT_EQ(colourOf(tile), LanternPalette::page.resolve(dark));
    QQuickItem *symbol = part(tile, "diskTileSymbol");
    // A non-empty path shows that the symbol name "folder" was resolved to a drawing; an unknown
    // name could otherwise pass as a blank tile of the right size and colour.
    EXPECT_FALSE(symbol->property("pathData").toString().isEmpty());
    EXPECT_EQ(colourOf(symbol), Palette::secondaryText.resolve(dark));

    QQuickItem *bare = part(root, "bare");
    EXPECT_DOUBLE_EQ(part(bare, "diskPaneHeaderTitle")->width(), 600);
    // The header is as high as its title plus 8. This one has an `about` text too, which must not
    // add to the height.
    EXPECT_DOUBLE_EQ(bare->height(), part(bare, "diskPaneHeaderTitle")->height() + 8);
    QQuickItem *withTrailing = part(root, "withTrailing");
    QQuickItem *pill = part(root, "trailingPill");
    ASSERT_NE(pill, nullptr);
    // The title gives up the trailing item's width plus a gap of 16: a pill 100 wide would leave
    // it 484 of the 600. The pill itself sits flush with the header's right and top edges.
    EXPECT_DOUBLE_EQ(part(withTrailing, "diskPaneHeaderTitle")->width(), 600 - 16 - pill->width());
    EXPECT_DOUBLE_EQ(sceneRect(pill).right(), sceneRect(withTrailing).right());
    EXPECT_DOUBLE_EQ(sceneRect(pill).top(), sceneRect(withTrailing).top());
    // The heading role is what lets a screen reader jump between the page's sections.
    EXPECT_EQ(accessibleRole(part(root, "section")), QAccessible::Heading);
}

// A host and its slot over a window-sized item, as the shell lays them out.
const QByteArray slotHarness = R"(
import Tarnwick.Disk
import QtQuick
Item {
    property DiskQuestionHost host: DiskQuestionHost {}
    property alias slot: slot
    width: 720
    height: 560
    // Under the backdrop: Tab must not reach it while the dialog shows.
    DiskPill { x: 10; y: 10; title: "Behind" }
    DiskQuestionSlot { id: slot; anchors.fill: parent; host: parent.host }
}
)";

// A question whose action counts its runs and notes whether the host still showed a question then.
struct Asked {
    int runs = 0;
    bool ranWhileShown = false;
    // Optional: while it is null, ranWhileShown stays false whatever happens, so a test that cares
    // about the order must set it before asking.
    const DiskQuestionHost *host = nullptr;
    // The action captures `this`, so the Asked object has to stay alive and in place until the
    // action has run.
    DiskQuestion make(const QString &title, const QString &message = QStringLiteral("They go to the Trash.")) {
        return DiskQuestion(QStringLiteral("trash"), title, message, QStringLiteral("Clear"),
                            [this]() -> QCoro::Task<void> {
                                ++runs;
                                // Sticky: one run that finds the host still asking is remembered
                                // even if a later run does not.
                                ranWhileShown = ranWhileShown || (host != nullptr && host->asking());
                                // Makes the lambda a coroutine, which its QCoro::Task return type
                                // needs even though nothing is awaited.
                                co_return;
                            });
    }
};

// Loads the host and slot harness and gives access to the dialog. The raw pointers are set by
// open() and belong to the QML side, so use them only after open() has returned true and while
// this object lives.
struct Slot {
    QmlTestEngine qml;
    QQuickItem *root = nullptr;
    DiskQuestionHost *host = nullptr;

    // Reports failure through its result because gtest's ASSERT macros need a function returning
    // void; callers wrap it in ASSERT_TRUE. The render at the end also puts the root in a window,
    // which window() depends on.
    bool open() {
        root = qobject_cast<QQuickItem *>(qml.createFromText(slotHarness));
        if (root == nullptr) {
            return false;
        }
        host = root->property("host").value<DiskQuestionHost *>();
        return host != nullptr && !qml.render(root, QSize(720, 560)).isNull();
    }
    // Reads the slot's property anew on each call, since the dialog comes and goes with the
    // question. The result is null once it has closed.
    QQuickItem *dialog() const {
        return root->property("slot").value<QQuickItem *>()->property("dialog").value<QQuickItem *>();
    }
    QQuickWindow *window() const { return root->window(); }
};

// Tries the three ways out of the dialog and expects the question to be gone and its action not
// run.
TEST_P(DiskKitAppearance, DialogClosesWithoutRunningOnBackdropEscapeAndCancel) {
    AppearanceScope appearance(GetParam());
    for (const char *way : {"backdrop", "escape", "cancel"}) {
        SCOPED_TRACE(way);
        Slot slot;
        ASSERT_TRUE(slot.open());
        Asked asked;
        slot.host->ask(asked.make(QStringLiteral("Clear everything safe?")));
        // The slot is given a turn of the event loop to create the dialog before it is looked up.
        QCoreApplication::processEvents();
        QQuickItem *dialog = slot.dialog();
        ASSERT_NE(dialog, nullptr);
        slot.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(slot.window()));
        if (QLatin1String(way) == QLatin1String("backdrop")) {
            // The card is 460 wide and centred in 720, so it spans x = 130 to 590, and a click at
            // x = 10 lands on the backdrop.
            QTest::mouseClick(slot.window(), Qt::LeftButton, {}, QPoint(10, 10));
        } else if (QLatin1String(way) == QLatin1String("escape")) {
            QTest::keyClick(slot.window(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(slot.window(), Qt::LeftButton, {}, centreOf(part(dialog, "diskDialogCancel")));
        }
        // The host drops the question during the input itself, whereas the dialog item leaves only
        // after the event loop has run; hence the two rounds of events before checking for null.
        EXPECT_FALSE(slot.host->asking());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(slot.dialog(), nullptr);
        EXPECT_EQ(asked.runs, 0);
    }
}

// Confirms by key, by click and by a repeated press. In all three cases the action must run
// exactly once, and only after the host has stopped asking.
TEST_P(DiskKitAppearance, DialogConfirmsByReturnOrThePillAndRunsOnceAfterClosing) {
    AppearanceScope appearance(GetParam());
    for (const char *way : {"return", "pill", "pill twice"}) {
        SCOPED_TRACE(way);
        Slot slot;
        ASSERT_TRUE(slot.open());
        Asked asked;
        // Lets the action look at the host when it runs; without it the ranWhileShown check at the
        // end would prove nothing.
        asked.host = slot.host;
        slot.host->ask(asked.make(QStringLiteral("Clear everything safe?")));
        QCoreApplication::processEvents();
        QQuickItem *dialog = slot.dialog();
        ASSERT_NE(dialog, nullptr);
        slot.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(slot.window()));
        // Taken before the first press, because the pill may be gone by the time the second press
        // needs its position.
        const QPoint confirm = centreOf(part(dialog, "diskDialogConfirm"));
        // A QPointer turns null when the model is destroyed, so the repeated confirm below cannot
        // reach a deleted object.
        const QPointer<QObject> model = dialog->property("model").value<QObject *>();
        if (QLatin1String(way) == QLatin1String("return")) {
            QTest::keyClick(slot.window(), Qt::Key_Return);
            // A second Return straight after the first must not start the action again.
            QTest::keyClick(slot.window(), Qt::Key_Return);
        } else {
            QTest::mouseClick(slot.window(), Qt::LeftButton, {}, confirm);
            if (QLatin1String(way) == QLatin1String("pill twice")) {
                // Pressed again: on the same model while it is still there, and where the pill was.
                if (model != nullptr) {
                    // Called by name through the meta-object system, so `confirm` has to stay a
                    // slot or an invokable method of the model.
                    QMetaObject::invokeMethod(model, "confirm");
                }
                QTest::mouseClick(slot.window(), Qt::LeftButton, {}, confirm);
            }
        }
        EXPECT_FALSE(slot.host->asking());
        // The action may start after the click has returned, so wait for it. The extra round of
        // events that follows gives an unwanted second run the chance to happen before the count
        // is compared with 1.
        ASSERT_TRUE(waitUntil([&] { return asked.runs > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.runs, 1);
        EXPECT_FALSE(asked.ranWhileShown) << "the dialog is gone before the action starts";
    }
}

// Asks twice with no turn of the event loop between. The second question takes the slot, and the
// first is dropped without its action running.
TEST_P(DiskKitAppearance, ANewQuestionReplacesTheShownOne) {
    AppearanceScope appearance(GetParam());
    Slot slot;
    ASSERT_TRUE(slot.open());
    Asked first;
    Asked second;
    slot.host->ask(first.make(QStringLiteral("First?")));
    slot.host->ask(second.make(QStringLiteral("Second?")));
    QCoreApplication::processEvents();
    QQuickItem *dialog = slot.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(part(dialog, "diskDialogTitle")->property("text").toString(), QStringLiteral("Second?"));
    QTest::mouseClick(slot.window(), Qt::LeftButton, {}, centreOf(part(dialog, "diskDialogConfirm")));
    // Waits on the second action only; the first one's count is read after that, once a wrongly
    // kept action would have had time to run.
    ASSERT_TRUE(waitUntil([&] { return second.runs > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.runs, 0);
    EXPECT_EQ(second.runs, 1);
}

// Measures the card from top to bottom with a title and message long enough to wrap, saves a
// picture, then checks Tab order and cancelling by Space. The vertical steps are 22, badge 42, 14,
// title, 6, message, 22, buttons, 22, so the card's height is 128 plus the three variable parts.
TEST_P(DiskKitAppearance, DialogCardLayoutWrapsLongTextsInside460) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Slot slot;
    ASSERT_TRUE(slot.open());
    Asked asked;
    const QString title = QStringLiteral("Move this unknown worktree folder with everything in it to the Trash now?");
    QString message;
    // Six repeats make the message far wider than the 416 available, so it has to take more than
    // two lines.
    for (int i = 0; i < 6; ++i) {
        message += QStringLiteral("What happens to the folder and what stays of it, told at some length. ");
    }
    slot.host->ask(asked.make(title, message));
    QCoreApplication::processEvents();
    QQuickItem *dialog = slot.dialog();
    ASSERT_NE(dialog, nullptr);
    QQuickItem *card = part(dialog, "diskDialogCard");
    EXPECT_EQ(accessibleRole(card), QAccessible::Dialog);
    EXPECT_EQ(accessibleName(card), title);
    EXPECT_DOUBLE_EQ(card->width(), 460);
    EXPECT_EQ(colourOf(card), Palette::surface.resolve(dark));
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 18);
    const QRectF box = sceneRect(card);
    // Half of the 720 by 560 root. The tolerance of 0.5 allows for a card height that puts the
    // centre between two pixels.
    EXPECT_NEAR(box.center().x(), 360, 0.5);
    EXPECT_NEAR(box.center().y(), 280, 0.5);
    // QColor compares 16-bit channels, so the alpha must really be 0.38: that is stored as 24903,
    // while the nearest 8-bit value, 97, expands to 24929 and would not be equal.
    EXPECT_EQ(colourOf(part<QObject>(dialog, "diskDialogBackdrop")), QColor::fromRgbF(0, 0, 0, 0.38));

    const QRectF badge = sceneRect(part(dialog, "diskDialogBadge"));
    QQuickItem *titleItem = part(dialog, "diskDialogTitle");
    QQuickItem *messageItem = part(dialog, "diskDialogMessage");
    const QRectF titleBox = sceneRect(titleItem);
    const QRectF messageBox = sceneRect(messageItem);
    const QRectF buttons = sceneRect(part(dialog, "diskDialogButtons"));
    const QRectF cancel = sceneRect(part(dialog, "diskDialogCancel"));
    const QRectF confirm = sceneRect(part(dialog, "diskDialogConfirm"));
    // With the card's left edge at 130 the badge starts at x = 152, inset by 22 like the texts and
    // buttons below.
    EXPECT_EQ(badge, QRectF(box.left() + 22, box.top() + 22, 42, 42));
    EXPECT_EQ(colourOf(part<QObject>(dialog, "diskDialogBadge")), Palette::accentTint.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(dialog, "diskDialogSymbol")), Palette::accentText.resolve(dark));
    EXPECT_DOUBLE_EQ(titleBox.top(), badge.bottom() + 14);
    EXPECT_DOUBLE_EQ(titleBox.left(), box.left() + 22);
    EXPECT_DOUBLE_EQ(titleBox.width(), 460 - 44);
    // Together with the next check this says the title wraps in full; eliding it would hide part
    // of what the user is asked to agree to.
    EXPECT_GT(titleItem->property("lineCount").toInt(), 1);
    EXPECT_FALSE(titleItem->property("truncated").toBool());
    EXPECT_DOUBLE_EQ(messageBox.top(), titleBox.bottom() + 6);
    EXPECT_DOUBLE_EQ(messageBox.width(), 460 - 44);
    EXPECT_GT(messageItem->property("lineCount").toInt(), 2);
    EXPECT_EQ(colourOf(messageItem), Palette::secondaryText.resolve(dark));
    EXPECT_DOUBLE_EQ(buttons.top(), messageBox.bottom() + 22);
    // The buttons are laid out from the right: "Clear" ends at 590 - 22 = 568 and "Cancel" ends 8
    // before it starts. A longer label therefore grows to the left.
    EXPECT_DOUBLE_EQ(confirm.right(), box.right() - 22);
    EXPECT_DOUBLE_EQ(cancel.right(), confirm.left() - 8);
    EXPECT_DOUBLE_EQ(box.bottom(), buttons.bottom() + 22);
    EXPECT_FALSE(part(dialog, "diskDialogCancel")->property("filled").toBool());
    EXPECT_TRUE(part(dialog, "diskDialogConfirm")->property("filled").toBool());
    EXPECT_EQ(part(dialog, "diskDialogCancel")->property("title").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(part(dialog, "diskDialogConfirm")->property("title").toString(), QStringLiteral("Clear"));
    // Plain text keeps markup characters in a title or message visible as typed, so a name
    // containing `<b>` is shown and not interpreted.
    EXPECT_EQ(titleItem->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(messageItem->property("textFormat").toInt(), Qt::PlainText);

    // Rendered again now that the dialog is up; the picture taken in open() shows only the empty
    // slot.
    const QImage picture = slot.qml.render(slot.root, QSize(720, 560));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // The directory may not exist in a fresh build tree; mkpath also succeeds when it is already
    // there.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/disk-dialog-dark.png") : QStringLiteral("/disk-dialog-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // The point is (138, 280): inside the card's 22 margin, so no text or badge covers it, and at
    // mid-height, away from the rounded corners. It proves that the card is painted in the surface
    // colour, not just that its property says so.
    EXPECT_EQ(picture.pixelColor(QPointF(box.left() + 8, box.center().y()).toPoint()), Palette::surface.resolve(dark));

    // Tab reaches both pills and nothing under the backdrop, each named and showing the focus ring, and Space
    // on "Cancel" cancels.
    slot.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(slot.window()));
    QStringList reached;
    // More steps than there are pills, in both directions, so focus has to wrap around. A way out
    // to the pill under the backdrop would add "Behind" to the list.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Tab}) {
        QTest::keyClick(slot.window(), key);
        QQuickItem *focused = slot.window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        const QString name = accessibleName(focused);
        // Names are collected once each, and the ring is checked on the first visit.
        if (!reached.contains(name)) {
            reached.append(name);
            EXPECT_TRUE(part(focused, "lanternFocusRing")->isVisible()) << name.toStdString();
        }
    }
    // Which pill comes first depends on where focus started, so the names are compared in sorted
    // order.
    reached.sort();
    EXPECT_EQ(reached, QStringList({QStringLiteral("Cancel"), QStringLiteral("Clear")}));
    // Steps on until "Cancel" has focus, relying on the Tab cycle just checked, so the test does
    // not depend on where the last key left it.
    while (accessibleName(slot.window()->activeFocusItem()) != QStringLiteral("Cancel")) {
        QTest::keyClick(slot.window(), Qt::Key_Tab);
    }
    QTest::keyClick(slot.window(), Qt::Key_Space);
    EXPECT_FALSE(slot.host->asking());
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.runs, 0);
}

// Masks of the test's own in a folder of its own: a wide ink with its fill, and an ink without one.
class TestArt {
public:
    // Remembers the current art folder, then points DiskArt at its own. The folder is a static
    // setting shared by the whole process, which is why the destructor has to put it back. EXPECT
    // is used because ASSERT cannot return from a constructor.
    TestArt()
        : saved_(DiskArt::folder()) {
        EXPECT_TRUE(folder_.isValid());
        // Twice as wide as high, so a drawing 170 wide must come out 85 high.
        QImage wide(40, 20, QImage::Format_ARGB32);
        wide.fill(Qt::black);
        EXPECT_TRUE(wide.save(folder_.filePath(QStringLiteral("test-wide-ink.png")), "PNG"));
        EXPECT_TRUE(wide.save(folder_.filePath(QStringLiteral("test-wide-fill.png")), "PNG"));
        EXPECT_TRUE(wide.save(folder_.filePath(QStringLiteral("test-lonely-ink.png")), "PNG"));
        DiskArt::setFolder(folder_.path());
    }
    // The destructor's body runs before the members are destroyed, so DiskArt stops using the
    // temporary folder before that folder is deleted.
    ~TestArt() { DiskArt::setFolder(saved_); }
    TestArt(const TestArt &) = delete;
    TestArt &operator=(const TestArt &) = delete;

private:
    QTemporaryDir folder_;
    QString saved_;
};

// The height follows from the ink's proportions and `artWidth`. An ink without its fill, or a kind
// with the wrong case such as "Box", collapses to 0 by 0 and is hidden, while a width of 0 also
// gives no size but leaves the item visible.
TEST(DiskArtView, SizeFollowsTheInkAndAMissingLayerTakesNoSpace) {
    const struct {
        const char *name;
        const char *qml;
        double width;
        double height;
        bool drawn;
    } cases[] = {
        {"wide ink at 170", "SpotArt { name: \"test-wide\"; artWidth: 170 }", 170, 85, true},
        {"fill missing", "SpotArt { name: \"test-lonely\"; artWidth: 170 }", 0, 0, false},
        {"width 0", "SpotArt { name: \"test-wide\"; artWidth: 0 }", 0, 0, true},
        {"kind box", "DiskArt { kind: \"box\"; artWidth: 192 }", 192, 128, true},
        {"kind Box", "DiskArt { kind: \"Box\"; artWidth: 192 }", 0, 0, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // The embedded kinds come from the bundle, the test's own masks from their folder.
        std::optional<TestArt> art;
        // Only the SpotArt rows switch the folder. The optional is declared before the engine, so
        // at the end of a row the engine goes first and the folder is restored after it.
        if (QByteArray(test.qml).startsWith("SpotArt")) {
            art.emplace();
        }
        QmlTestEngine qml;
        // Wraps the row's snippet in an item and gives it an id for the alias by replacing its
        // brace: `SpotArt { name: ...` becomes `SpotArt { id: art; name: ...`. Every brace would
        // be replaced, so a snippet may contain only one opening brace.
        auto *item = qobject_cast<QQuickItem *>(qml.createFromText(
            QByteArray("import Tarnwick.Disk\nimport QtQuick\nItem {\nimplicitWidth: 200; implicitHeight: 200\n"
                       "property alias art: art\n") +
            QByteArray(test.qml).replace("{", "{ id: art;") + "\n}\n"));
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(qml.render(item, QSize(200, 200)).isNull());
        auto *picture = item->property("art").value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(picture->width(), test.width);
        EXPECT_DOUBLE_EQ(picture->height(), test.height);
        EXPECT_EQ(picture->isVisible(), test.drawn);
        // An attached property cannot be read through QObject::property(). QQmlProperty resolves
        // it by name, and needs the item's QML context to know what `Accessible` is. The drawings
        // are decoration, so screen readers should skip them, also when nothing is drawn.
        EXPECT_TRUE(QQmlProperty(picture, QStringLiteral("Accessible.ignored"), qmlContext(picture)).read().toBool());
    }
}

const QByteArray glowHarness = R"(
import Tarnwick.Disk
import QtQuick
Item {
    property alias art: art
    implicitWidth: 200
    implicitHeight: 140
    DiskArt { id: art; kind: "clock"; artWidth: 192 }
}
)";

// Follows the glow from rest through the pulse and back: switching it off stops the pulse and
// starts a separate animation that brings the coloured layer to exactly 1.
TEST(DiskArtView, GlowPulsesAndTurnedOffComesBackToFullOpacity) {
    // Fixes the motion setting, so the result does not depend on that of the machine running the
    // test.
    ReduceMotionScope motion(false);
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(glowHarness));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(200, 140)).isNull());
    auto *art = root->property("art").value<QQuickItem *>();
    auto *pulse = art->property("pulse").value<QObject *>();
    auto *restore = art->property("restore").value<QObject *>();
    EXPECT_FALSE(pulse->property("running").toBool());
    EXPECT_DOUBLE_EQ(art->property("fillOpacity").toDouble(), 1);
    art->setProperty("glow", true);
    EXPECT_TRUE(pulse->property("running").toBool());
    EXPECT_TRUE(art->property("dim").toBool());
    // Waits for the value to move, which shows that the pulse really drives the layer and is not
    // merely marked as running.
    ASSERT_TRUE(waitUntil([&] { return art->property("fillOpacity").toDouble() < 0.99; }));
    // Switched off part-way through a pulse, when the opacity is below 1; otherwise there would be
    // nothing for the restoring animation to do.
    art->setProperty("glow", false);
    EXPECT_FALSE(pulse->property("running").toBool());
    EXPECT_FALSE(art->property("dim").toBool());
    EXPECT_TRUE(restore->property("running").toBool());
    EXPECT_EQ(restore->property("duration").toInt(), 300);
    // Waits for the animation's end rather than a fixed time, so a slow machine does not fail the
    // exact comparison after it.
    ASSERT_TRUE(waitUntil([&] { return !restore->property("running").toBool(); }));
    EXPECT_DOUBLE_EQ(art->property("fillOpacity").toDouble(), 1);
}

// With reduced motion `glow` may be set but has no effect: no pulse runs, `dim` stays false and
// the layer stays at full opacity.
TEST(DiskArtView, ReducedMotionKeepsTheColouredLayerAtFullOpacity) {
    ReduceMotionScope motion(true);
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(glowHarness));
    ASSERT_NE(root, nullptr);
    auto *art = root->property("art").value<QQuickItem *>();
    art->setProperty("glow", true);
    ASSERT_FALSE(qml.render(root, QSize(200, 140)).isNull());
    EXPECT_FALSE(art->property("pulse").value<QObject *>()->property("running").toBool());
    EXPECT_FALSE(art->property("dim").toBool());
    EXPECT_DOUBLE_EQ(art->property("fillOpacity").toDouble(), 1);
}

// In an 800 wide page the text is capped at 400 and centred, thus spanning x = 200 to 600, and it
// wraps there instead of using the whole width.
TEST(DiskArtView, EmptyStateWrapsItsTextAt400Centred) {
    QmlTestEngine qml;
    auto *empty = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Disk
import QtQuick
DiskEmpty {
    width: 800
    height: 600
    title: "Nothing to clear"
    text: "Every leftover of this kind is gone already; new ones show here as agents leave them behind, after the next check."
    art: DiskArt { kind: "box"; artWidth: 170 }
}
)"));
    ASSERT_NE(empty, nullptr);
    ASSERT_FALSE(qml.render(empty, QSize(800, 600)).isNull());
    QQuickItem *text = part(empty, "diskEmptyText");
    EXPECT_DOUBLE_EQ(text->width(), 400);
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    EXPECT_EQ(text->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
    EXPECT_NEAR(sceneRect(text).center().x(), 400, 0.5);
    EXPECT_NEAR(sceneRect(part(empty, "diskEmptyTitle")).center().x(), 400, 0.5);
    QQuickItem *column = part(empty, "diskEmptyColumn");
    // The column's centre sits 30 above the page's middle, at y = 270 of 600, however high the art
    // and the texts make it.
    EXPECT_NEAR(sceneRect(column).center().y(), 300 - 30, 0.5);
    EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText);
}

// Draws the whole kit on one page, saves it for inspection, then checks how often the art's mask
// files were read.
TEST_P(DiskKitAppearance, PictureOfTheKitAndEachMaskReadOnce) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *page = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick
Rectangle {
    width: 900
    height: 760
    color: LanternPalette.page
    Column {
        x: 20
        y: 20
        spacing: 14
        DiskPaneHeader { width: 860; title: "Clean up"; about: "What agents left behind."; trailing: DiskLink { title: "Check again" } }
        Row {
            spacing: 10
            DiskPill { title: "Clear" ; filled: true }
            DiskPill { title: "Clearing"; filled: true; busy: true }
            DiskPill { title: "Keep" }
            DiskLink { title: "Show in folder" }
            DiskLink { title: "Busy"; busy: true }
        }
        Row {
            spacing: 8
            DiskChip { text: "Merged"; tone: DiskStyle.Good; tick: true }
            DiskChip { text: "Checking"; tone: DiskStyle.Busy }
            DiskChip { text: "Unsaved"; tone: DiskStyle.Warn }
            DiskChip { text: "Not checked"; tone: DiskStyle.Plain }
            DiskTile { symbol: "trash" }
            DiskTile { symbol: "folder" }
            DiskTile { symbol: "laptopcomputer" }
        }
        DiskSectionTitle { text: "Illustrations" }
        Grid {
            columns: 4
            spacing: 12
            Repeater {
                model: ["box", "branches", "sheets", "clock", "bubbles", "stack", "hammer", "parcel"]
                DiskArt { required property string modelData; kind: modelData; artWidth: 150 }
            }
        }
    }
}
)"));
    ASSERT_NE(page, nullptr);
    const QImage picture = qml.render(page, QSize(900, 760));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + (dark ? QStringLiteral("/disk-kit-dark.png") : QStringLiteral("/disk-kit-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // Guards against an empty picture: a page on which nothing was painted would hold only its
    // background colour.
    EXPECT_GT(distinctColours(picture, 256), 32);
    // Covers all kinds the enum lists, so a new kind must also be added to the Repeater's names
    // above, or its masks may go unread and count 0. The expected 1 holds for the light and the
    // dark run alike, even in one process, so loaded masks have to outlive a single engine.
    for (const DiskArt::Kind kind : DiskArt::allKinds) {
        EXPECT_EQ(DiskArt::reads(DiskArt::baseName(kind) + QStringLiteral("-ink")), 1);
        EXPECT_EQ(DiskArt::reads(DiskArt::baseName(kind) + QStringLiteral("-fill")), 1);
    }
}

// Bool() supplies false and true, the light and dark runs, and appearanceName builds their
// test-name suffixes. The DiskArtView tests are plain TESTs and run once.
INSTANTIATE_TEST_SUITE_P(Appearances, DiskKitAppearance, ::testing::Bool(), appearanceName);

} // namespace
