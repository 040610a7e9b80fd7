/*
 * Drives small QML texts through a QmlTestEngine and checks that the colours, fonts and settings
 * they read from the Kit module agree with the C++ side. Each test runs twice, once per starting
 * appearance: the fixture sets the application palette before the body and puts it back
 * afterwards. Tests that switch the appearance do so through setDark while the QML objects are
 * alive, so a binding must follow the change and not just be right when created. Two tests compare
 * rendered pixels, and one sends mouse clicks through the window.
 */
#include "Appearance.h"
#include "BrandFonts.h"
#include "LanternPalette.h"
#include "Palette.h"

#include "DBusHarness.h"
#include "QmlTestEngine.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

using tarnwick::Appearance;
using tarnwick::LanternPalette;
using tarnwick::Palette;
using tarnwick::test::QmlTestEngine;

namespace {

// The app's shared appearance has no portal on the private bus, so the window palette decides.
class KitQmlTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so nothing is compared under a
        // desktop's own colour setting.
        ASSERT_TRUE(tarnwick::test::onPrivateSessionBus());
        // Taken before setDark overwrites it, as TearDown has no other record of the earlier
        // palette.
        saved_ = QGuiApplication::palette();
        setDark(GetParam());
    }
    void TearDown() override { QGuiApplication::setPalette(saved_); }

    // The ASSERT leaves this helper and not the calling test, so a test that switches mid-way
    // records the failure and runs on to its next line.
    static void setDark(bool dark) {
        // QPalette derives its other roles from this one button colour, so a dark grey gives a
        // dark window with light text and a pale grey the reverse.
        QGuiApplication::setPalette(QPalette(dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0)));
        ASSERT_EQ(Appearance::shared().dark(), dark);
    }
    bool dark() const { return GetParam(); }

    // Built with the fixture, before SetUp picks the palette; the snippets are created later, in
    // the test bodies.
    QmlTestEngine qml;

private:
    QPalette saved_;
};

// A misspelt property name gives an invalid QColor, which differs from a resolved palette colour,
// so the comparison fails instead of passing quietly.
QColor colour(QObject *object, const char *name) {
    return object->property(name).value<QColor>();
}

} // namespace

TEST_P(KitQmlTest, PaletteSingletonsResolveForTheAppearanceAndFollowIt) {
    QObject *item = qml.createFromText(R"(
        import Tarnwick.Kit
        import QtQuick
        Item {
            property color lanternPage: LanternPalette.page
            property color card: LanternPalette.card
            property color accent: Palette.accent
            property color dangerText: Palette.dangerText
            property color hairline: Palette.hairline
            property color launcher: Palette.dynamic(0x123456, 0xABCDEF)
            property bool dark: Appearance.dark
        }
    )");
    ASSERT_NE(item, nullptr);
    // Start, other, start again: for the dark run this is dark, light, dark. The last pass catches
    // a binding that follows the first change and then sticks.
    for (bool appearance : {dark(), !dark(), dark()}) {
        setDark(appearance);
        SCOPED_TRACE(appearance ? "dark" : "light");
        EXPECT_EQ(item->property("dark").toBool(), appearance);
        EXPECT_EQ(colour(item, "lanternPage"), LanternPalette::page.resolve(appearance));
        EXPECT_EQ(colour(item, "card"), LanternPalette::card.resolve(appearance));
        EXPECT_EQ(colour(item, "accent"), Palette::accent.resolve(appearance));
        // The QML name dangerText answers to danger in C++.
        EXPECT_EQ(colour(item, "dangerText"), Palette::danger.resolve(appearance));
        EXPECT_EQ(colour(item, "hairline"), Palette::hairline.resolve(appearance));
        // dynamic takes the light value first and the dark one second, each as 0xRRGGBB, so
        // 0x123456 must show in light.
        EXPECT_EQ(colour(item, "launcher"), appearance ? QColor(0xAB, 0xCD, 0xEF) : QColor(0x12, 0x34, 0x56));
    }
}

TEST_P(KitQmlTest, BrandFontsAndReduceMotionReachQml) {
    QObject *item = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        Item {
            property font sans: BrandFonts.sans(13, Font.Medium)
            property font mono: BrandFonts.mono(11, Font.Normal)
            property font status: BrandFonts.sansNS(13, Font.Medium, true)
            property string key: BrandFonts.fontKey(13, 400, false)
            property bool reduceMotion: Appearance.reduceMotion
        }
    )");
    ASSERT_NE(item, nullptr);
    const QFont sans = item->property("sans").value<QFont>();
    // QFontInfo reports the family that was really matched, not the one asked for, so a
    // substituted font fails here.
    EXPECT_EQ(QFontInfo(sans).family(), QStringLiteral("Schibsted Grotesk"));
    EXPECT_EQ(sans.weight(), QFont::Medium);
    // The size passed in is scaled by 0.75 to become a point size: 13 gives 9.75.
    EXPECT_DOUBLE_EQ(sans.pointSizeF(), 13.0 * 0.75);
    EXPECT_EQ(QFontInfo(item->property("mono").value<QFont>()).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(QFontInfo(item->property("status").value<QFont>()).family(), QStringLiteral("Schibsted Grotesk"));
    // The whole numbers 13 and 400 are written with one decimal, and the key is compared as exact
    // text.
    EXPECT_EQ(item->property("key").toString(), QStringLiteral("13.0/400.0/false"));
    EXPECT_FALSE(item->property("reduceMotion").toBool());
    Appearance::shared().setReduceMotionOverride(true);
    EXPECT_TRUE(item->property("reduceMotion").toBool());
    // The override sits in the shared Appearance, which outlives this test, so the last step
    // leaves it at false for the next one.
    Appearance::shared().setReduceMotionOverride(false);
    EXPECT_FALSE(item->property("reduceMotion").toBool());
}

TEST_P(KitQmlTest, CardBackgroundFillsBordersAndFollowsTheAppearance) {
    QObject *backdrop = qml.createFromText(R"(
        import Tarnwick.Kit
        import QtQuick
        Rectangle {
            color: "#ff00ff"
            property alias card: card
            CardBackground {
                id: card
                radius: 14
                Item { width: 120; height: 80 }
            }
        }
    )");
    ASSERT_NE(backdrop, nullptr);
    auto *card = backdrop->property("card").value<QObject *>();
    ASSERT_NE(card, nullptr);
    // The card takes its implicit size from its content, 120 by 80; the border adds nothing to it.
    EXPECT_DOUBLE_EQ(card->property("implicitWidth").toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(card->property("implicitHeight").toDouble(), 80.0);
    for (bool appearance : {dark(), !dark()}) {
        setDark(appearance);
        SCOPED_TRACE(appearance ? "dark" : "light");
        // The picture is exactly as large as the card, so columns 0 and 119 and rows 0 and 79 are
        // its outermost pixels.
        const QImage picture = qml.render(backdrop, QSize(120, 80));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelColor(60, 40), LanternPalette::card.resolve(appearance));
        // The 1-pt border lies inside the edge, on the straight parts of each side.
        EXPECT_EQ(picture.pixelColor(60, 0), LanternPalette::cardBorder.resolve(appearance));
        EXPECT_EQ(picture.pixelColor(0, 40), LanternPalette::cardBorder.resolve(appearance));
        EXPECT_EQ(picture.pixelColor(119, 40), LanternPalette::cardBorder.resolve(appearance));
        EXPECT_EQ(picture.pixelColor(60, 79), LanternPalette::cardBorder.resolve(appearance));
        // One row further in the fill has begun, so the border is one pixel thick.
        EXPECT_EQ(picture.pixelColor(60, 1), LanternPalette::card.resolve(appearance));
        // Outside the rounded corner nothing of the card is drawn.
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
    }
}

// Opaque fills reaching the card's edges: a first and a last row, and a middle one that a growing spacer
// above pushes down, so that the fill must follow a layout move. A fill outside any card is a plain rectangle.
TEST_P(KitQmlTest, EdgeFillsStayInsideTheCardsRoundedCorners) {
    // With the spacer at 0 the column is 110 high: green in rows 0 to 29, blue in 30 to 49, a gap
    // to 79 and green in 80 to 109. The lone CardFill covers columns 130 to 159.
    QObject *backdrop = qml.createFromText(R"(
        import Tarnwick.Kit
        import QtQuick
        Rectangle {
            color: "#ff00ff"
            property alias spacer: spacer
            CardBackground {
                radius: 14
                Column {
                    CardFill { width: 120; height: 30; color: "#00ff00" }
                    Item { id: spacer; width: 120; height: 0 }
                    CardFill { width: 120; height: 20; color: "#0000ff" }
                    Item { width: 120; height: 30 }
                    CardFill { width: 120; height: 30; color: "#00ff00" }
                }
            }
            CardFill { x: 130; width: 30; height: 30; color: "#00ff00" }
        }
    )");
    ASSERT_NE(backdrop, nullptr);
    const QColor magenta(0xFF, 0x00, 0xFF);
    const QColor green(0x00, 0xFF, 0x00);
    const QColor blue(0x00, 0x00, 0xFF);
    QImage picture = qml.render(backdrop, QSize(160, 110));
    ASSERT_FALSE(picture.isNull());
    // Outside the rounded corners the backdrop shows, not the rows' fill.
    for (const QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 109), QPoint(119, 109), QPoint(1, 1)}) {
        EXPECT_EQ(picture.pixelColor(corner), magenta) << corner.x() << "," << corner.y();
    }
    // Inside, right up to the straight edges (the border is drawn over them), the fills show.
    EXPECT_EQ(picture.pixelColor(60, 15), green);
    EXPECT_EQ(picture.pixelColor(1, 15), green);
    EXPECT_EQ(picture.pixelColor(60, 95), green);
    // The corner arc is centred on (14, 14). Pixel (6, 6) is about 10.6 from it, within the radius
    // of 14, while (1, 1) is about 17.7 away and so shows the backdrop.
    EXPECT_EQ(picture.pixelColor(6, 6), green) << "inside the arc";
    EXPECT_EQ(picture.pixelColor(1, 31), blue) << "a middle row keeps its square ends";
    EXPECT_EQ(picture.pixelColor(118, 49), blue);
    EXPECT_EQ(picture.pixelColor(145, 1), green) << "no card, no rounding";
    EXPECT_EQ(picture.pixelColor(130, 0), green);

    // Pushed down by 10, the middle row still has square ends, now at its new place.
    backdrop->property("spacer").value<QQuickItem *>()->setHeight(10);
    // The column is now 120 high and the picture grows with it: blue fills rows 40 to 59, the last
    // green row 90 to 119, and the bottom corner moves to (0, 119).
    picture = qml.render(backdrop, QSize(160, 120));
    EXPECT_EQ(picture.pixelColor(1, 41), blue);
    EXPECT_EQ(picture.pixelColor(118, 59), blue);
    EXPECT_EQ(picture.pixelColor(0, 119), magenta);
    EXPECT_EQ(picture.pixelColor(60, 105), green);
}

TEST_P(KitQmlTest, CardBorderLetsClicksThroughToTheContent) {
    QObject *card = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        CardBackground {
            id: card
            radius: 12
            property int clicks: 0
            MouseArea { width: 100; height: 40; onClicked: card.clicks += 1 }
        }
    )");
    ASSERT_NE(card, nullptr);
    // Rendering puts the card into a window, which the clicks below are sent to; the picture
    // itself is not needed.
    qml.render(card, QSize(100, 40));
    auto *item = qobject_cast<QQuickItem *>(card);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->window(), nullptr);
    // On the 1-pt border line at the top edge and in the middle.
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, QPoint(50, 0));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(card->property("clicks").toInt(), 2);
}

// Bool() yields false and then true, so every test appears once with the suffix Light and once
// with Dark.
INSTANTIATE_TEST_SUITE_P(Appearances, KitQmlTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });
