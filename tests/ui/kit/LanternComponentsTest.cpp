/*
 * Builds the Lantern components from short QML texts in an offscreen window and checks their
 * drawing, layout, colours, motion and input. The usual path is withImports, then createFromText
 * on a QmlTestEngine, then a render; show bundles these and parks the pointer. A test then finds
 * inner items by object name through part and reads their properties. A table of snippets first
 * gets a broad pass in both appearances, and the tests after it look closer at single components.
 * Appearance and reduced motion are process-wide settings, so tests that need a given value
 * declare a scope object ahead of the engine.
 */
#include "LanternTestSupport.h"

#include "ui/kit/LanternMotion.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/LanternTimeline.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

using tarnwick::LanternMotion;
using tarnwick::LanternPalette;
using tarnwick::LanternTimeline;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

QByteArray withImports(const char *body) {
    // Our module first: the first import that provides a name wins, and QtQuick has a Palette of its own.
    return QByteArray("import Tarnwick.Kit\nimport QtQuick\nimport QtQuick.Layouts\n") + body;
}

// A default QSize is invalid and asks for the implicit size, rounded up so that no fraction is cut
// off and held to at least 20 a side. An item of 61.2 by 15 gets 62 by 20.
QSize sizeFor(QQuickItem *item, QSize wanted) {
    if (wanted.isValid()) {
        return wanted;
    }
    return QSize(std::max(20, static_cast<int>(std::ceil(item->implicitWidth()))),
                 std::max(20, static_cast<int>(std::ceil(item->implicitHeight()))));
}

// Creates `body` (after the imports) and shows it in the offscreen window at `size` (its implicit size
// when invalid).
QQuickItem *show(QmlTestEngine &qml, const char *body, QSize size = {}) {
    // The cast gives null both when nothing was created and when the root is not a visual item,
    // and both end in the failure below.
    auto *item = qobject_cast<QQuickItem *>(qml.createFromText(withImports(body)));
    if (item == nullptr) {
        // The ASSERT macros need a void function, so this records a failure that does not stop the
        // test. The caller has to check the returned pointer before using it.
        ADD_FAILURE() << "not an item: " << body;
        return nullptr;
    }
    const QImage picture = qml.render(item, sizeFor(item, size));
    EXPECT_FALSE(picture.isNull());
    // The pointer starts near the top-left corner (QTest reads (0, 0) as the window's centre), not where the
    // last test left it.
    QTest::mouseMove(item->window(), QPoint(2, 1));
    // Coming from (2, 1), this is a real change of position even if the pointer was at (1, 1)
    // before show was called.
    QTest::mouseMove(item->window(), QPoint(1, 1));
    return item;
}

// The result is in window coordinates, which the QTest mouse functions take. An item of 60 by 30
// placed at (10, 0) gives (40, 15).
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// An unknown property yields an invalid colour, so a wrong name shows up as a failed comparison
// with a palette colour.
QColor colourOf(QObject *object, const char *property = "color") {
    return object->property(property).value<QColor>();
}

// One row of the table below. The name ends up in the test's name, so it must be unique and made
// of letters and digits; the QML goes without imports, and an invalid size means the implicit one.
struct ComponentCase {
    const char *name;
    const char *qml;
    QSize size;
};

// An empty last field is the invalid QSize that sizeFor replaces with the implicit size. A new
// component needs just a row here to be drawn in both appearances.
const ComponentCase components[] = {
    {"Press",
     "LanternPress { depth: 0.9; Rectangle { implicitWidth: 60; implicitHeight: 30; radius: 15; color: "
     "LanternPalette.buttonFill } }",
     {90, 50}},
    {"PrimaryButton", "LanternButton { title: \"Start\"; primary: true }", {}},
    {"SecondaryButton", "LanternButton { title: \"Settings\" }", {}},
    {"BusyButton", "LanternButton { title: \"Saving\"; primary: true; busy: true }", {}},
    {"Actions",
     "LanternActions { LanternButton { title: \"Start\"; primary: true } LanternButton { title: \"Later\" } }",
     {}},
    {"Scene",
     "LanternScene { topLine: \"Keep every agent\"; accent: \"in sight\"\n"
     "extra: Text { text: \"Under the title\" }\nart: Rectangle { width: 80; height: 120; color: Palette.accent }\n"
     "actions: LanternActions { LanternButton { title: \"Start\"; primary: true } } }",
     {720, 350}},
    {"PageTitle", "LanternPageTitle { title: \"Disk\"; about: \"What takes room on this machine.\" }", {420, 90}},
    {"GroupTitle", "LanternGroupTitle { text: \"Sounds\" }", {}},
    {"SectionHeader", "LanternSectionHeader { title: \"Recent\"; link: \"See all\"; open: function () {} }", {360, 30}},
    {"Card",
     "LanternCard { title: \"Keep awake\"; caption: \"Stops the machine from sleeping.\"\n"
     "art: Rectangle { width: 40; height: 40; radius: 8; color: Palette.accent }\n"
     "accessory: LanternTag { text: \"ON\"; good: true } }",
     {300, 200}},
    {"QuietCard", "LanternCard { quiet: true; title: \"Quiet\"; caption: \"On the recessed surface.\" }", {300, 160}},
    {"GoodTag", "LanternTag { text: \"CONNECTED\"; good: true }", {}},
    {"NeutralTag", "LanternTag { text: \"v1.4.2\" }", {}},
    {"Dots", "LanternDots { size: 8 }", {}},
    {"InlineLoader", "LanternLoader { label: \"Reading your sessions\" }", {}},
    {"PageLoader", "LanternLoader { style: LanternLoader.Page; label: \"Fetching\" }", {400, 300}},
    {"Skeleton", "LanternSkeleton { width: 120; height: 10 }", {}},
    {"CardFill", "CardBackground { radius: 14; CardFill { width: 120; height: 30; color: Palette.accentTint } }", {}},
    {"FocusRing", "Item { implicitWidth: 60; implicitHeight: 30; LanternFocusRing { shown: true; radius: 15 } }", {}},
};

// The parameter pairs a table row with the appearance, true for dark.
class LanternComponentLoads : public ::testing::TestWithParam<std::tuple<ComponentCase, bool>> {};

} // namespace

TEST_P(LanternComponentLoads, OffscreenWithoutWarnings) {
    const auto &[component, dark] = GetParam();
    // Declared before the engine, so the snippet is created in the wanted appearance and, as
    // locals are destroyed in reverse order, the engine goes first.
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *item = qobject_cast<QQuickItem *>(qml.createFromText(withImports(component.qml)));
    ASSERT_NE(item, nullptr);
    const QSize size = sizeFor(item, component.size);
    // This first render gives the item its window, whose colour can be set only afterwards. The
    // picture that is judged comes from the second render.
    ASSERT_FALSE(qml.render(item, size).isNull());
    // On the page colour of the appearance, as the pages show them (white ink on a white window shows
    // nothing).
    item->window()->setColor(LanternPalette::page.resolve(dark));
    const QImage picture = qml.render(item, size);
    ASSERT_FALSE(picture.isNull());
    // A picture of one single colour is the background alone, so a second colour shows that the
    // component drew something.
    EXPECT_GT(distinctColours(picture), 1) << "nothing was drawn";
}

// Makes names such as PressLight and PressDark. The suffix is needed because each row runs twice
// and gtest wants unique names.
static std::string componentCaseName(const ::testing::TestParamInfo<LanternComponentLoads::ParamType> &param) {
    return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "Dark" : "Light");
}

// Combine pairs every row with both appearances, so each row adds two tests.
INSTANTIATE_TEST_SUITE_P(LightAndDark, LanternComponentLoads,
                         ::testing::Combine(::testing::ValuesIn(components), ::testing::Bool()), componentCaseName);

// --- Tooltip ------------------------------------------------------------------------------------

TEST(LanternToolTip, OpensWhileShownAndKeepsMarkupAsPlainText) {
    QmlTestEngine qml;
    // The alias makes the tip reachable from C++, and the delay of 0 leaves the resting flag as
    // what opens and closes it.
    auto *item = qobject_cast<QQuickItem *>(qml.createFromText(withImports(
        "Item { width: 200; height: 40\n"
        "  property bool resting: false\n"
        "  property alias tip: tip\n"
        "  LanternToolTip { id: tip; delay: 0; shown: parent.resting; text: \"<b>Grace</b> & <i>co</i>\" } }")));
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(qml.render(item, QSize(200, 40)).isNull());
    auto *tip = item->property("tip").value<QObject *>();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->property("visible").toBool());

    item->setProperty("resting", true);
    // Opening may need the event loop, so the state is polled; the ten seconds are a limit for
    // slow machines and not a pause.
    ASSERT_TRUE(waitUntil([&] { return tip->property("visible").toBool(); }, std::chrono::seconds(10)));
    auto *text = tip->property("contentItem").value<QObject *>();
    ASSERT_NE(text, nullptr);
    // Both halves matter: the format must be plain, and the string must arrive unaltered. Under a
    // rich format the tags would vanish from view, and escaping would change the text.
    EXPECT_EQ(text->property("textFormat").toInt(), static_cast<int>(Qt::PlainText));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("<b>Grace</b> & <i>co</i>"));

    item->setProperty("resting", false);
    EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); }, std::chrono::seconds(10)));
    // An empty text never opens a tip.
    tip->setProperty("text", QString());
    item->setProperty("resting", true);
    // A tip that must stay shut gives nothing to wait for, so the pending events are run once and
    // the state is read after them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tip->property("visible").toBool());
}

// --- Press and buttons ---------------------------------------------------------------------------

TEST(LanternPress, ShrinksToItsDepthWhilePressedAndComesBack) {
    // The last depth, 1.0, is the case without shrinking, where the face is at its target both
    // before and after the press.
    for (const double depth : {0.9, 0.97, 0.985, 1.0}) {
        SCOPED_TRACE(depth);
        QmlTestEngine qml;
        QByteArray body = "LanternPress { depth: " + QByteArray::number(depth) +
                          "; Rectangle { implicitWidth: 80; implicitHeight: 40; color: \"red\" } }";
        QQuickItem *press = show(qml, body.constData(), QSize(80, 40));
        ASSERT_NE(press, nullptr);
        QQuickItem *face = part(press, "lanternPressFace");
        ASSERT_NE(face, nullptr);
        // The scale animates with the standard ease-out curve over 0.12 s, both ways.
        auto *animation = press->property("scaleAnimation").value<QObject *>();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->property("duration").toInt(), 120);
        const QEasingCurve easing = animation->property("easing").value<QEasingCurve>();
        EXPECT_EQ(easing.type(), QEasingCurve::BezierSpline);
        // The reference curve is built from its control points and compared by sampled values, so
        // the component may construct its own in another way.
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        for (const double progress : {0.25, 0.5, 0.75}) {
            EXPECT_NEAR(easing.valueForProgress(progress), easeOut.valueForProgress(progress), 1e-6);
        }
        // A linear curve would give exactly 0.5 here.
        EXPECT_GT(easing.valueForProgress(0.5), 0.6); // fast start, slow end
        EXPECT_DOUBLE_EQ(face->scale(), 1.0);
        QTest::mousePress(press->window(), Qt::LeftButton, {}, centreOf(press));
        EXPECT_TRUE(press->property("pressed").toBool());
        // The button stays held while the scale settles. The tight tolerance is met at the end of
        // the animation and not at some value on the way.
        EXPECT_TRUE(waitUntil([&] { return std::abs(face->scale() - depth) < 1e-9; }, std::chrono::seconds(10)));
        QTest::mouseRelease(press->window(), Qt::LeftButton, {}, centreOf(press));
        EXPECT_TRUE(waitUntil([&] { return std::abs(face->scale() - 1.0) < 1e-9; }, std::chrono::seconds(10)));
    }
}

// Both handlers append to one list, so the list shows their order as well as their number. The
// signal handler can rely on the action having run.
TEST(LanternPress, ClickRunsTheActionThenTheSignalAndKeysActivateIt) {
    QmlTestEngine qml;
    QQuickItem *press = show(qml, R"(
        LanternPress {
            property var calls: []
            action: function () { calls = calls.concat(["action"]) }
            onClicked: calls = calls.concat(["clicked"])
            Rectangle { implicitWidth: 60; implicitHeight: 30 }
        })");
    ASSERT_NE(press, nullptr);
    QTest::mouseClick(press->window(), Qt::LeftButton, {}, centreOf(press));
    EXPECT_EQ(press->property("calls").toStringList(), QStringList({"action", "clicked"}));
    // Key events go to the item with active focus, so the press must take it before Space is sent.
    press->forceActiveFocus();
    QTest::keyClick(press->window(), Qt::Key_Space);
    // Space adds the same two entries as the click did, which makes four; a key that ran just one
    // of the handlers would leave three.
    EXPECT_EQ(press->property("calls").toStringList().size(), 4);
}

// The kit's controls in one window: Tab reaches each in turn, it has a name, it draws the focus ring (which it
// did not before) and Space or Return works it.
TEST(LanternFocusRing, TabReachesEveryKitControlWhichShowsTheRingAndAnswersTheKeys) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    // The children stand in the order in which Tab should visit them, and each appends its own
    // word to the root's list when it is worked.
    QQuickItem *root = show(qml, R"(
        Column {
            property var opened: []
            spacing: 10
            LanternButton {
                objectName: "button"; title: "Start"; primary: true
                onClicked: opened = opened.concat(["button"])
            }
            LanternCard {
                width: 300; title: "Keep awake"; caption: "Stops the machine from sleeping."
                onClicked: opened = opened.concat(["card"])
            }
            LanternSectionHeader {
                width: 300; title: "Recent"; link: "See all"; open: function () { opened = opened.concat(["link"]) }
            }
        })",
                            QSize(320, 300));
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    // Tab and active focus depend on an active window, so nothing is sent until the activation has
    // come through.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, std::chrono::seconds(5)));
    // Taken before the first Tab, as the picture without any ring that each stop is compared with.
    const QImage unfocused = window->grabWindow();
    // One halt on the Tab round: the object name that must hold focus, the key to send there and
    // the word this key must add to the list.
    struct Stop {
        const char *focused;
        Qt::Key key;
        const char *opened;
    };
    // The order is the expected Tab order. Space and Return are both covered, with the card as the
    // one worked by Return.
    const Stop stops[] = {
        {"button", Qt::Key_Space, "button"},
        {"lanternCardPress", Qt::Key_Return, "card"},
        {"lanternSectionHeaderLink", Qt::Key_Space, "link"},
    };
    QStringList opened;
    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.focused);
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(stop.focused));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        // Checks that a name exists, not its wording, so titles may change freely.
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        QQuickItem *ring = part(focused, "lanternFocusRing");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        // The ring's top edge, in the middle of the control: the accent, where nothing of it was before.
        const QImage focusedPicture = window->grabWindow();
        // Half a unit below the ring's top edge aims at its line, and the middle of the width
        // keeps clear of the rounded corners.
        const QPoint top = ring->mapToScene(QPointF(ring->width() / 2, 0.5)).toPoint();
        EXPECT_EQ(focusedPicture.pixelColor(top), Palette::accent.resolve(false));
        // Without this, a control that has the accent at this point anyway would pass the check
        // above with no ring drawn.
        EXPECT_NE(unfocused.pixelColor(top), Palette::accent.resolve(false));
        QTest::keyClick(window, stop.key);
        opened << QString::fromLatin1(stop.opened);
        // The list must grow by exactly this stop's word, so a key that also worked another
        // control, or worked this one twice, fails.
        EXPECT_EQ(root->property("opened").toStringList(), opened);
    }
    QTest::keyClick(window, Qt::Key_Tab);
    // With three stops, the fourth Tab must come back to the first.
    EXPECT_EQ(window->activeFocusItem()->objectName(), QStringLiteral("button")) << "the order wraps";
    EXPECT_FALSE(part(part(root, "lanternCardPress"), "lanternFocusRing")->isVisible()) << "only the focused one";
}

TEST(LanternButton, FillFollowsKindAndHover) {
    // All four pairs of appearance and kind get an engine and button of their own, so no hover
    // state carries over.
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        for (const bool primary : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << " primary " << primary);
            QmlTestEngine qml;
            const QByteArray body =
                QByteArray("LanternButton { title: \"Go\"; primary: ") + (primary ? "true" : "false") + " }";
            QQuickItem *button = show(qml, body.constData(), QSize(120, 34));
            ASSERT_NE(button, nullptr);
            QObject *fill = part(button, "lanternButtonFill");
            ASSERT_NE(fill, nullptr);
            const QColor buttonFill = LanternPalette::buttonFill.resolve(dark);
            const QColor hover = LanternPalette::hover.resolve(dark);
            if (primary) {
                EXPECT_EQ(colourOf(fill), buttonFill);
            } else {
                // Only the alpha is checked, as the other channels of a fully clear colour cannot
                // be seen.
                EXPECT_EQ(colourOf(fill).alpha(), 0) << "a plain button at rest has no fill";
            }
            QTest::mouseMove(button->window(), centreOf(button));
            // Hover is delivered through events, so the colours are read only once the button
            // itself reports it.
            ASSERT_TRUE(waitUntil([&] { return button->property("hovering").toBool(); }, std::chrono::seconds(10)));
            if (primary) {
                // rgb() leaves the alpha out, so the hue is compared exactly and the opacity
                // separately, with a tolerance for the rounding of 0.85.
                EXPECT_EQ(colourOf(fill).rgb(), buttonFill.rgb());
                EXPECT_NEAR(colourOf(fill).alphaF(), 0.85, 0.01);
            } else {
                EXPECT_EQ(colourOf(fill), hover);
            }
            // The text keeps its colour on hover.
            QObject *title = part(button, "lanternButtonTitle");
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(colourOf(title),
                      primary ? LanternPalette::buttonText.resolve(dark) : LanternPalette::ink.resolve(dark));
            // The corner point lies outside the rounded end of the button, which is enough to end
            // the hover.
            QTest::mouseMove(button->window(), QPoint(1, 1));
            EXPECT_TRUE(waitUntil([&] { return !button->property("hovering").toBool(); }, std::chrono::seconds(10)));
        }
    }
}

TEST(LanternButton, IsThirtyFourHighAndPaddedByKind) {
    QmlTestEngine qml;
    // Implicit sizes are there without a window, so neither button is rendered.
    auto *primary = qobject_cast<QQuickItem *>(
        qml.createFromText(withImports("LanternButton { title: \"Same words\"; primary: true }")));
    auto *secondary =
        qobject_cast<QQuickItem *>(qml.createFromText(withImports("LanternButton { title: \"Same words\" }")));
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_DOUBLE_EQ(primary->implicitHeight(), 34);
    EXPECT_DOUBLE_EQ(secondary->implicitHeight(), 34);
    QQuickItem *primaryTitle = part(primary, "lanternButtonTitle");
    QQuickItem *secondaryTitle = part(secondary, "lanternButtonTitle");
    ASSERT_NE(primaryTitle, nullptr);
    ASSERT_NE(secondaryTitle, nullptr);
    // The padding is 32 in total for a primary button and 28 for a plain one: titles 70 wide would
    // give 102 and 98. Each button is measured against its own title because the weights, and so
    // the widths, differ.
    EXPECT_NEAR(primary->implicitWidth(), primaryTitle->implicitWidth() + 32, 0.01);
    EXPECT_NEAR(secondary->implicitWidth(), secondaryTitle->implicitWidth() + 28, 0.01);
    // Bold against semibold.
    EXPECT_GT(primaryTitle->property("font").value<QFont>().weight(),
              secondaryTitle->property("font").value<QFont>().weight());
}

TEST(LanternButton, BusyShowsTheDotsAndStillClicks) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    QQuickItem *button = show(qml, R"(
        LanternButton {
            property int runs: 0
            title: "Saving"
            busy: true
            action: function () { runs++ }
        })");
    ASSERT_NE(button, nullptr);
    QQuickItem *dots = part(button, "lanternButtonDots");
    ASSERT_NE(dots, nullptr);
    EXPECT_TRUE(dots->isVisible());
    // The button sets its own dot size and uses its text colour, where dots standing alone take
    // the accent.
    EXPECT_DOUBLE_EQ(dots->property("size").toDouble(), 5);
    EXPECT_EQ(dots->property("dotColor").value<QColor>(), LanternPalette::ink.resolve(false));
    QTest::mouseClick(button->window(), Qt::LeftButton, {}, centreOf(button));
    // Busy changes the look and does not block the click; an action that must not run twice has to
    // guard against that itself.
    EXPECT_EQ(button->property("runs").toInt(), 1);
    button->setProperty("busy", false);
    // Read straight after the change, so the dots must go at once and not fade out.
    EXPECT_FALSE(dots->isVisible());
}

TEST(LanternButton, OnlyTheCapsuleTakesClicks) {
    QmlTestEngine qml;
    // A capsule 34 high has round ends of radius 17. The point (1, 1) is about 22.6 from the left
    // end's centre at (17, 17) and so outside, while (20, 17) is on the middle line and inside.
    QQuickItem *button = show(qml, R"(
        LanternButton { property int runs: 0; title: "Plain"; onClicked: runs++ })",
                              QSize(140, 34));
    ASSERT_NE(button, nullptr);
    // The corner of the bounding box lies outside the capsule.
    QTest::mouseClick(button->window(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(button->property("runs").toInt(), 0);
    // The clear inside of a plain button counts, text or not.
    QTest::mouseClick(button->window(), Qt::LeftButton, {}, QPoint(20, 17));
    EXPECT_EQ(button->property("runs").toInt(), 1);
}

TEST(LanternActions, HoldsItsButtonsCloseOnAPaleCapsule) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    QQuickItem *tray = show(qml, R"(
        LanternActions {
            LanternButton { objectName: "first"; title: "Start"; primary: true }
            LanternButton { objectName: "second"; title: "Later" }
        })");
    ASSERT_NE(tray, nullptr);
    QQuickItem *first = part(tray, "first");
    QQuickItem *second = part(tray, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two widths, a gap of 2 between them and an inset of 4 at either end: buttons of 60 and
    // 70 make a tray of 140.
    EXPECT_NEAR(tray->implicitWidth(), first->width() + 2 + second->width() + 8, 0.01);
    EXPECT_DOUBLE_EQ(tray->implicitHeight(), 34 + 8);
    // Half the height makes the ends full half circles, here 21 for a tray 42 high.
    EXPECT_DOUBLE_EQ(tray->property("radius").toDouble(), tray->height() / 2);
    EXPECT_EQ(colourOf(tray), LanternPalette::tray.resolve(false));
    // Both positions are mapped into the tray, since the buttons may sit inside further items of
    // it.
    EXPECT_NEAR(second->mapToItem(tray, QPointF(0, 0)).x() -
                    (first->mapToItem(tray, QPointF(0, 0)).x() + first->width()),
                2, 0.01);
    // The top inset of 4 is half of the 8 that the height adds to the button.
    EXPECT_NEAR(first->mapToItem(tray, QPointF(0, 0)).y(), 4, 0.01);
}

// --- Scene --------------------------------------------------------------------------------------

TEST(LanternScene, LaysOutItsLayersAt350High) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    QQuickItem *scene = show(qml, R"(
        LanternScene {
            topLine: "Keep every agent"
            accent: "in sight"
            art: Rectangle { objectName: "art"; width: 90; height: 120 }
            actions: LanternActions { objectName: "actions"; LanternButton { title: "Go"; primary: true } }
        })",
                             QSize(800, 350));
    ASSERT_NE(scene, nullptr);
    EXPECT_DOUBLE_EQ(scene->height(), 350);
    QQuickItem *block = part(scene, "lanternSceneTitleBlock");
    QQuickItem *art = part(scene, "art");
    QQuickItem *actions = part(scene, "actions");
    QQuickItem *ground = part(scene, "lanternSceneGround");
    // One check for all four, since each is used without a further test below.
    ASSERT_TRUE(block && art && actions && ground);
    EXPECT_EQ(block->position(), QPointF(32, 58));
    const QPointF artAt = art->mapToItem(scene, QPointF(0, 0));
    // The art is anchored by its right and bottom edges, at 768 and 315, so its own size moves its
    // left and top edges only.
    EXPECT_DOUBLE_EQ(artAt.x() + art->width(), 800 - 32);
    EXPECT_DOUBLE_EQ(artAt.y() + art->height(), 350 - 35);
    // The line covers 314.5 to 316, so the art's bottom edge at 315 falls within it and no gap
    // shows between the two.
    EXPECT_DOUBLE_EQ(ground->y(), 350 - 34 - 1.5);
    EXPECT_DOUBLE_EQ(ground->height(), 1.5);
    EXPECT_DOUBLE_EQ(ground->width(), 800);
    EXPECT_EQ(colourOf(ground), LanternPalette::buttonFill.resolve(false));
    const QPointF actionsAt = actions->mapToItem(scene, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(actionsAt.x(), 32);
    // The buttons are placed by their bottom edge at 296, so a taller tray grows upwards, away
    // from the ground line.
    EXPECT_DOUBLE_EQ(actionsAt.y() + actions->height(), 350 - 54);
    EXPECT_EQ(colourOf(part(scene, "lanternScenePage")), LanternPalette::page.resolve(false));
    EXPECT_EQ(colourOf(part(scene, "lanternSceneAccent")), Palette::accent.resolve(false));
    EXPECT_EQ(colourOf(part(scene, "lanternSceneTop")), LanternPalette::ink.resolve(false));
}

TEST(LanternScene, ItsBottomRowsAreThePageColour) {
    // Only the ground line crosses the scene, 34 above its bottom edge; below it the page colour runs to the
    // edge, in both appearances and at odd widths.
    for (const bool dark : {false, true}) {
        for (const int width : {640, 801}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << width);
            AppearanceScope appearance(dark);
            QmlTestEngine qml;
            auto *scene = qobject_cast<QQuickItem *>(qml.createFromText(withImports(R"(
                LanternScene {
                    topLine: "Keep every agent"
                    accent: "in sight"
                    extra: Text { text: "Under the title" }
                    art: Rectangle { width: 80; height: 120; color: Palette.accent }
                    actions: LanternActions { LanternButton { title: "Start"; primary: true } }
                })")));
            ASSERT_NE(scene, nullptr);
            const QColor page = LanternPalette::page.resolve(dark);
            // This render creates and sizes the window; the picture that counts is grabbed after
            // the window has its odd colour.
            ASSERT_FALSE(qml.render(scene, QSize(width, 350)).isNull());
            // A window of another colour, so that a row left unpainted shows as well as one painted over.
            scene->window()->setColor(QColor(255, 0, 255));
            const QImage picture = scene->window()->grabWindow();
            ASSERT_FALSE(picture.isNull());
            // From a row clear of the ground line's edge (it may round to two device rows) to the last.
            const qreal ratio = scene->window()->effectiveDevicePixelRatio();
            const int rows = picture.height();
            // Row numbers below are in device pixels. At a ratio of 1.25 the 350 units become
            // 437.5, which rounds up to 438 rows.
            ASSERT_EQ(rows, int(std::ceil(350 * ratio)));
            // Starts at 318, two units below the line's end at 316. At a ratio of 1 that checks
            // rows 318 to 349.
            for (int y = int(std::ceil((350 - 34 + 2) * ratio)); y < rows; ++y) {
                int off = 0;
                for (int x = 0; x < picture.width(); ++x) {
                    // Wrong pixels are counted per row, so a bad row is reported once and not once
                    // for each pixel.
                    off += picture.pixelColor(x, y).rgb() == page.rgb() ? 0 : 1;
                }
                EXPECT_EQ(off, 0) << "row " << y << " of " << rows << " is not the page colour, e.g. "
                                  << qPrintable(picture.pixelColor(picture.width() / 2, y).name());
            }
        }
    }
}

TEST(LanternScene, StaysAt350HighAndClipsNothingWhenItsArtIsTaller) {
    QmlTestEngine qml;
    // The layout is 600 high, more than the scene wants, so this also shows that the scene is not
    // stretched by its parent.
    QQuickItem *scene = show(qml, R"(
        ColumnLayout {
            LanternScene {
                objectName: "scene"
                topLine: "Tall"
                accent: "art"
                art: Rectangle { objectName: "art"; width: 60; height: 500 }
            }
        })",
                             QSize(600, 600));
    ASSERT_NE(scene, nullptr);
    QQuickItem *inner = part(scene, "scene");
    QQuickItem *art = part(scene, "art");
    ASSERT_TRUE(inner && art);
    EXPECT_DOUBLE_EQ(inner->height(), 350);
    // With clipping on, the part of the art above the scene's top edge would be cut off.
    EXPECT_FALSE(inner->clip());
    // It grows upwards from its place on the ground line, past the top of the scene.
    const QPointF artAt = art->mapToItem(inner, QPointF(0, 0));
    // The bottom edge stays at 315 whatever the height, so art 500 high starts at -185.
    EXPECT_DOUBLE_EQ(artAt.y() + art->height(), 350 - 35);
    EXPECT_LT(artAt.y(), 0);
}

TEST(LanternScene, EmptyLinesStillTakeTheirPlace) {
    QmlTestEngine qml;
    QQuickItem *scene = show(qml, R"(LanternScene { topLine: ""; accent: "accent" })", QSize(700, 350));
    ASSERT_NE(scene, nullptr);
    QQuickItem *top = part(scene, "lanternSceneTop");
    QQuickItem *accent = part(scene, "lanternSceneAccent");
    ASSERT_TRUE(top && accent);
    // An empty line keeps a line's height, so the other line does not move when its neighbour has
    // no text.
    EXPECT_GT(top->height(), 20);
    // The accent follows the top line directly; the half unit of tolerance allows for rounded text
    // heights.
    EXPECT_NEAR(accent->y(), top->height(), 0.5);
    EXPECT_EQ(accent->property("lineCount").toInt(), 1);

    // A second engine keeps this scene apart from the first, which is still alive.
    QmlTestEngine other;
    QQuickItem *noAccent = show(other, R"(LanternScene { topLine: "Only the top"; accent: "" })", QSize(700, 350));
    ASSERT_NE(noAccent, nullptr);
    EXPECT_GT(part(noAccent, "lanternSceneAccent")->height(), 20);
}

TEST(LanternScene, LongTitlesWrapInTheColumnAndShrinkBeforeTheyTruncate) {
    QmlTestEngine qml;
    QQuickItem *scene = show(qml, R"(
        LanternScene {
            topLine: "A title that is much longer than four hundred points"
            accent: "and an accent line that also runs on and on"
        })",
                             QSize(900, 350));
    ASSERT_NE(scene, nullptr);
    QQuickItem *top = part(scene, "lanternSceneTop");
    QQuickItem *accent = part(scene, "lanternSceneAccent");
    ASSERT_TRUE(top && accent);
    // The column is 400 wide although the scene is 900, so the titles have to wrap or shrink
    // instead of running on.
    EXPECT_DOUBLE_EQ(top->width(), 400);
    const QFont font = top->property("font").value<QFont>();
    const QFont base = scene->property("titleFont").value<QFont>();
    EXPECT_LT(font.pointSizeF(), base.pointSizeF());
    // The shrinking stops at 60 percent: a base of 40 points may go down to 24. The 0.01 absorbs
    // rounding in the fit.
    EXPECT_GE(font.pointSizeF(), base.pointSizeF() * 0.6 - 0.01);
    // The limit of three lines is shared: a top line that takes two leaves one for the accent.
    EXPECT_LE(top->property("lineCount").toInt() + accent->property("lineCount").toInt(), 3);
    // Both lines must shrink together, or the title would show two sizes.
    EXPECT_EQ(accent->property("font").value<QFont>(), font);
}

// --- Titles and headers -------------------------------------------------------------------------

TEST(LanternPageTitle, AnEmptyAboutDrawsLikeNone) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    auto *none = qobject_cast<QQuickItem *>(qml.createFromText(withImports("LanternPageTitle { title: \"Disk\" }")));
    auto *empty = qobject_cast<QQuickItem *>(
        qml.createFromText(withImports("LanternPageTitle { title: \"Disk\"; about: \"\" }")));
    auto *with = qobject_cast<QQuickItem *>(
        qml.createFromText(withImports("LanternPageTitle { title: \"Disk\"; about: \"What takes room.\" }")));
    ASSERT_TRUE(none && empty && with);
    for (auto *item : {none, empty, with}) {
        // These items are never rendered, so their width is set by hand to give the text a column
        // to be laid out in.
        item->setWidth(400);
    }
    // An empty string must not leave the gap of 6 or an empty line below the heading.
    EXPECT_DOUBLE_EQ(empty->implicitHeight(), none->implicitHeight());
    EXPECT_FALSE(part(empty, "lanternPageTitleAbout")->isVisible());
    QQuickItem *heading = part(with, "lanternPageTitleHeading");
    QQuickItem *about = part(with, "lanternPageTitleAbout");
    EXPECT_DOUBLE_EQ(about->y(), heading->height() + 6);
    // A heading 30 high with an about text 16 high gives 30 + 6 + 16 = 52; the gap is there only
    // along with the text.
    EXPECT_DOUBLE_EQ(with->implicitHeight(), heading->height() + 6 + about->height());
    EXPECT_EQ(colourOf(about), LanternPalette::secondaryText.resolve(false));
}

TEST(LanternPageTitle, TooWideShrinksToEightyPercentThenTruncatesOnOneLine) {
    QmlTestEngine qml;
    QQuickItem *title =
        show(qml, R"(LanternPageTitle { title: "Worktrees and every branch they hold, at length" })", QSize(240, 60));
    ASSERT_NE(title, nullptr);
    QQuickItem *heading = part(title, "lanternPageTitleHeading");
    ASSERT_NE(heading, nullptr);
    const QFont base = title->property("titleFont").value<QFont>();
    const QFont font = heading->property("font").value<QFont>();
    // The title is too long even at the smallest size, so the font must rest on its floor: a base
    // of 20 points gives 16. What still does not fit is cut off on the one line.
    EXPECT_NEAR(font.pointSizeF(), base.pointSizeF() * 0.8, 0.01);
    EXPECT_EQ(heading->property("lineCount").toInt(), 1);
    EXPECT_TRUE(heading->property("truncated").toBool());

    QmlTestEngine roomy;
    QQuickItem *fits = show(roomy, R"(LanternPageTitle { title: "Disk" })", QSize(400, 60));
    ASSERT_NE(fits, nullptr);
    // The counterpart: a title that fits keeps the full size, so shrinking is not applied across
    // the board.
    EXPECT_DOUBLE_EQ(part(fits, "lanternPageTitleHeading")->property("font").value<QFont>().pointSizeF(),
                     fits->property("titleFont").value<QFont>().pointSizeF());
}

TEST(LanternSectionHeader, ShowsItsLinkOnlyWithWordsAndAnAction) {
    AppearanceScope appearance(false);
    // A snippet and whether its link should be visible.
    struct Case {
        const char *qml;
        bool shows;
    };
    // What counts is whether link and open are set at all: the second row has an empty link and
    // still shows the arrow, while leaving either one out hides it.
    const Case cases[] = {
        {"LanternSectionHeader { title: \"Recent\"; link: \"See all\"; open: function () { opened++ } }", true},
        {"LanternSectionHeader { title: \"Recent\"; link: \"\"; open: function () { opened++ } }", true},
        {"LanternSectionHeader { title: \"Recent\"; link: \"See all\" }", false},
        {"LanternSectionHeader { title: \"Recent\"; open: function () { opened++ } }", false},
        {"LanternSectionHeader { title: \"Recent\" }", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.qml);
        QmlTestEngine qml;
        // The outer Item supplies the counter that the open functions increase, so the snippets
        // work without one of their own.
        const QByteArray body = QByteArray("Item { property int opened: 0; ") + c.qml + " }";
        QQuickItem *root = show(qml, body.constData(), QSize(360, 30));
        ASSERT_NE(root, nullptr);
        QQuickItem *header = root->childItems().value(0);
        ASSERT_NE(header, nullptr);
        // A plain Item does not stretch its children, so the width needed for the right alignment
        // is given here.
        header->setWidth(360);
        QQuickItem *link = part(header, "lanternSectionHeaderLink");
        QQuickItem *title = part(header, "lanternSectionHeaderTitle");
        ASSERT_TRUE(link && title);
        EXPECT_EQ(link->isVisible(), c.shows);
        EXPECT_DOUBLE_EQ(title->x(), 0);
        if (c.shows) {
            EXPECT_TRUE(link->property("text").toString().endsWith(QStringLiteral(" \u2192")));
            // The link ends at the header's right edge, whatever the length of its words.
            EXPECT_DOUBLE_EQ(link->x() + link->width(), 360);
            EXPECT_EQ(colourOf(link), Palette::accentText.resolve(false));
            QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(link));
            EXPECT_EQ(root->property("opened").toInt(), 1);
        } else {
            // A hidden link must not reserve room, so the header asks for no more than its title
            // needs.
            EXPECT_DOUBLE_EQ(header->implicitWidth(), title->implicitWidth());
        }
    }
}

TEST(LanternSectionHeader, LinkWordsGetTheArrow) {
    QmlTestEngine qml;
    QQuickItem *header = show(qml, R"(LanternSectionHeader { title: "Recent"; link: "See all"; open: () => {} })");
    ASSERT_NE(header, nullptr);
    // The header adds the space and the arrow itself; a caller who puts an arrow in link would get
    // two.
    EXPECT_EQ(part(header, "lanternSectionHeaderLink")->property("text").toString(), QStringLiteral("See all \u2192"));
}

TEST(LanternGroupTitle, IsBoldInkPaddedTwoOnTheLeadingEdge) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    QQuickItem *title = show(qml, R"(LanternGroupTitle { text: "Sounds" })");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->property("leftPadding").toDouble(), 2);
    EXPECT_EQ(colourOf(title), LanternPalette::ink.resolve(false));
    EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::Bold);
}

// --- Cards and tags -----------------------------------------------------------------------------

TEST(LanternCard, QuietDiffersOnlyByItsSurface) {
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        QmlTestEngine qml;
        QQuickItem *plain = show(qml, R"(LanternCard { title: "A"; caption: "B" })", QSize(260, 160));
        // The plain card is still in use, so the quiet one gets a second engine and window.
        QmlTestEngine other;
        QQuickItem *quiet = show(other, R"(LanternCard { quiet: true; title: "A"; caption: "B" })", QSize(260, 160));
        ASSERT_TRUE(plain && quiet);
        QObject *plainFace = part(plain, "lanternCardFace");
        QObject *quietFace = part(quiet, "lanternCardFace");
        EXPECT_EQ(colourOf(plainFace), LanternPalette::card.resolve(dark));
        EXPECT_EQ(colourOf(quietFace), LanternPalette::quietCard.resolve(dark));
        // Comparing the two faces with each other keeps them alike; the next line then pins the
        // shared value to 14.
        EXPECT_EQ(plainFace->property("radius"), quietFace->property("radius"));
        EXPECT_DOUBLE_EQ(plainFace->property("radius").toDouble(), 14);
        // The border is a grouped property with an object behind it, whose colour and width are
        // read like those of any other object.
        auto *plainBorder = plainFace->property("border").value<QObject *>();
        ASSERT_NE(plainBorder, nullptr);
        EXPECT_EQ(colourOf(plainBorder), LanternPalette::cardBorder.resolve(dark));
        EXPECT_DOUBLE_EQ(plainBorder->property("width").toDouble(), 1);
    }
}

TEST(LanternCard, HoverSwitchesTheBorderAndShadowAtOnce) {
    AppearanceScope appearance(false);
    QmlTestEngine qml;
    QQuickItem *card = show(qml, R"(LanternCard { title: "Keep awake"; caption: "Caption" })", QSize(260, 160));
    ASSERT_NE(card, nullptr);
    QObject *face = part(card, "lanternCardFace");
    auto *border = face->property("border").value<QObject *>();
    auto *shadow = card->findChild<QObject *>(QStringLiteral("lanternCardShadow"));
    ASSERT_TRUE(border && shadow);
    // At rest there is no shadow at all; the count goes from 0 to 9 on hover.
    EXPECT_EQ(shadow->property("count").toInt(), 0);
    QTest::mouseMove(card->window(), centreOf(card));
    ASSERT_TRUE(waitUntil([&] { return card->property("hovering").toBool(); }, std::chrono::seconds(10)));
    // Read as soon as hovering turns true, with no wait between, so an animated change would fail
    // here.
    EXPECT_EQ(colourOf(border), LanternPalette::cardBorderHover.resolve(false));
    EXPECT_EQ(shadow->property("count").toInt(), 9);
    QTest::mouseMove(card->window(), QPoint(1, 1)); // outside the rounded corner
    ASSERT_TRUE(waitUntil([&] { return !card->property("hovering").toBool(); }, std::chrono::seconds(10)));
    EXPECT_EQ(colourOf(border), LanternPalette::cardBorder.resolve(false));
}

TEST(LanternCard, TitleShowsTwoLinesAndTheCaptionInFull) {
    QmlTestEngine qml;
    QQuickItem *card = show(qml, R"(
        LanternCard {
            width: 220
            title: "One title\nwith three\nlines of words"
            caption: "A caption long enough to wrap over several lines of this narrow card, and then some more words."
        })",
                            QSize(220, 400));
    ASSERT_NE(card, nullptr);
    // Shrinks the card from the 400 of the window to its natural height, so the positions below
    // are those of an unstretched card.
    card->setHeight(card->implicitHeight());
    QQuickItem *title = part(card, "lanternCardTitle");
    QQuickItem *caption = part(card, "lanternCardCaption");
    ASSERT_TRUE(title && caption);
    EXPECT_EQ(title->property("lineCount").toInt(), 2);
    // The title has three lines by its own line breaks, so the third must be dropped and marked as
    // cut, even though each line would fit the width.
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_GT(caption->property("lineCount").toInt(), 2);
    EXPECT_FALSE(caption->property("truncated").toBool());
    // A padding of 16, then 50, then a gap of 10 put the title at 76, whatever its text.
    EXPECT_DOUBLE_EQ(title->y(), 16 + 50 + 10);
    EXPECT_DOUBLE_EQ(caption->y(), title->y() + title->height() + 10);
    // The height is built from the content: a title 36 high puts the caption at 122, and a caption
    // 64 high then makes the card 202.
    EXPECT_DOUBLE_EQ(card->implicitHeight(), caption->y() + caption->height() + 16);
    // A longer caption makes the card taller.
    const double before = card->implicitHeight();
    card->setProperty("caption", card->property("caption").toString() + QStringLiteral(" And another sentence."));
    // Checks that the height is bound to the caption and not fixed when the card is created.
    EXPECT_GT(card->implicitHeight(), before);
}

TEST(LanternCard, OpensOnClickButNotFromItsAccessory) {
    QmlTestEngine qml;
    QQuickItem *card = show(qml, R"(
        LanternCard {
            property int opened: 0
            property int toggled: 0
            title: "Keep awake"
            caption: "Caption"
            open: function () { opened++ }
            accessory: Rectangle {
                objectName: "switch"
                width: 40; height: 24
                TapHandler { onTapped: toggled++ }
            }
        })",
                            QSize(260, 160));
    ASSERT_NE(card, nullptr);
    QQuickItem *accessory = part(card, "switch");
    ASSERT_NE(accessory, nullptr);
    const QPointF at = accessory->mapToItem(card, QPointF(0, 0));
    // The accessory sits 16 in from the right and the top, so this one covers 204 to 244 across
    // and 16 to 40 down.
    EXPECT_DOUBLE_EQ(at.x() + accessory->width(), 260 - 16);
    EXPECT_DOUBLE_EQ(at.y(), 16);
    QTest::mouseClick(card->window(), Qt::LeftButton, {}, centreOf(accessory));
    EXPECT_EQ(card->property("toggled").toInt(), 1);
    // The tap must stop at the switch: if it also reached the card, flipping the switch would open
    // the page behind it.
    EXPECT_EQ(card->property("opened").toInt(), 0);
    // This point is well clear of the accessory and so belongs to the card.
    QTest::mouseClick(card->window(), Qt::LeftButton, {}, QPoint(60, 120));
    EXPECT_EQ(card->property("opened").toInt(), 1);
    EXPECT_DOUBLE_EQ(part(card, "lanternCardPress")->property("depth").toDouble(), 0.985);
}

TEST(LanternCard, ClicksOnANonInteractiveAccessoryDoNotOpenTheCard) {
    QmlTestEngine qml;
    QQuickItem *card = show(qml, R"(
        LanternCard {
            property int opened: 0
            title: "Disk"
            caption: "Caption"
            onClicked: opened++
            accessory: LanternTag { objectName: "tag"; text: "12 GB" }
        })",
                            QSize(260, 160));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->window(), Qt::LeftButton, {}, centreOf(part(card, "tag")));
    // The tag has no handler of its own here, yet the click must not fall through; the accessory's
    // area is kept from the card in either case.
    EXPECT_EQ(card->property("opened").toInt(), 0);
}

TEST(LanternTag, GoodAndNeutralColoursOnOneLine) {
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        for (const bool good : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << " good " << good);
            QmlTestEngine qml;
            // The long text would wrap if it were allowed to; the tag has to grow in width
            // instead.
            const QByteArray body =
                QByteArray("LanternTag { text: \"a tag whose words run on and on and on\"; good: ") +
                (good ? "true" : "false") + " }";
            QQuickItem *tag = show(qml, body.constData());
            ASSERT_NE(tag, nullptr);
            QQuickItem *text = part(tag, "lanternTagText");
            // A neutral tag has the page colour as its fill, so it stands out on a card but not on
            // the bare page.
            EXPECT_EQ(colourOf(tag), good ? Palette::goodTint.resolve(dark) : LanternPalette::page.resolve(dark));
            EXPECT_EQ(colourOf(text), good ? Palette::good.resolve(dark) : LanternPalette::secondaryText.resolve(dark));
            EXPECT_EQ(text->property("lineCount").toInt(), 1);
            // The text gets 16 more in width and 6 more in height: a text of 50 by 14 makes a tag
            // of 66 by 20 with a radius of 10.
            EXPECT_DOUBLE_EQ(tag->implicitWidth(), text->implicitWidth() + 16);
            EXPECT_DOUBLE_EQ(tag->implicitHeight(), text->implicitHeight() + 6);
            EXPECT_DOUBLE_EQ(tag->property("radius").toDouble(), tag->height() / 2);
            EXPECT_EQ(text->property("font").value<QFont>().weight(), QFont::Medium);
        }
    }
}

// --- Waiting indicators -------------------------------------------------------------------------

TEST(LanternDots, StandStillUnderReducedMotion) {
    // Set before the dots are created, so their clock should never start.
    ReduceMotionScope reduce(true);
    QmlTestEngine qml;
    QQuickItem *dots = show(qml, "LanternDots { size: 10 }");
    ASSERT_NE(dots, nullptr);
    // The resting picture is a fixed fall from the first dot to the third and not three equal
    // dots, so it still reads as a loader.
    const double opacities[] = {1.0, 0.649, 0.376};
    const double scales[] = {1.0, 0.901, 0.824};
    for (int i = 0; i < 3; ++i) {
        QQuickItem *dot = part(dots, QByteArray("lanternDot" + QByteArray::number(i)).constData());
        ASSERT_NE(dot, nullptr);
        EXPECT_NEAR(dot->opacity(), opacities[i], 1e-6);
        EXPECT_NEAR(dot->scale(), scales[i], 1e-6);
    }
    auto *timeline = dots->property("timeline").value<LanternTimeline *>();
    ASSERT_NE(timeline, nullptr);
    EXPECT_FALSE(timeline->running());
    // This count is not tied to these dots, so a timeline left running by anything else would also
    // show up here.
    EXPECT_EQ(LanternTimeline::runningCount(), 0);
}

TEST(LanternDots, PulseOnTheSharedClockWhileShown) {
    ReduceMotionScope reduce(false);
    QmlTestEngine qml;
    QQuickItem *row = show(qml, R"(
        Row {
            LanternDots { objectName: "a"; size: 8 }
            LanternDots { objectName: "b"; size: 5 }
        })");
    ASSERT_NE(row, nullptr);
    QQuickItem *a = part(row, "a");
    QQuickItem *b = part(row, "b");
    auto *clockA = a->property("timeline").value<LanternTimeline *>();
    auto *clockB = b->property("timeline").value<LanternTimeline *>();
    ASSERT_TRUE(clockA && clockB);
    EXPECT_TRUE(clockA->running());
    EXPECT_TRUE(clockB->running());
    const double started = clockA->time();
    // Waits until the clock has moved on, so that the comparison does not just see the starting
    // values.
    ASSERT_TRUE(waitUntil([&] { return clockA->time() > started + 0.1; }, std::chrono::seconds(10)));
    // In step: both read the same time, and each dot is drawn from its level at that time.
    EXPECT_DOUBLE_EQ(clockA->time(), clockB->time());
    for (int i = 0; i < 3; ++i) {
        // The expected level comes from the time the clock now holds, so the result does not
        // depend on how long the wait took. At any one time the index sets the dots apart.
        const double level = LanternMotion::dotLevel(clockA->time(), i);
        QQuickItem *dot = part(a, QByteArray("lanternDot" + QByteArray::number(i)).constData());
        QQuickItem *other = part(b, QByteArray("lanternDot" + QByteArray::number(i)).constData());
        EXPECT_NEAR(dot->opacity(), LanternMotion::dotOpacity(level), 1e-6);
        EXPECT_NEAR(dot->scale(), LanternMotion::dotScale(level), 1e-6);
        // The rows differ in size, 8 and 5, but must pulse alike, since the size has no part in
        // the level.
        EXPECT_NEAR(other->opacity(), dot->opacity(), 1e-6);
    }
    // Hidden, they stop their clock; reducing motion stops it too.
    a->setVisible(false);
    // Hiding one row stops its own timeline and leaves the other running, so visibility counts for
    // each row by itself.
    EXPECT_FALSE(clockA->running());
    EXPECT_TRUE(clockB->running());
    tarnwick::Appearance::shared().setReduceMotionOverride(true);
    EXPECT_FALSE(clockB->running());
}

TEST(LanternDots, RowIsSizeHighAndFourPointSixSizesWideInTheAccent) {
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        QmlTestEngine qml;
        QQuickItem *dots = show(qml, "LanternDots { size: 5 }");
        ASSERT_NE(dots, nullptr);
        EXPECT_DOUBLE_EQ(dots->implicitHeight(), 5);
        // Three dots of 5 and two gaps of 4 make 23, which is 4.6 times the size.
        EXPECT_DOUBLE_EQ(dots->implicitWidth(), 23);
        EXPECT_EQ(dots->property("dotColor").value<QColor>(), Palette::accent.resolve(dark));
        QQuickItem *last = part(dots, "lanternDot2");
        // Positioned 2 dots and 2 gaps in (each dot is then scaled about its own centre).
        EXPECT_DOUBLE_EQ(last->x(), 2 * 5 + 2 * 4);
        // A tint set from outside replaces the accent while the dots are alive.
        dots->setProperty("tint", QColor(Qt::red));
        EXPECT_EQ(colourOf(last), QColor(Qt::red));
    }
}

TEST(LanternLoader, ReadsLoadingWithItsLabel) {
    struct Case {
        const char *qml;
        const char *name;
        bool labelShown;
    };
    // A label left out and a null one both count as none. An empty string is a label: it is shown
    // and leaves the full stop and the space in the accessible name.
    const Case cases[] = {
        {"LanternLoader {}", "Loading", false},
        {"LanternLoader { label: null }", "Loading", false},
        {"LanternLoader { label: \"\" }", "Loading. ", true},
        {"LanternLoader { label: \"Reading costs\" }", "Loading. Reading costs", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.qml);
        QmlTestEngine qml;
        QQuickItem *loader = show(qml, c.qml, QSize(300, 40));
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->property("hasLabel").toBool(), c.labelShown);
        EXPECT_EQ(part(loader, "lanternLoaderInlineLabel")->isVisible(), c.labelShown);
        EXPECT_EQ(loader->property("accessibleName").toString(), QString::fromUtf8(c.name));
    }
}

TEST(LanternLoader, PageStyleCentresLargerDotsThirtyAboveTheMiddle) {
    QmlTestEngine qml;
    // The dots value of 5 is given on purpose: the page style must ignore it and use 8, as checked
    // below.
    QQuickItem *loader =
        show(qml, R"(LanternLoader { style: LanternLoader.Page; dots: 5; label: "Fetching" })", QSize(500, 400));
    ASSERT_NE(loader, nullptr);
    QQuickItem *stack = part(loader, "lanternLoaderPage");
    ASSERT_NE(stack, nullptr);
    EXPECT_FALSE(part(loader, "lanternLoaderInline")->isVisible());
    // The middle of the whole stack is measured, dots and label together, so a longer label moves
    // the dots up. In 500 by 400 it belongs at (250, 170).
    const QPointF centre = stack->mapToItem(loader, QPointF(stack->width() / 2, stack->height() / 2));
    EXPECT_NEAR(centre.x(), 250, 0.5);
    EXPECT_NEAR(centre.y(), 200 - 30, 0.5);
    // Relies on the dots being the first child of the stack; the order of the children matters to
    // this test.
    auto *dots = stack->childItems().value(0);
    ASSERT_NE(dots, nullptr);
    EXPECT_DOUBLE_EQ(dots->property("size").toDouble(), 8);
    QQuickItem *label = part(loader, "lanternLoaderPageLabel");
    EXPECT_DOUBLE_EQ(label->y(), dots->height() + 16);
}

TEST(LanternLoader, PageLabelWrapsWithinFourHundred) {
    QmlTestEngine qml;
    QQuickItem *loader = show(qml, R"(
        LanternLoader {
            style: LanternLoader.Page
            label: "A label long enough to need more than one line when it may be at most four hundred wide"
        })",
                              QSize(700, 400));
    ASSERT_NE(loader, nullptr);
    QQuickItem *label = part(loader, "lanternLoaderPageLabel");
    // The window is 700 wide, so the width of 400 comes from the label's own limit and not from a
    // lack of room.
    EXPECT_DOUBLE_EQ(label->width(), 400);
    EXPECT_GT(label->property("lineCount").toInt(), 1);
    EXPECT_EQ(label->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
}

TEST(LanternSkeleton, CornersFollowTheHeight) {
    AppearanceScope appearance(false);
    struct Case {
        double height;
        double radius;
    };
    // The radius is half the height but at most 5: 6 gives 3, 10 gives 5, and 24 gives 5 where
    // half would be 12.
    for (const Case c : {Case{6, 3}, Case{10, 5}, Case{24, 5}}) {
        SCOPED_TRACE(c.height);
        QmlTestEngine qml;
        const QByteArray body = "LanternSkeleton { width: 100; height: " + QByteArray::number(c.height) + " }";
        QQuickItem *skeleton = show(qml, body.constData(), QSize(100, static_cast<int>(c.height)));
        ASSERT_NE(skeleton, nullptr);
        QQuickItem *bar = part(skeleton, "lanternSkeletonBar");
        EXPECT_DOUBLE_EQ(bar->property("radius").toDouble(), c.radius);
        EXPECT_EQ(colourOf(bar), LanternPalette::cardBorder.resolve(false));
    }
}

TEST(LanternSkeleton, StretchesInALayoutAndStandsStillUnderReducedMotion) {
    ReduceMotionScope reduce(true);
    QmlTestEngine qml;
    // The first bar sets no layout hints, so it shows the default of filling the width; the second
    // turns that off and names a width of 80.
    QQuickItem *column = show(qml, R"(
        ColumnLayout {
            LanternSkeleton { objectName: "stretched"; height: 6 }
            LanternSkeleton { objectName: "fixed"; Layout.fillWidth: false; Layout.preferredWidth: 80; height: 10 }
        })",
                              QSize(300, 40));
    ASSERT_NE(column, nullptr);
    QQuickItem *stretched = part(column, "stretched");
    QQuickItem *fixed = part(column, "fixed");
    EXPECT_DOUBLE_EQ(stretched->width(), 300);
    // The height set on the bar holds inside the layout too, which may widen the bar but not make
    // it taller.
    EXPECT_DOUBLE_EQ(stretched->height(), 6);
    EXPECT_DOUBLE_EQ(fixed->width(), 80);
    EXPECT_DOUBLE_EQ(fixed->height(), 10);
    // The resting opacity is the middle of the pulse's range from 0.65 to 1.0.
    EXPECT_DOUBLE_EQ(part(stretched, "lanternSkeletonBar")->opacity(), 0.825);
    EXPECT_FALSE(stretched->property("timeline").value<LanternTimeline *>()->running());
}

TEST(LanternSkeleton, PulsesBetweenItsBoundsWhileShown) {
    ReduceMotionScope reduce(false);
    QmlTestEngine qml;
    QQuickItem *skeleton = show(qml, "LanternSkeleton { width: 100; height: 8 }");
    ASSERT_NE(skeleton, nullptr);
    auto *timeline = skeleton->property("timeline").value<LanternTimeline *>();
    ASSERT_TRUE(timeline->running());
    const double started = timeline->time();
    // Any step forward will do, since the check below works for whatever time the clock has
    // reached.
    ASSERT_TRUE(waitUntil([&] { return timeline->time() > started; }, std::chrono::seconds(10)));
    const double opacity = part(skeleton, "lanternSkeletonBar")->opacity();
    // The bar must show the opacity worked out from its own clock's time; the two limits after it
    // hold at every moment of the pulse.
    EXPECT_NEAR(opacity, LanternMotion::skeletonOpacity(timeline->time()), 1e-6);
    EXPECT_GE(opacity, 0.65);
    EXPECT_LE(opacity, 1.0);
}
