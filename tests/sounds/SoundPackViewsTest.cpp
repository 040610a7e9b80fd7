// The pack art, tiles, the in-use chip and the setup guide's covers, loaded offscreen in light and in dark:
// sizes, fills, the play button under the pointer, clicks and accessible names.
#include "../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "SoundPackStyle.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Static QML plugins have to be named in the program itself, or the linker may drop them and the
// import lines in the snippets below would not resolve.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)

using tarnwick::LanternPalette;
using tarnwick::Palette;
using tarnwick::SoundPackStyle;
using namespace tarnwick::test;

namespace {

// A missing object is reported as a failure and yields an invalid colour instead of a crash, so
// the comparisons that follow can still run and report.
QColor colourOf(QObject *object, const char *property = "color") {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// Scene coordinates are what the mouse functions expect, so the result can be passed straight to a
// click on the item's window.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The first move stops one pixel away, so the second is a real change of position even when the
// pointer was already at the point.
void moveTo(QQuickWindow *window, QPoint point) {
    QTest::mouseMove(window, point + QPoint(1, 1));
    QTest::mouseMove(window, point);
    QCoreApplication::processEvents();
}

// The parameter is true for the dark appearance and false for the light one.
class SoundPackAppearance : public ::testing::TestWithParam<bool> {};

// The keys are the ones the QML components read from a pack, so the tests can show a pack, even an
// unknown one, without the catalogue.
QVariantMap pack(const char *id, const char *name = "Front desk", const char *detail = "Bells.") {
    return {{"id", QString::fromUtf8(id)}, {"name", QString::fromUtf8(name)}, {"detail", QString::fromUtf8(detail)}};
}

} // namespace

TEST_P(SoundPackAppearance, ArtSizeCoverAndPlainFill) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // One id has a cover and the other has none. Size, fill, border and shadow must be the same
    // for both, so that a pack without a picture still takes its place in the layout.
    for (const char *id : {"desk", "nothing"}) {
        SCOPED_TRACE(id);
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Sounds
import QtQuick
Item {
    property alias art: art
    property var pack
    SoundPackArt { id: art; x: 10; y: 10; pack: parent.pack; artWidth: 100; radius: 9; glow: true }
}
)",
                                                                   {{"pack", pack(id)}}));
        ASSERT_NE(root, nullptr);
        ASSERT_FALSE(qml.render(root, QSize(140, 110)).isNull());
        auto *art = root->property("art").value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(art->width(), 100);
        // The height follows from artWidth: two thirds of 100 is 66.67, rounded to 67.
        EXPECT_DOUBLE_EQ(art->height(), 67);
        EXPECT_EQ(colourOf(part<QObject>(art, "soundPackArtFill")), LanternPalette::quietCard.resolve(dark));
        // A rectangle's border is a grouped property, an object of its own, so its colour is read
        // in two steps.
        EXPECT_EQ(colourOf(part<QObject>(art, "soundPackArtBorder")->property("border").value<QObject *>()),
                  LanternPalette::cardBorder.resolve(dark));
        // Wrapping the id in a QByteArray compares the text; comparing the bare pointers would
        // not.
        const bool found = QByteArray(id) == "desk";
        EXPECT_EQ(part(art, "soundPackArtImage")->isVisible(), found);
        EXPECT_EQ(part(art, "soundPackArtImage")->property("hasImage").toBool(), found);
        EXPECT_TRUE(part(art, "soundPackArtShadow") != nullptr) << "glow draws its shadow either way";
    }
}

TEST_P(SoundPackAppearance, TileFillsBarCaptionPlayAndAccessibility) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    const struct {
        const char *name;
        bool showing, inUse, hover;
        QColor fill;
        const char *accessible;
    } cases[] = {
        {"at rest", false, false, false, QColor(Qt::transparent), "Front desk pack. Bells."},
        {"hovered", false, false, true, LanternPalette::quietCard.resolve(dark), "Front desk pack. Bells."},
        {"showing and hovered", true, true, true, LanternPalette::page.resolve(dark),
         "Front desk pack, in use. Bells."},
        {"showing", true, false, false, LanternPalette::page.resolve(dark), "Front desk pack. Bells."},
    };
    // With motion reduced, the fill and the bar can be compared right after a change, not partway
    // through an animation.
    ReduceMotionScope still(true);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Sounds
import QtQuick
Item {
    property alias tile: tile
    property var pack
    property int plays: 0
    property int clicks: 0
    SoundPackTile { id: tile; x: 10; y: 10; pack: parent.pack; inUseTitle: "In use"; play: () => plays++; action: () => clicks++ }
}
)",
                                                                   {{"pack", pack("desk")}}));
        ASSERT_NE(root, nullptr);
        auto *tile = root->property("tile").value<QQuickItem *>();
        tile->setProperty("showing", test.showing);
        tile->setProperty("inUse", test.inUse);
        ASSERT_FALSE(qml.render(root, QSize(200, 200)).isNull());
        // The tile starts at 10 and is 140 wide, so it ends at 150 and the point at 195 is clear
        // of it. Moving there explicitly keeps a pointer position left by an earlier case from
        // counting as hovering.
        moveTo(root->window(), test.hover ? centreOf(part(tile, "soundPackTileName")) : QPoint(195, 195));
        EXPECT_EQ(tile->property("hovering").toBool(), test.hover);
        EXPECT_DOUBLE_EQ(tile->width(), 140);
        const QColor fill = colourOf(part<QObject>(tile, "soundPackTileFill"));
        // QColor compares red, green and blue even at alpha 0, so fully transparent fills are
        // first mapped to the one value that the table uses.
        EXPECT_EQ(fill.alpha() == 0 ? QColor(Qt::transparent) : fill, test.fill);
        EXPECT_DOUBLE_EQ(part(tile, "soundPackTileBar")->width(), test.inUse ? 26 : 0);
        EXPECT_DOUBLE_EQ(part(tile, "soundPackTileBar")->height(), 3);
        EXPECT_EQ(part(tile, "soundPackTileCaption")->isVisible(), test.inUse);
        EXPECT_EQ(accessibleName(part(tile, "soundPackTilePress")), QString::fromUtf8(test.accessible));
        QQuickItem *play = part(tile, "soundPackTilePlay");
        // The wait covers both directions: the button has to appear under the pointer and to be
        // hidden without it.
        EXPECT_TRUE(waitUntil([&] { return play->isVisible() == test.hover; }));
        if (test.hover) {
            EXPECT_EQ(accessibleName(part(play, "soundPackPlayPress")),
                      QStringLiteral("Play a sample of the Front desk pack"));
            // The play button lies on top of the tile's own press area. A click on it must raise
            // plays and leave clicks at 0; the later click on the name must reach the tile's
            // action.
            QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(play));
            EXPECT_EQ(root->property("plays").toInt(), 1);
            EXPECT_EQ(root->property("clicks").toInt(), 0) << "only the circle takes the play click";
            QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(part(tile, "soundPackTileName")));
            EXPECT_EQ(root->property("clicks").toInt(), 1);
        }
    }
}

TEST_P(SoundPackAppearance, InUseChip) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Sounds
import QtQuick
Item {
    property alias chip: chip
    SoundPackInUse { id: chip; title: "Chosen" }
}
)"));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(160, 50)).isNull());
    auto *chip = root->property("chip").value<QQuickItem *>();
    EXPECT_DOUBLE_EQ(chip->height(), 34);
    EXPECT_EQ(colourOf(chip), Palette::goodTint.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(chip, "soundPackInUseTitle")), Palette::good.resolve(dark));
    // The title serves as the accessible name too, so what is read aloud cannot differ from what
    // is drawn.
    EXPECT_EQ(accessibleName(chip), QStringLiteral("Chosen"));
}

TEST_P(SoundPackAppearance, CoverRingNamePlayAndClicks) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    ReduceMotionScope still(true);
    // Without a play function the cover has no button to offer, and the whole of it belongs to its
    // action.
    for (const bool withPlay : {true, false}) {
        SCOPED_TRACE(withPlay ? "with play" : "without play");
        QmlTestEngine qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.createFromText(R"(
import Tarnwick.Sounds
import QtQuick
Item {
    property alias cover: cover
    property var pack
    property bool withPlay
    property int plays: 0
    property int clicks: 0
    SoundPackCover { id: cover; x: 10; y: 10; pack: parent.pack; play: parent.withPlay ? () => plays++ : null; action: () => clicks++ }
}
)",
                               {{"pack", pack("apollo", "Apollo", "Quindar.")}, {"withPlay", withPlay}}));
        ASSERT_NE(root, nullptr);
        ASSERT_FALSE(qml.render(root, QSize(120, 120)).isNull());
        auto *cover = root->property("cover").value<QQuickItem *>();
        EXPECT_DOUBLE_EQ(cover->width(), 82);
        QObject *ring = part<QObject>(cover, "soundPackCoverRing");
        // Until the cover is selected, the ring is there but fully transparent.
        EXPECT_EQ(colourOf(ring->property("border").value<QObject *>()).alpha(), 0);
        cover->setProperty("selected", true);
        EXPECT_EQ(colourOf(ring->property("border").value<QObject *>()), Palette::accent.resolve(dark));
        EXPECT_EQ(colourOf(part<QObject>(cover, "soundPackCoverName")), Palette::accentText.resolve(dark));
        // The selection is taken back before the pointer arrives, because a selected cover keeps
        // the accent text colour under the pointer and the hover colour could not be seen.
        cover->setProperty("selected", false);
        EXPECT_EQ(colourOf(part<QObject>(cover, "soundPackCoverName")), Palette::secondaryText.resolve(dark));
        EXPECT_TRUE(part(cover, "soundPackCoverImage")->property("hasImage").toBool());
        EXPECT_EQ(accessibleName(part(cover, "soundPackCoverPress")), QStringLiteral("Apollo pack. Quindar."));
        moveTo(root->window(), centreOf(part(cover, "soundPackCoverName")));
        EXPECT_TRUE(cover->property("hovering").toBool());
        EXPECT_EQ(colourOf(part<QObject>(cover, "soundPackCoverName")), Palette::ink.resolve(dark));
        EXPECT_DOUBLE_EQ(part(cover, "soundPackCoverImage")->property("zoom").toDouble(), 1.05);
        QQuickItem *play = part(cover, "soundPackCoverPlay");
        // Without a play function the button stays hidden even while the pointer is on the cover.
        EXPECT_TRUE(waitUntil([&] { return play->isVisible() == withPlay; }));
        // The point is halfway across the cover, 41 of 82, where the play button sits. The same
        // click thus plays when there is a button and falls through to the action when there is
        // none.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, cover->mapToScene(QPointF(41, 26)).toPoint());
        EXPECT_EQ(root->property("plays").toInt(), withPlay ? 1 : 0);
        EXPECT_EQ(root->property("clicks").toInt(), withPlay ? 0 : 1);
    }
}

TEST_P(SoundPackAppearance, TilesFromTheKeyboard) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    // The row takes its tiles from the packs the style offers to QML. Eight tiles of 140 make
    // 1120, so they fit into the 1200 wide window.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Sounds
import QtQuick
Row {
    property int clicks: 0
    Repeater {
        model: SoundPackStyle.packs
        SoundPackTile { required property var modelData; pack: modelData; action: () => clicks++ }
    }
}
)"));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(1200, 200)).isNull());
    // Keys go to the active focus item, and an item has active focus only in an active window, so
    // the test stops here if activation fails.
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    QQuickItem *focused = root->window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("soundPackTilePress"));
    EXPECT_TRUE(part(focused, "lanternFocusRing")->isVisible());
    // Space and Return must each press the focused tile exactly once, which makes two clicks.
    QTest::keyClick(root->window(), Qt::Key_Space);
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_EQ(root->property("clicks").toInt(), 2);
}

// Bool() runs every test of the suite twice, once for each appearance.
INSTANTIATE_TEST_SUITE_P(Appearances, SoundPackAppearance, ::testing::Bool(), appearanceName);
