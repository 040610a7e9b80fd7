// The settings pages' small controls, section titles, tool rows, the Add-tool sheet and the permission note,
// loaded offscreen in light and in dark: colours, hover, clicks, keys, accessible names and layout.
#include "../ui/kit/LanternTestSupport.h"

#include "SettingsPageState.h"
#include "SettingsStyle.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include "AccessibleTree.h"
#include "ui/kit/GlyphPaths.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QCoroFuture>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin has to be referenced from the program, or the linker may leave it
// out and the import statements in the QML texts below would fail at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)

using tarnwick::LanternPalette;
using tarnwick::Palette;
using tarnwick::SettingsPageState;
using tarnwick::SettingsStyle;
using tarnwick::SourceStatus;
using namespace tarnwick::test;

namespace {

// A null object is recorded as a failure and yields an invalid colour, so the test goes on to its
// next check instead of crashing on the property read.
QColor colourOf(QObject *object, const char *property = "color") {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// The mouse helpers of QTest take whole pixels in window coordinates, so the item's centre is
// mapped to the scene first and then rounded. Call it anew after a layout change, as it gives the
// position of that moment.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Going to the neighbouring pixel first makes the last step a real change of position, even if the
// pointer was already on the target. The events are then processed so that hover state and the
// colours bound to it are up to date when the caller reads them.
void moveTo(QQuickWindow *window, QPoint point) {
    QTest::mouseMove(window, point + QPoint(1, 1));
    QTest::mouseMove(window, point);
    QCoreApplication::processEvents();
}

// Controls may report being chosen as either checked or selected, depending on their role, so both
// count. A null item, or one without an accessible interface, counts as not selected.
bool accessiblySelected(QQuickItem *item) {
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face != nullptr && (face->state().checked || face->state().selected);
}

// Walks the visual children, not the QObject children, and lists each match before the matches
// inside it. Siblings keep the order of childItems(), which the tests rely on when they pick rows
// and tabs by index. The root itself is not considered, and no match gives an empty list.
QList<QQuickItem *> partsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(partsNamed(child, name));
    }
    return found;
}

// The parameter is true for dark and false for light. Tests hand it both to the appearance scope
// and to the palette lookups, so that the expected and the shown colours come from the same
// appearance.
class SettingsKitAppearance : public ::testing::TestWithParam<bool> {};

// Creates the item with its initial properties, which is also how required properties are met, and
// renders it once at the given size so that tests can use its window and geometry. The checks here
// are EXPECTs because a fatal assertion cannot be used in a function that returns a value. Each
// caller therefore has to assert that the result is not null before using it.
QQuickItem *load(QmlTestEngine &qml, const QByteArray &body, QSize size, const QVariantMap &properties = {}) {
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(body, properties));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

} // namespace

// Each round goes from rest to hover to mouse to keyboard on one pill. The resting colours have to
// be read before the pointer moves in, and the click count carries on from the mouse part into the
// keyboard part.
TEST_P(SettingsKitAppearance, PillsProminentAndQuietUnderThePointerAndFromTheKeyboard) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    for (const bool prominent : {true, false}) {
        SCOPED_TRACE(prominent ? "prominent" : "quiet");
        QmlTestEngine qml;
        // The root counts the clicks and passes its own initial value down to the pill, so one QML
        // text serves both the prominent and the quiet round.
        QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias pill: pill
    property int clicks: 0
    property bool prominent
    SettingsPill { id: pill; x: 20; y: 20; title: "Connect"; prominent: parent.prominent; action: () => clicks++ }
}
)",
                                QSize(240, 100), {{"prominent", prominent}});
        ASSERT_NE(root, nullptr);
        auto *pill = root->property("pill").value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(pill->height(), 34);
        QObject *fill = part<QObject>(pill, "pillButtonFill");
        const QColor text = prominent ? LanternPalette::buttonText.resolve(dark) : LanternPalette::ink.resolve(dark);
        EXPECT_EQ(colourOf(part<QObject>(pill, "pillButtonTitle")), text);
        EXPECT_EQ(colourOf(fill),
                  prominent ? LanternPalette::buttonFill.resolve(dark) : LanternPalette::page.resolve(dark));
        EXPECT_DOUBLE_EQ(fill->property("opacity").toDouble(), 1);
        moveTo(root->window(), centreOf(pill));
        EXPECT_TRUE(pill->property("hovering").toBool());
        EXPECT_EQ(colourOf(fill),
                  prominent ? LanternPalette::buttonFill.resolve(dark) : LanternPalette::tray.resolve(dark));
        // The two kinds answer the pointer differently: the prominent pill keeps its colour and
        // drops to 0.85 opacity, while the quiet one stays opaque and takes the tray colour.
        EXPECT_DOUBLE_EQ(fill->property("opacity").toDouble(), prominent ? 0.85 : 1);
        QQuickItem *press = part(pill, "pillButtonPress");
        EXPECT_EQ(accessibleName(press), QStringLiteral("Connect"));
        EXPECT_DOUBLE_EQ(press->property("depth").toDouble(), 0.97);
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(pill));
        // The corner outside the capsule takes no click.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, pill->mapToScene(QPointF(1, 1)).toPoint());
        // One click of the two counts. The pill is 34 high, so its round ends have a radius of 17.
        // The point (1, 1) is about 22.6 away from the centre of the end at (17, 17), which puts
        // it outside the shape though inside the item's rectangle.
        EXPECT_EQ(root->property("clicks").toInt(), 1);
        // Key presses reach the focused item of an active window, so activation has to be complete
        // before Tab is sent. Tab is used rather than setting the focus directly because it also
        // proves that the pill can be reached from the keyboard.
        root->window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
        QTest::keyClick(root->window(), Qt::Key_Tab);
        ASSERT_TRUE(press->hasActiveFocus());
        EXPECT_TRUE(part(press, "lanternFocusRing")->isVisible());
        QTest::keyClick(root->window(), Qt::Key_Space);
        QTest::keyClick(root->window(), Qt::Key_Return);
        // The one mouse click from before, plus one for Space and one for Return.
        EXPECT_EQ(root->property("clicks").toInt(), 3);
    }
}

// The settings window's switch flips on Space, Return and Enter; one told to pass Return on (the setup guide's)
// flips on Space alone and leaves Return and Enter to the page around it.
TEST(SettingsSwitchKeys, ReturnFlipsUnlessTheSwitchPassesItOn) {
    // What one key press should do: how often the switch flips and how often the page's own Return
    // or Enter handler runs. In each row these add up to one, so a key is neither lost nor handled
    // twice.
    struct Case {
        const char *name;
        bool returnFlips;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int flips;
        int pageKeys;
    };
    const Case cases[] = {
        {"Space", true, Qt::Key_Space, Qt::NoModifier, 1, 0},
        {"Return", true, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"Enter", true, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Space, Return passed on", false, Qt::Key_Space, Qt::NoModifier, 1, 0},
        {"Return passed on", false, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Enter passed on", false, Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlTestEngine qml;
        // Unaccepted key events travel from the focused switch up to its parent, where the root
        // counts them. The value belongs to the root: the switch reports a flip through its
        // callback, the root stores it, and the binding on the value brings it back to the switch.
        QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias control: control
    property bool value: true
    property int flips: 0
    property int pageKeys: 0
    property bool passes: false
    Keys.onReturnPressed: pageKeys += 1
    Keys.onEnterPressed: pageKeys += 1
    SettingsSwitch {
        id: control
        x: 20; y: 20
        label: "Stay awake"
        on: parent.value
        returnFlips: !parent.passes
        flipped: v => { parent.value = v; parent.flips += 1; }
    }
}
)",
                                QSize(120, 60), {{"passes", !c.returnFlips}});
        ASSERT_NE(root, nullptr);
        auto *control = root->property("control").value<QQuickItem *>();
        root->window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
        // The focus is set directly, so the key under test is the single key press in the round
        // and no earlier one can change the counts.
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        // Return and Enter are separate keys in Qt. Enter is the one on the keypad, which is why
        // its rows carry the keypad modifier and why the root has a handler for each.
        QTest::keyClick(root->window(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(root->property("flips").toInt(), c.flips);
        // The value starts as true, so one flip leaves false and no flip leaves true.
        EXPECT_EQ(root->property("value").toBool(), c.flips == 0);
        // Checked apart from the stored value, because the switch could store the flip and still
        // show the old state, or change its look for a key that it passed on.
        EXPECT_EQ(control->property("checked").toBool(), c.flips == 0) << "the switch shows the value";
        EXPECT_EQ(root->property("pageKeys").toInt(), c.pageKeys);
    }
}

// The resting look is read first, as the pointer then stays on the button for the remaining
// checks. Under it three things have to change together: the fill, the text and the border.
TEST_P(SettingsKitAppearance, DisconnectButtonLosesItsBorderAndTurnsDangerUnderThePointer) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias button: button
    property int clicks: 0
    DisconnectButton { id: button; x: 20; y: 20; title: "Disconnect"; action: () => clicks++ }
}
)",
                            QSize(200, 80));
    ASSERT_NE(root, nullptr);
    auto *button = root->property("button").value<QQuickItem *>();
    EXPECT_DOUBLE_EQ(button->height(), 30);
    QObject *fill = part<QObject>(button, "disconnectButtonFill");
    QObject *title = part<QObject>(button, "disconnectButtonTitle");
    EXPECT_EQ(colourOf(fill), Palette::surface.resolve(dark));
    EXPECT_EQ(colourOf(title), Palette::ink.resolve(dark));
    // The border is a grouped property, so its width is read through the object that the property
    // holds.
    EXPECT_DOUBLE_EQ(fill->property("border").value<QObject *>()->property("width").toDouble(), 1);
    moveTo(root->window(), centreOf(button));
    EXPECT_EQ(colourOf(fill), Palette::dangerTint.resolve(dark));
    EXPECT_EQ(colourOf(title), Palette::danger.resolve(dark));
    EXPECT_DOUBLE_EQ(fill->property("border").value<QObject *>()->property("width").toDouble(), 0);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    EXPECT_EQ(accessibleName(part(button, "disconnectButtonPress")), QStringLiteral("Disconnect"));
}

TEST_P(SettingsKitAppearance, StepMarksAndChipTones) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    // The seven items share one scene, since none of these checks needs the pointer or the focus.
    // The aliases carry the names used in the tables below, which is how each row finds its item.
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Row {
    property alias todo: todo
    property alias done: done
    property alias neutral: neutral
    property alias warning: warning
    property alias brand: brand
    property alias success: success
    property alias quiet: quiet
    SettingsStepMark { id: todo; mark: SettingsStyle.Todo; number: 3 }
    SettingsStepMark { id: done; mark: SettingsStyle.Done }
    SettingsStepMark { id: neutral; mark: SettingsStyle.Neutral }
    SettingsStepMark { id: warning; mark: SettingsStyle.Warning }
    Chip { id: brand; text: "New"; tone: SettingsStyle.Brand }
    Chip { id: success; text: "On"; tone: SettingsStyle.Success }
    Chip { id: quiet; text: "Off"; tone: SettingsStyle.Quiet }
}
)",
                            QSize(400, 40));
    ASSERT_NE(root, nullptr);
    // Each kind of mark shows exactly one of its four inner parts. The two kinds without a filled
    // circle are drawn with a 1.5 outline, and the filled ones have none.
    const struct {
        const char *name;
        bool number, dot, check, warn;
        QColor circle;
        double border;
    } marks[] = {
        {"todo", true, false, false, false, QColor(Qt::transparent), 1.5},
        {"done", false, false, true, false, Palette::teal.resolve(dark), 0},
        {"neutral", false, true, false, false, QColor(Qt::transparent), 1.5},
        {"warning", false, false, false, true, Palette::warnTint.resolve(dark), 0},
    };
    for (const auto &test : marks) {
        SCOPED_TRACE(test.name);
        auto *mark = root->property(test.name).value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(mark->width(), 22);
        EXPECT_DOUBLE_EQ(mark->height(), 22);
        EXPECT_EQ(part(mark, "settingsStepMarkNumber")->isVisible(), test.number);
        EXPECT_EQ(part(mark, "settingsStepMarkDot")->isVisible(), test.dot);
        EXPECT_EQ(part(mark, "settingsStepMarkCheck")->isVisible(), test.check);
        EXPECT_EQ(part(mark, "settingsStepMarkWarning")->isVisible(), test.warn);
        QObject *circle = part<QObject>(mark, "settingsStepMarkCircle");
        // QColor compares the red, green and blue values even when the alpha is zero, so two
        // invisible colours can be unequal. Every fully transparent colour is therefore turned
        // into the same one before comparing.
        EXPECT_EQ(colourOf(circle).alpha() == 0 ? QColor(Qt::transparent) : colourOf(circle), test.circle);
        EXPECT_DOUBLE_EQ(circle->property("border").value<QObject *>()->property("width").toDouble(), test.border);
    }
    EXPECT_EQ(part(root->property("todo").value<QQuickItem *>(), "settingsStepMarkNumber")->property("text"),
              QStringLiteral("3"));
    const struct {
        const char *name;
        QColor text, fill;
    } chips[] = {
        {"brand", Palette::accentText.resolve(dark), Palette::accentTint.resolve(dark)},
        {"success", Palette::good.resolve(dark), Palette::goodTint.resolve(dark)},
        {"quiet", Palette::secondaryText.resolve(dark), Palette::surface.resolve(dark)},
    };
    // These are the colours behind the names that the chip rules return, so a name that is right
    // but looked up wrongly is caught here.
    for (const auto &test : chips) {
        SCOPED_TRACE(test.name);
        auto *chip = root->property(test.name).value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(chip->height(), 20);
        EXPECT_EQ(colourOf(chip), test.fill);
        EXPECT_EQ(colourOf(part<QObject>(chip, "chipText")), test.text);
    }
}

TEST_P(SettingsKitAppearance, TabBarDigitsSelectionAndToolTips) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The app's tab bar as its settings view lists it.
    QVariantList entries;
    // Counts from 1 in list order and feeds both the shortcut digit and the tooltip. The third
    // entry thus answers Ctrl+3 and says "Sounds (Ctrl+3)", and moving an entry changes both at
    // once.
    int digit = 0;
    for (const auto &[name, title] :
         std::initializer_list<std::pair<const char *, const char *>>{{"preferences", "Preferences"},
                                                                      {"notifications", "Notifications"},
                                                                      {"sounds", "Sounds"},
                                                                      {"tools", "Tools"},
                                                                      {"screensaver", "Screensaver"},
                                                                      {"account", "Account"},
                                                                      {"aws", "AWS"},
                                                                      {"about", "About"}}) {
        ++digit;
        // All tabs get the same icon, as no check here looks at it.
        entries.append(
            QVariantMap{{"name", QString::fromLatin1(name)},
                        {"title", QString::fromLatin1(title)},
                        {"digit", digit},
                        {"toolTip", QStringLiteral("%1 (Ctrl+%2)").arg(QString::fromLatin1(title)).arg(digit)},
                        {"icon", tarnwick::GlyphPaths::info.toVariantMap()}});
    }
    QmlTestEngine qml;
    // The handler records each request and then sets the selection itself. The list of requests
    // shows what the bar asked for, and the selection shows how it looks once the page has agreed.
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias bar: bar
    property var asked: []
    property var entries: []
    SettingsTabBar { id: bar; width: parent.width; tabs: parent.entries; onSelect: tab => { asked.push(tab); selection = tab } }
}
)",
                            QSize(760, 80), {{"entries", entries}});
    ASSERT_NE(root, nullptr);
    auto *bar = root->property("bar").value<QQuickItem *>();
    const QList<QQuickItem *> buttons = partsNamed(bar, "settingsTabButton");
    // A fatal check, because the buttons are picked by fixed index further down.
    ASSERT_EQ(buttons.size(), 8);
    QStringList tabs;
    for (QQuickItem *button : buttons) {
        tabs << button->property("tab").toString();
        EXPECT_DOUBLE_EQ(button->height(), 56);
        EXPECT_GE(button->width(), 60);
    }
    EXPECT_EQ(tabs, QStringList(
                        {"preferences", "notifications", "sounds", "tools", "screensaver", "account", "aws", "about"}));
    QQuickItem *sounds = buttons.at(2);
    QQuickItem *about = buttons.at(7);
    EXPECT_EQ(sounds->property("toolTip").toString(), QStringLiteral("Sounds (Ctrl+3)"));
    EXPECT_EQ(accessibleName(part(sounds, "settingsTabButtonPress")), QStringLiteral("Sounds"));
    EXPECT_EQ(about->property("toolTip").toString(), QStringLiteral("About (Ctrl+8)"));
    // About stands apart, after the divider.
    EXPECT_GT(about->mapToScene(QPointF()).x(), part(bar, "settingsTabBarDivider")->mapToScene(QPointF()).x());

    // The window has to be active before the shortcuts are pressed, or the keys could go nowhere
    // and the list of requests would stay empty.
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    QTest::keyClick(root->window(), Qt::Key_8, Qt::ControlModifier);
    QTest::keyClick(root->window(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(root->window(), Qt::Key_9, Qt::ControlModifier); // no tab
    // Three key presses lead to two requests, as there is no ninth tab. The order matters for what
    // follows: "sounds" comes last and is the selected tab in the checks below.
    EXPECT_EQ(root->property("asked").toStringList(), QStringList({"about", "sounds"}));
    EXPECT_TRUE(sounds->property("selected").toBool());
    EXPECT_TRUE(accessiblySelected(part(sounds, "settingsTabButtonPress")));
    EXPECT_EQ(colourOf(part<QObject>(sounds, "settingsTabButtonFill")), Palette::accentTint.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(sounds, "settingsTabButtonTitle")), Palette::accentText.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(about, "settingsTabButtonTitle")), Palette::secondaryText.resolve(dark));
    // A tab that is neither selected nor hovered hides its fill altogether instead of painting it
    // in a background colour.
    EXPECT_FALSE(part(about, "settingsTabButtonFill")->isVisible());
    // Neither page has a tab of its own in the bar, so "about" has to stand in for both. The loop
    // ends with "logs" selected, which leaves "sounds" unselected for the hover checks that
    // follow.
    for (const char *subPage : {"diagnostics", "logs"}) {
        bar->setProperty("selection", QString::fromLatin1(subPage));
        EXPECT_TRUE(about->property("selected").toBool()) << subPage;
        EXPECT_FALSE(sounds->property("selected").toBool());
    }
    // Hovered, not selected: the page colour and ink.
    moveTo(root->window(), centreOf(sounds));
    EXPECT_EQ(colourOf(part<QObject>(sounds, "settingsTabButtonFill")), Palette::page.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(sounds, "settingsTabButtonTitle")), Palette::ink.resolve(dark));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(sounds));
    // The click has to add a new request even though "sounds" was asked for before, because the
    // selection has moved away since then.
    EXPECT_EQ(root->property("asked").toStringList().last(), QStringLiteral("sounds"));
}

// Walking frames need all three: walking asked for, motion not reduced, and frames to show. Each
// of the other rows takes something away and expects a still sprite, with the idle frame or, where
// that is missing too, no image.
TEST_P(SettingsKitAppearance, SpriteFramesMotionAndSize) {
    AppearanceScope appearance(GetParam());
    const QStringList walk = SettingsStyle::walkFrames();
    ASSERT_EQ(walk.size(), 4);
    const struct {
        const char *name;
        bool walking;
        bool reduce;
        bool noWalkFrames;
        bool noIdle;
        bool animates;
    } cases[] = {
        {"walking", true, false, false, false, true},        {"reduce motion", true, true, false, false, false},
        {"no walk frames", true, false, true, false, false}, {"standing", false, false, false, false, false},
        {"no idle frame", false, false, false, true, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // The setting is in place before the sprite is created and outlives the engine, since
        // locals are destroyed in reverse order. The sprite thus sees one setting for its whole
        // life.
        ReduceMotionScope motion(test.reduce);
        QmlTestEngine qml;
        QVariantMap properties{{"walking", test.walking}};
        QByteArray body = R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias sprite: sprite
    property bool walking
    PembleSprite { id: sprite; walking: parent.walking; scaleFactor: 2 }
}
)";
        QQuickItem *root = load(qml, body, QSize(200, 200), properties);
        ASSERT_NE(root, nullptr);
        auto *sprite = root->property("sprite").value<QQuickItem *>();
        // The frames are replaced after loading, so these rows also check that a live sprite works
        // out its state again when its frames change.
        if (test.noWalkFrames) {
            sprite->setProperty("walkFrames", QStringList());
        }
        if (test.noIdle) {
            sprite->setProperty("idleFrame", QString());
        }
        EXPECT_DOUBLE_EQ(sprite->width(), 150);
        EXPECT_DOUBLE_EQ(sprite->height(), 142);
        EXPECT_EQ(sprite->property("animating").toBool(), test.animates);
        const QString frame = sprite->property("frame").toString();
        QQuickItem *image = part(sprite, "pembleSpriteImage");
        // Without smoothing, the art keeps its hard pixel edges when it is scaled up.
        EXPECT_FALSE(image->property("smooth").toBool());
        EXPECT_EQ(accessibleName(sprite), QStringLiteral("Pemble the tobrel"));
        if (test.noIdle) {
            EXPECT_TRUE(frame.isEmpty());
            EXPECT_FALSE(image->isVisible());
        } else if (test.animates) {
            // Which walk frame comes first depends on the clock at load time, so the test accepts
            // any of the four and then waits for a different one. Naming a fixed frame would make
            // the result depend on timing.
            EXPECT_TRUE(walk.contains(frame)) << frame.toStdString();
            // The frame follows the shared clock: wait until it moves on.
            EXPECT_TRUE(waitUntil([&] { return sprite->property("frame").toString() != frame; }));
        } else {
            EXPECT_EQ(frame, SettingsStyle::idleFrame());
            EXPECT_TRUE(image->isVisible());
        }
    }
}

// The shadow is checked before and after lifting the same preview, so the change has to come from
// the property and not from how the item was created.
TEST_P(SettingsKitAppearance, AlertPreviewTextsNameAndShadowOnlyWhenLifted) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias preview: preview
    AlertPreview { id: preview; x: 10; y: 10 }
}
)",
                            QSize(420, 140));
    ASSERT_NE(root, nullptr);
    auto *preview = root->property("preview").value<QQuickItem *>();
    EXPECT_LE(preview->width(), 380);
    EXPECT_EQ(accessibleName(preview), QStringLiteral("Example alert: Session cap in about 1 hour 30 minutes"));
    EXPECT_EQ(part(preview, "alertPreviewTitle")->property("text").toString(),
              QStringLiteral("Session cap in about 1h 30m"));
    // Before lifting, a shadow item that does not exist and one that exists but is hidden are
    // equally good. That leaves the preview free to create it late.
    EXPECT_TRUE(partsNamed(preview, "alertPreviewShadow").isEmpty() ||
                !partsNamed(preview, "alertPreviewShadow").first()->isVisible());
    preview->setProperty("lifted", true);
    // Searched again after the change, because the item may not have existed during the first
    // search.
    const QList<QQuickItem *> shadows = partsNamed(preview, "alertPreviewShadow");
    ASSERT_FALSE(shadows.isEmpty());
    EXPECT_TRUE(shadows.first()->isVisible());
    EXPECT_GT(part(preview, "alertPreviewIcon")->property("status").toInt(), 0) << "the app icon loads";
}

// Runs the heading rule through a real section and adds the layout that follows from it: a hidden
// heading must take its space and its gap with it, so that the card starts at the very top.
TEST_P(SettingsKitAppearance, SectionsHideOnlyTheHeadingThatRepeatsTheShellPageTitle) {
    AppearanceScope appearance(GetParam());
    const struct {
        bool embedded;
        const char *heading; // the page's heading in the shell ("" for none)
        const char *title;
        bool shown;
    } cases[] = {
        {false, "General", "General", true},        {true, "General", "General", false},
        {true, "General", "Dictation", true},       {true, "Tools", "Connected tools", true},
        {true, "", "Something not working?", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        QmlTestEngine qml;
        QQuickItem *root =
            load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    property alias section: section
    property bool embedded
    property string heading
    property string title
    SettingsSection {
        id: section
        width: 300
        embedded: parent.embedded
        pageHeading: parent.heading
        title: parent.title
        Rectangle { width: 300; height: 40; color: "transparent" }
    }
}
)",
                 QSize(320, 120), {{"embedded", test.embedded}, {"heading", test.heading}, {"title", test.title}});
        ASSERT_NE(root, nullptr);
        auto *section = root->property("section").value<QQuickItem *>();
        QQuickItem *heading = part(section, "settingsSectionHeading");
        QQuickItem *card = part(section, "settingsSectionCard");
        EXPECT_EQ(heading->isVisible(), test.shown);
        // The heading keeps its text even while hidden, so this holds for every row, and
        // visibility alone decides what is seen.
        EXPECT_EQ(heading->property("text").toString(), QString::fromUtf8(test.title));
        EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 14);
        EXPECT_DOUBLE_EQ(card->height(), 40);
        if (test.shown) {
            // The half pixel allows for a fractional text height. It still fails if the card
            // overlaps the heading by more than that.
            EXPECT_GT(card->y(), heading->height() - 0.5);
            // The section ends where its card ends. With the content 40 high, nothing is added
            // below it, with or without a heading.
            EXPECT_DOUBLE_EQ(section->height(), card->y() + 40);
        } else {
            EXPECT_DOUBLE_EQ(card->y(), 0) << "no gap where the heading is hidden";
            EXPECT_DOUBLE_EQ(section->height(), 40);
        }
    }
}

namespace {

// Sets the fields that differ between the rows and leaves the others of the status at their
// defaults. An empty optional for the key means that the source has none, and its row then shows
// no key.
SourceStatus sampleStatus(QString id, QString name, bool configured, QString backend, qint64 tokens,
                          std::optional<QString> key) {
    SourceStatus s;
    s.id = std::move(id);
    s.displayName = std::move(name);
    s.isConfigured = configured;
    s.backendStatus = std::move(backend);
    s.todayTokens = tokens;
    s.keyPrefix = std::move(key);
    return s;
}

// The rows are made from the state's list and send a disconnect back to the same state by id. A
// changed list therefore shows up in the number of rows without any help from the test.
const QByteArray rowsHarness = R"(
import Tarnwick.Settings
import QtQuick
Column {
    required property SettingsPageState pageState
    width: 560
    Repeater {
        model: pageState.toolRows
        ConnectedToolRow {
            required property var modelData
            width: 560
            row: modelData
            onDisconnect: id => pageState.disconnectTool(id)
        }
    }
}
)";

} // namespace

// The three sources cover a tool with data, one that is connected without data, and one that is
// not configured. The row checks come first because the disconnect at the end empties the list and
// takes the row items with it.
TEST_P(SettingsKitAppearance, ToolRowsShowTheirStateAndDisconnectRefreshes) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Declared before the state because its callbacks hold references to these two, which must
    // still exist for as long as the state does.
    QStringList disconnected;
    int refreshes = 0;
    SettingsPageState state(
        {sampleStatus("claude-code", "Claude Code", true, "active", 12000, QStringLiteral("tw_<b>x</b>...")),
         sampleStatus("codex", "Codex", true, "connected_no_data", 0, std::nullopt),
         sampleStatus("mistral-vibe", "Mistral Vibe", false, QString(), 0, std::nullopt)},
        {.onDisconnect = [&](QString id) { disconnected << id; },
         .onRefreshSources = [&]() -> QCoro::Task<QList<SourceStatus>> {
             // The refresh returns an empty list, so rows vanishing from the view proves that the
             // answer was used and not merely that the callback ran.
             ++refreshes;
             co_return QList<SourceStatus>{};
         }});
    QmlTestEngine qml;
    // The state lives on the stack and is passed as a pointer. It is declared before the engine,
    // so the items that use it are destroyed first.
    QQuickItem *root = load(qml, rowsHarness, QSize(560, 300), {{"pageState", QVariant::fromValue(&state)}});
    ASSERT_NE(root, nullptr);
    const QList<QQuickItem *> rows = partsNamed(root, "connectedToolRow");
    ASSERT_EQ(rows.size(), 3);
    // The key shows where there is a prefix, and the token count where it is above zero. The dot
    // follows the backend's status, while the subtitle turns to the danger colour for the source
    // that is not configured.
    const struct {
        const char *initials;
        bool key;
        bool tokens;
        QColor dot;
        QColor subtitle;
    } expected[] = {
        {"CC", true, true, Palette::good.resolve(dark), Palette::secondaryText.resolve(dark)},
        {"CO", false, false, Palette::warn.resolve(dark), Palette::secondaryText.resolve(dark)},
        {"MV", false, false, Palette::tertiaryText.resolve(dark), Palette::danger.resolve(dark)},
    };
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        QQuickItem *row = rows.at(index);
        EXPECT_EQ(part(row, "connectedToolInitials")->property("text").toString(),
                  QString::fromUtf8(expected[index].initials));
        EXPECT_EQ(part(row, "connectedToolKey")->isVisible(), expected[index].key);
        EXPECT_EQ(part(row, "connectedToolTokens")->isVisible(), expected[index].tokens);
        EXPECT_EQ(colourOf(part<QObject>(row, "connectedToolDot")), expected[index].dot);
        EXPECT_EQ(colourOf(part<QObject>(row, "connectedToolSubtitle")), expected[index].subtitle);
        // Plain text keeps markup in a name or a status from being interpreted. With automatic
        // format detection, a string that looks like HTML would be laid out as rich text.
        EXPECT_EQ(part(row, "connectedToolSubtitle")->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(part(row, "connectedToolName")->property("textFormat").toInt(), int(Qt::PlainText));
    }
    QQuickItem *key = part(rows.at(0), "connectedToolKey");
    // The three dots at the end become a single ellipsis character, while the tags inside the key
    // stay visible as they are. The sample key holds a bold tag for this very check.
    EXPECT_EQ(key->property("text").toString(), QStringLiteral("tw_<b>x</b>\u2026"));
    EXPECT_EQ(key->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(part(rows.at(0), "connectedToolTokensCount")->property("text").toString(), QStringLiteral("12K"));
    EXPECT_EQ(part(rows.at(1), "connectedToolSubtitle")->property("text").toString(),
              QStringLiteral("Connected. Use Codex once and its first session shows up here."));
    QQuickItem *disconnect = part(rows.at(1), "connectedToolDisconnect");
    // The click goes the whole way round: the row reports its id, the state calls the disconnect
    // callback with "codex", refreshes its sources and replaces the rows.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(disconnect));
    EXPECT_EQ(disconnected, QStringList{"codex"});
    // The refresh is a coroutine, so its effect may come after the click has returned. Both
    // conditions are awaited together, as the callback can have run before the rows are gone. The
    // row pointers taken earlier must not be used after this.
    EXPECT_TRUE(waitUntil([&] { return refreshes == 1 && partsNamed(root, "connectedToolRow").isEmpty(); }));
}

// Follows one sheet through searching, offering, cancelling and picking. The steps build on each
// other: the rows collected after the search are also the ones clicked at the end.
TEST_P(SettingsKitAppearance, AddToolSheetSearchesOffersPicksAndCancels) {
    AppearanceScope appearance(GetParam());
    // The promise holds the search open until the test releases it, which makes the searching
    // state last long enough to be checked. It is shared because the callback keeps its own
    // reference. It has to be started before it can take a result.
    auto gate = std::make_shared<QPromise<QList<tarnwick::ConfigService::ConfiguredSource>>>();
    gate->start();
    QStringList added;
    SettingsPageState state(
        {}, {.onAddTool = [&added](QString type) -> QCoro::Task<std::optional<QString>> {
                 added << type;
                 co_return std::nullopt;
             },
             .findUnconfiguredSources = [gate]() -> QCoro::Task<QList<tarnwick::ConfigService::ConfiguredSource>> {
                 co_return co_await gate->future();
             }});
    QmlTestEngine qml;
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Item {
    required property SettingsPageState pageState
    property alias sheet: sheet
    AddToolSheet { id: sheet; x: 20; y: 20; width: 260; pageState: parent.pageState; visible: pageState.isAddingTool }
}
)",
                            QSize(300, 360), {{"pageState", QVariant::fromValue(&state)}});
    ASSERT_NE(root, nullptr);
    auto *sheet = root->property("sheet").value<QQuickItem *>();
    // Opens the sheet and begins the search. As the promise has no result yet, the loader has to
    // show and the card with the tools has to stay hidden.
    state.openAddToolSheet();
    EXPECT_TRUE(sheet->isVisible());
    QQuickItem *loader = part(sheet, "addToolSheetLoader");
    EXPECT_TRUE(loader->isVisible());
    EXPECT_EQ(loader->property("label").toString(), QStringLiteral("Looking for installed tools"));
    EXPECT_GE(part(sheet, "addToolSheetLoaderBox")->height(), 60);
    EXPECT_FALSE(part(sheet, "addToolSheetCard")->isVisible());
    // The list as a whole is one result of the promise. Finishing it lets the waiting search go
    // on, which may take a turn of the event loop, so the test waits for the state instead of
    // checking at once.
    gate->addResult(QList<tarnwick::ConfigService::ConfiguredSource>{
        {"claude-code", "Claude Code", {}}, {"codex", "Codex", {}}, {"mistral-vibe", "Mistral Vibe", {}}});
    gate->finish();
    ASSERT_TRUE(waitUntil([&] { return !state.isDetectingTools(); }));
    EXPECT_FALSE(loader->isVisible());
    EXPECT_EQ(part(sheet, "addToolSheetPrompt")->property("text").toString(),
              QStringLiteral("Pick an installed tool to connect."));
    // Pending events are processed before the rows are collected, as the pointer is later aimed at
    // where they lie.
    QCoreApplication::processEvents();
    const QList<QQuickItem *> rows = partsNamed(sheet, "addToolSheetRow");
    ASSERT_EQ(rows.size(), 3);
    QStringList names;
    for (QQuickItem *row : rows) {
        names << accessibleName(part(row, "settingsRowButtonPress"));
    }
    EXPECT_EQ(names, QStringList({"Claude Code", "Codex", "Mistral Vibe"}));
    // Visible dividers are counted, not existing ones, so a row may own a divider that it hides.
    // Three rows need two, one between each pair and none at the outer edge.
    int dividers = 0;
    for (QQuickItem *divider : partsNamed(sheet, "addToolSheetDivider")) {
        dividers += divider->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(dividers, 2);
    // Hover fills the row; Escape closes the sheet adding nothing.
    moveTo(root->window(), centreOf(rows.at(1)));
    EXPECT_TRUE(part(rows.at(1), "settingsRowButtonFill")->isVisible());
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    // The test gives no item the focus beforehand, so the open sheet has to respond to Escape by
    // itself.
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_FALSE(state.isAddingTool());
    EXPECT_TRUE(added.isEmpty());
    // Open again and pick Codex.
    state.setIsAddingTool(true);
    // The sheet was reopened through its flag and not by a new search, and this click uses a row
    // pointer taken before it closed. It relies on the rows outliving the close.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(rows.at(1)));
    EXPECT_FALSE(state.isAddingTool());
    // The sheet closes at once, while the adding runs in a coroutine and is waited for. The list
    // has to hold the tool's id, not its display name, and nothing from the cancelled round.
    EXPECT_TRUE(waitUntil([&] { return added == QStringList{"codex"}; }));
}

// Takes the note through its forms on one state: hidden while allowed, asking, refused, and hidden
// again when notifications are unavailable. The same button does a different job in the two
// visible forms.
TEST_P(SettingsKitAppearance, PermissionNoteFormsAndButton) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    using Permission = SettingsPageState::Permission;
    // Stands for what the system would answer. The request callback changes it to denied, so a
    // later query agrees with the refusal instead of still saying that nobody was asked.
    Permission system = Permission::notAsked;
    int opened = 0;
    SettingsPageState state({}, {.currentPermission = [&]() -> QCoro::Task<Permission> { co_return system; },
                                 .requestPermission = [&]() -> QCoro::Task<bool> {
                                     system = Permission::denied;
                                     co_return false;
                                 },
                                 .openNotificationSettings = [&] { ++opened; }});
    QmlTestEngine qml;
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Column {
    required property SettingsPageState pageState
    property alias note: note
    property bool alertsOn: true
    width: 420
    NotificationPermissionNote { id: note; width: 420; pageState: parent.pageState; alertsOn: parent.alertsOn }
}
)",
                            QSize(420, 120), {{"pageState", QVariant::fromValue(&state)}});
    ASSERT_NE(root, nullptr);
    auto *note = root->property("note").value<QQuickItem *>();
    EXPECT_FALSE(note->isVisible()) << "allowed at first";
    // While hidden, the note also gives up its height, so it leaves no blank strip in the column.
    EXPECT_DOUBLE_EQ(note->height(), 0);
    state.setNotificationPermission(Permission::notAsked);
    EXPECT_TRUE(note->isVisible());
    QQuickItem *text = part(note, "notificationPermissionNoteText");
    QQuickItem *button = part(note, "notificationPermissionNoteButton");
    EXPECT_EQ(text->property("text").toString(),
              QStringLiteral("Tarnwick hasn't been allowed to send notifications yet."));
    EXPECT_EQ(colourOf(text), Palette::danger.resolve(dark));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Allow"));
    // The note needs both an open permission question and alerts that are switched on. Turning
    // alerts off hides it without touching the permission, so turning them on brings the same form
    // back.
    root->setProperty("alertsOn", false);
    EXPECT_FALSE(note->isVisible());
    root->setProperty("alertsOn", true);
    // The note was hidden and shown again just before, so pending events are processed before the
    // button's position is used for the click.
    QCoreApplication::processEvents();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    // The click starts the request, and its refusal comes back through a coroutine. The new button
    // text is the sign that the state has taken it in, and the following checks depend on it,
    // hence the fatal check.
    ASSERT_TRUE(waitUntil([&] { return button->property("text").toString() == QStringLiteral("Open Settings"); }));
    EXPECT_TRUE(note->isVisible()) << "the note stays, in its refused form";
    EXPECT_TRUE(text->property("text").toString().startsWith(QStringLiteral("Notifications are off for Tarnwick")));
    // The texts have just changed and the button may have moved or changed its width. Its centre
    // is worked out again after the events have run.
    QCoreApplication::processEvents();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    // In the refused form the button opens the settings instead of asking again. This callback is
    // a plain function, so its effect can be checked right after the click.
    EXPECT_EQ(opened, 1);
    state.setNotificationPermission(Permission::unavailable);
    EXPECT_FALSE(note->isVisible());
}

// Goes through both controls by keyboard alone, in one scene, so the order in which Tab visits
// them is tested along with what they do.
TEST_P(SettingsKitAppearance, SheetAndNoteButtonsWorkFromTheKeyboardWithTheFocusRing) {
    AppearanceScope appearance(GetParam());
    using Permission = SettingsPageState::Permission;
    int requests = 0;
    // The permission query keeps answering that nobody was asked, even after a request. No search
    // callback is given either, as the sheet is opened through its flag and no tool rows are
    // needed.
    SettingsPageState state({},
                            {.currentPermission = []() -> QCoro::Task<Permission> { co_return Permission::notAsked; },
                             .requestPermission = [&]() -> QCoro::Task<bool> {
                                 ++requests;
                                 co_return false;
                             }});
    // Both values are set before the QML loads, so the note and the sheet are there from the start
    // and both buttons can take the focus.
    state.setNotificationPermission(Permission::notAsked);
    state.setIsAddingTool(true);
    QmlTestEngine qml;
    // Tab follows the order of the items, so the note's button comes first and the sheet's Cancel
    // after it. Swapping the two here would break the focus checks below.
    QQuickItem *root = load(qml, R"(
import Tarnwick.Settings
import QtQuick
Column {
    required property SettingsPageState pageState
    width: 420
    NotificationPermissionNote { width: 420; pageState: parent.pageState; alertsOn: true }
    AddToolSheet { width: 300; pageState: parent.pageState }
}
)",
                            QSize(420, 300), {{"pageState", QVariant::fromValue(&state)}});
    ASSERT_NE(root, nullptr);
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    QQuickItem *allow = part(root, "notificationPermissionNoteButton");
    QQuickItem *cancel = part(root, "addToolSheetCancel");
    QTest::keyClick(root->window(), Qt::Key_Tab);
    ASSERT_TRUE(allow->hasActiveFocus());
    EXPECT_TRUE(part(allow, "lanternFocusRing")->isVisible());
    EXPECT_EQ(accessibleName(allow), QStringLiteral("Allow"));
    // Space presses the focused button, and the request it starts is waited for before Tab moves
    // on, so that its outcome cannot arrive in the middle of the focus change.
    QTest::keyClick(root->window(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return requests == 1; }));
    // The sheet lists no tools here, which makes Cancel the next stop after the note's button.
    QTest::keyClick(root->window(), Qt::Key_Tab);
    ASSERT_TRUE(cancel->hasActiveFocus());
    EXPECT_TRUE(part(cancel, "lanternFocusRing")->isVisible());
    EXPECT_EQ(accessibleName(cancel), QStringLiteral("Cancel"));
    QTest::keyClick(root->window(), Qt::Key_Space);
    // Cancelling takes effect within the key press, so there is nothing to wait for.
    EXPECT_FALSE(state.isAddingTool());
}

// Runs every test of the fixture twice, for light and for dark, with the appearance in the test's
// name. The switch's key test is a plain TEST and runs once, as it checks no colours.
INSTANTIATE_TEST_SUITE_P(Appearances, SettingsKitAppearance, ::testing::Bool(), appearanceName);
