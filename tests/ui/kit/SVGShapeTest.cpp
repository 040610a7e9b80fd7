// Shapes drawn from path data: the scaling rule, the QPainter drawing function, the QML item and the glyph
// views, and the application's inventory of path data.
#include "ui/kit/SVGShape.h"
#include "QmlTestEngine.h"
#include "ui/kit/GlyphPaths.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include <string>
#include <utility>
#include <vector>

namespace {

using tarnwick::GlyphPaths;
using tarnwick::SVGPath;
using tarnwick::SVGShape;
using tarnwick::test::QmlTestEngine;

// A new QImage holds uninitialised pixels, so it is filled before use. A pixel no drawing reaches
// then reads as (0, 0, 0, 0), which is what the tests for clear pixels compare with.
QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Compares all four channels exactly, with no tolerance. Sample points must therefore lie wholly
// inside a shape or wholly outside it, because a partly covered pixel on an antialiased edge
// matches neither the shape's colour nor transparent.
bool isColour(const QImage &image, int x, int y, const QColor &colour) {
    const QColor pixel = image.pixelColor(x, y);
    return pixel.red() == colour.red() && pixel.green() == colour.green() && pixel.blue() == colour.blue() &&
           pixel.alpha() == colour.alpha();
}

// ---- scaling into a rectangle -------------------------------------------------------------------------------

TEST(ShapePath, ScalesByTheShorterSideAndAnchorsAtTheTopLeft) {
    const QString data = QStringLiteral("M0 0L24 24");
    // A 24 × 12 rectangle and a 24-unit box: scale 0.5, from the rectangle's corner, not centred.
    const QPainterPath wide = SVGShape::path(data, 24, QRectF(0, 0, 24, 12));
    // Fatal on purpose: the lines below index elements 0 and 1, which is only valid when the path
    // holds exactly the move and the line.
    ASSERT_EQ(wide.elementCount(), 2);
    EXPECT_EQ(QPointF(wide.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(wide.elementAt(1)), QPointF(12, 12));

    // The shorter side is now the width: 48 / 24 gives scale 2, so (24, 24) becomes (48, 48) and,
    // moved by the corner (10, 20), ends at (58, 68). The spare height below stays unused.
    const QPainterPath moved = SVGShape::path(data, 24, QRectF(10, 20, 48, 96));
    EXPECT_EQ(QPointF(moved.elementAt(0)), QPointF(10, 20));
    EXPECT_EQ(QPointF(moved.elementAt(1)), QPointF(58, 68));
}

// Zero, negative, NaN and infinite boxes all give no usable scale. The fallback leaves out the
// rectangle's offset as well as the scaling: the line's end stays at (3, 4) although the rectangle
// starts at (5, 5).
TEST(ShapePath, WithoutAUsableViewBoxTheUnscaledPathIsUsed) {
    const QString data = QStringLiteral("M1 2L3 4");
    for (const qreal viewBox : {0.0, -24.0, qQNaN(), qInf()}) {
        const QPainterPath path = SVGShape::path(data, viewBox, QRectF(5, 5, 48, 48));
        ASSERT_EQ(path.elementCount(), 2) << viewBox;
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(3, 4)) << viewBox;
    }
}

// ---- drawing into a QPainter ------------------------------------------------------------------------------------

TEST(ShapeDrawing, FillsTheClawMarkScaledToTheImage) {
    QImage image = transparentImage(30, 30);
    QPainter painter(&image);
    // With neither a colour function nor a line width passed, the shape is filled, and in black.
    // The last argument is the side of the design box, 40 for this mark.
    EXPECT_TRUE(SVGShape::draw(&painter, QString::fromLatin1(GlyphPaths::clawOutline), QRectF(0, 0, 30, 30), 40));
    // Drawing is ended before the pixels are read, so the checks see the finished image.
    painter.end();
    // Design (20, 30) is inside the base of the mark; at 30/40 it lands at (15, 22.5).
    EXPECT_TRUE(isColour(image, 15, 22, Qt::black));
    // The corners of the box are outside it.
    EXPECT_TRUE(isColour(image, 1, 1, Qt::transparent));
    EXPECT_TRUE(isColour(image, 28, 28, Qt::transparent));
}

TEST(ShapeDrawing, StrokesInDesignUnitsWithTheColourAskedForAtDrawTime) {
    QImage image = transparentImage(48, 48);
    QPainter painter(&image);
    // Counts the calls to the colour function. It must still be 0 once the lambda exists and
    // exactly 1 after the draw, so a colour that changes between draws is picked up, and is looked
    // up once for each.
    int asked = 0;
    const auto danger = [&asked] {
        ++asked;
        return QColor(200, 0, 0);
    };
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(
        SVGShape::draw(&painter, QString::fromLatin1(GlyphPaths::warning), QRectF(0, 0, 48, 48), 24, danger, 2.0));
    painter.end();
    EXPECT_EQ(asked, 1);
    // The triangle's base runs along y = 19.5 (design) = 39 here; a width of 2 design units covers 37 to 41.
    EXPECT_TRUE(isColour(image, 24, 39, QColor(200, 0, 0)));
    EXPECT_TRUE(isColour(image, 24, 38, QColor(200, 0, 0)));
    // Stroked, not filled: inside the triangle beside the exclamation mark stays clear.
    EXPECT_TRUE(isColour(image, 18, 34, Qt::transparent));
}

// Unlike path(), which anchors at the rectangle's corner, draw() takes only the size from the
// rectangle. Scale 20 / 10 = 2 makes the square cover the whole image from (0, 0); had the origin
// (100, 100) counted, everything would fall outside the 20 × 20 image.
TEST(ShapeDrawing, IgnoresTheRectanglesOrigin) {
    QImage image = transparentImage(20, 20);
    QPainter painter(&image);
    EXPECT_TRUE(SVGShape::draw(&painter, QStringLiteral("M0 0H10V10H0Z"), QRectF(100, 100, 20, 20), 10));
    painter.end();
    EXPECT_TRUE(isColour(image, 5, 5, Qt::black));
    EXPECT_TRUE(isColour(image, 15, 15, Qt::black));
}

TEST(ShapeDrawing, LeavesThePaintersStateAsItWas) {
    QImage image = transparentImage(20, 20);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 3));
    const QTransform before = painter.transform();
    // The empty braces stand in for the colour function so that a line width can follow. Scaling
    // by 2 and stroking at 1.5 need a transform and a pen of their own, so the checks below would
    // show either one leaking into the caller's painter.
    EXPECT_TRUE(SVGShape::draw(&painter, QStringLiteral("M0 0H10V10H0Z"), QRectF(0, 0, 20, 20), 10, {}, 1.5));
    EXPECT_EQ(painter.transform(), before);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.pen().widthF(), 3);
}

TEST(ShapeDrawing, WithoutAPainterOrWithNonsenseArgumentsNothingIsDrawn) {
    // The same valid segments go into each call below, so a refusal can only come from the
    // painter, the rectangle, the box or the width. The path is copied out of what the cache
    // returns.
    const auto segments = *SVGPath::cached(QStringLiteral("M0 0H10V10H0Z"));
    EXPECT_FALSE(SVGShape::draw(nullptr, segments, QRectF(0, 0, 20, 20), 10));

    QImage image = transparentImage(20, 20);
    // A painter that was never begun is not null but has no device to draw on, so it has to be
    // refused separately from the null pointer.
    QPainter idle; // never begun
    EXPECT_FALSE(SVGShape::draw(&idle, segments, QRectF(0, 0, 20, 20), 10));

    QPainter painter(&image);
    EXPECT_FALSE(SVGShape::draw(&painter, segments, QRectF(0, 0, 20, 20), 0));
    EXPECT_FALSE(SVGShape::draw(&painter, segments, QRectF(0, 0, 20, 20), qQNaN()));
    // The shorter side is still a finite 20 here and would give a usable scale, yet one infinite
    // side is enough for a refusal.
    EXPECT_FALSE(SVGShape::draw(&painter, segments, QRectF(0, 0, qInf(), 20), 10));
    // A width of 0 is refused, not read as a request to fill; filling is what leaving the argument
    // out means.
    EXPECT_FALSE(SVGShape::draw(&painter, segments, QRectF(0, 0, 20, 20), 10, {}, 0.0));
    EXPECT_FALSE(SVGShape::draw(&painter, segments, QRectF(0, 0, 20, 20), 10, {}, qQNaN()));
    painter.end();
    // One pixel answers for all five calls on this painter: at scale 2 the square would cover (5,
    // 5), so any call that had drawn would have left it opaque.
    EXPECT_TRUE(isColour(image, 5, 5, Qt::transparent));
}

// ---- the QML item -----------------------------------------------------------------------------------------------

TEST(ShapeItem, FillsItsPathScaledIntoTheItem) {
    QmlTestEngine qml;
    QObject *shape = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        SVGShape { pathData: "M0 0H20V20H0Z"; viewBox: 20; color: "#ff0000" }
    )");
    ASSERT_NE(shape, nullptr);
    // 40 × 30: scale min(40, 30) / 20 = 1.5, so the square covers 0 to 30 on both axes.
    const QImage picture = qml.render(shape, QSize(40, 30));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(15, 15), QColor("#ff0000"));
    EXPECT_EQ(picture.pixelColor(28, 28), QColor("#ff0000"));
    // Column 35 lies past the scaled square's edge at 30, so the shape keeps its proportions and
    // is not stretched to the item's width of 40. Only the absence of red is checked, which leaves
    // the background's colour open.
    EXPECT_NE(picture.pixelColor(35, 15), QColor("#ff0000"));
}

TEST(ShapeItem, StrokesWithItsLineWidthAndRedrawsWhenItChanges) {
    QmlTestEngine qml;
    QObject *shape = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        SVGShape { pathData: "M2 10H18"; viewBox: 20; color: "#0000ff"; lineWidth: 4 }
    )");
    ASSERT_NE(shape, nullptr);
    QImage picture = qml.render(shape, QSize(20, 20));
    // At scale 1 a width of 4 around y = 10 covers rows 8 to 11, so rows 10 and 11 are fully blue
    // while row 16 is clear.
    EXPECT_EQ(picture.pixelColor(10, 10), QColor("#0000ff"));
    EXPECT_EQ(picture.pixelColor(10, 11), QColor("#0000ff"));
    EXPECT_NE(picture.pixelColor(10, 16), QColor("#0000ff"));

    // The same item is changed after its first rendering. The new line covers rows 14 to 17, so
    // row 16 must turn green and row 10 must lose its blue; an item that kept its first drawing
    // would fail both.
    shape->setProperty("pathData", QStringLiteral("M2 16H18"));
    shape->setProperty("color", QColor("#00ff00"));
    picture = qml.render(shape, QSize(20, 20));
    EXPECT_EQ(picture.pixelColor(10, 16), QColor("#00ff00"));
    EXPECT_NE(picture.pixelColor(10, 10), QColor("#0000ff"));
}

TEST(ShapeItem, MalformedDataDrawsWhatWasBuiltWithoutWarnings) {
    QmlTestEngine qml;
    QObject *shape = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        SVGShape { pathData: "M0 0H10V10H0ZX 1e999 5 5"; viewBox: 10; color: "#ff0000" }
    )");
    ASSERT_NE(shape, nullptr);
    const QImage picture = qml.render(shape, QSize(10, 10));
    // X is not a path command, so nothing after it can be used. The square before it was already
    // closed by Z and is kept, and at scale 1 it covers the whole item.
    EXPECT_EQ(picture.pixelColor(5, 5), QColor("#ff0000"));
}

// ---- glyph views ------------------------------------------------------------------------------------------------

TEST(GlyphViews, LineGlyphStrokesInProportionToItsSizeAndIsHiddenFromAccessibility) {
    QmlTestEngine qml;
    QObject *glyph = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        LineGlyph {
            id: glyph
            pathData: Glyphs.plus; size: 12; lineWidth: 2; color: "#ff0000"
            readonly property bool hidden: glyph.Accessible.ignored
        }
    )");
    ASSERT_NE(glyph, nullptr);
    // The line width is given for the 24-unit box and scales with the glyph: 2 × 12 / 24 = 1 here,
    // and 2 × 48 / 24 = 4 once the size is 48.
    EXPECT_DOUBLE_EQ(glyph->property("strokeWidth").toDouble(), 1.0);
    // Accessible is an attached QML property, which property() can't read by name, so the QML text
    // copies its ignored flag into an ordinary property that can be read from here.
    EXPECT_TRUE(glyph->property("hidden").toBool());
    EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(glyph)->implicitWidth(), 12);

    glyph->setProperty("size", 48);
    EXPECT_DOUBLE_EQ(glyph->property("strokeWidth").toDouble(), 4.0);
    // Framed size × size and centred in a bigger item: the plus's centre (12, 12) lands at the middle.
    const QImage picture = qml.render(glyph, QSize(64, 64));
    EXPECT_EQ(picture.pixelColor(32, 32), QColor("#ff0000"));
    EXPECT_EQ(picture.pixelColor(32, 8 + 2 * 6), QColor("#ff0000")); // on the vertical bar
    // With 8 pixels of margin and scale 2, this pixel is design (2, 2), inside the glyph's frame
    // but away from the plus.
    EXPECT_NE(picture.pixelColor(12, 12), QColor("#ff0000"));
}

TEST(GlyphViews, ClawMarkFillsTheBrandMark) {
    QmlTestEngine qml;
    QObject *mark = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        ClawMark { id: mark; size: 40; color: "#336699"; readonly property bool hidden: mark.Accessible.ignored }
    )");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->property("hidden").toBool());
    const QImage picture = qml.render(mark, QSize(40, 40));
    // At size 40 one design unit is one pixel, so this is the design point (20, 30) inside the
    // mark's base, the same one the QPainter test samples.
    EXPECT_EQ(picture.pixelColor(20, 30), QColor("#336699"));
    EXPECT_NE(picture.pixelColor(2, 2), QColor("#336699"));
}

TEST(GlyphViews, AccentGlyphLayersTheOutlineAndBothAccents) {
    QmlTestEngine qml;
    QObject *glyph = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        AccentGlyph {
            id: glyph
            shape: Glyphs.info; size: 48; outline: "#ff0000"; accent: "#0000ff"
            readonly property bool hidden: glyph.Accessible.ignored
        }
    )");
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->property("hidden").toBool());
    // The stroke is 1.6 design units wide at either size: 1.6 × 48 / 24 = 3.2, and 1.6 at size 24.
    EXPECT_DOUBLE_EQ(glyph->property("strokeWidth").toDouble(), 3.2);
    glyph->setProperty("size", 24);
    EXPECT_DOUBLE_EQ(glyph->property("strokeWidth").toDouble(), 1.6);
    // Back to 48 before rendering, since the sample points below assume two pixels to a design
    // unit: the dot at (24, 16) is design (12, 8), and the bar at (24, 28) is design (12, 14).
    glyph->setProperty("size", 48);

    const QImage picture = qml.render(glyph, QSize(48, 48));
    EXPECT_EQ(picture.pixelColor(41, 24), QColor("#ff0000")) << "the circle's right edge at x 20.5";
    EXPECT_EQ(picture.pixelColor(24, 16), QColor("#0000ff")) << "the dot, filled";
    EXPECT_EQ(picture.pixelColor(24, 28), QColor("#0000ff")) << "the bar, stroked";
    // Both colours have to be ruled out at this point: a pixel that is not red could still be
    // covered by the accent.
    EXPECT_NE(picture.pixelColor(14, 24), QColor("#ff0000")) << "inside the circle is clear";
    EXPECT_NE(picture.pixelColor(14, 24), QColor("#0000ff"));
}

TEST(GlyphViews, AccentGlyphWithAnOutlineOnlyDrawsNoAccent) {
    QmlTestEngine qml;
    QObject *glyph = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        AccentGlyph { shape: ({ outline: "M4 12h16" }); size: 48; outline: "#ff0000"; accent: "#0000ff" }
    )");
    ASSERT_NE(glyph, nullptr);
    const QImage picture = qml.render(glyph, QSize(48, 48));
    EXPECT_EQ(picture.pixelColor(24, 24), QColor("#ff0000"));
    // Every pixel is searched, so an accent drawn anywhere is found, even as a faint edge.
    // Half-covered blue over white gives about (128, 128, 255), with blue above green, while
    // half-covered red gives (255, 128, 128), with the two equal.
    bool anyAccent = false;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            anyAccent = anyAccent || pixel.blue() > pixel.green(); // white and blended red keep them equal
        }
    }
    EXPECT_FALSE(anyAccent);
}

// ---- the inventory ----------------------------------------------------------------------------------------------

struct InventoryEntry {
    // Only labels failure messages and need not be unique: an accent glyph's outline, fill and
    // line all carry the same name.
    const char *name;
    const char *data;
    // Side of the square design box, in the path's own units; the parsed path must stay between 0
    // and this on both axes.
    double box;
};

// Flattens both kinds of glyph into one list of single paths: 16 plain glyphs, then 10 accent
// glyphs with an outline each and 11 accent parts between them, 37 in all. A glyph added to
// GlyphPaths is not checked until it is listed here, and the expected count changes with it.
std::vector<InventoryEntry> inventory() {
    std::vector<InventoryEntry> entries = {
        {"refresh", GlyphPaths::refresh, 24},
        {"externalLink", GlyphPaths::externalLink, 24},
        {"checkMark", GlyphPaths::checkMark, 24},
        {"copy", GlyphPaths::copy, 24},
        {"plus", GlyphPaths::plus, 24},
        {"warning", GlyphPaths::warning, 24},
        {"chevron", GlyphPaths::chevron, 24},
        {"bell", GlyphPaths::bell, 24},
        {"people", GlyphPaths::people, 24},
        {"moreDots", GlyphPaths::moreDots, 24},
        {"chatBubbles", GlyphPaths::chatBubbles, 24},
        {"cleanUp", GlyphPaths::cleanUp, 16},
        {"moon", GlyphPaths::moon, 16},
        {"agents", GlyphPaths::agents, 16},
        {"barChart", GlyphPaths::barChart, 16},
        {"clawOutline", GlyphPaths::clawOutline, 40},
    };
    const std::pair<const char *, tarnwick::AccentGlyph::Geometry> accents[] = {
        {"sliders", GlyphPaths::sliders},       {"bellBadge", GlyphPaths::bellBadge}, {"speaker", GlyphPaths::speaker},
        {"terminal", GlyphPaths::terminal},     {"monitor", GlyphPaths::monitor},     {"person", GlyphPaths::person},
        {"heartPulse", GlyphPaths::heartPulse}, {"document", GlyphPaths::document},   {"info", GlyphPaths::info},
        {"cloud", GlyphPaths::cloud},
    };
    for (const auto &[name, geometry] : accents) {
        entries.push_back({name, geometry.outline, 24});
        // A null part means the glyph has no such accent. It has to be skipped, because the test
        // builds a string_view from each entry and that is undefined for a null pointer. The
        // outline is added without a check, so each geometry must have one.
        if (geometry.accentFill != nullptr) {
            entries.push_back({name, geometry.accentFill, 24});
        }
        if (geometry.accentLine != nullptr) {
            entries.push_back({name, geometry.accentLine, 24});
        }
    }
    return entries;
}

TEST(GlyphInventory, EveryPathParsesToItsEndInsideItsDesignBox) {
    const auto entries = inventory();
    // The 36 strings of the design, plus the speech bubbles drawn in place of a system symbol.
    EXPECT_EQ(entries.size(), 37u);
    for (const auto &entry : entries) {
        const auto result = SVGPath::parse(std::string_view(entry.data));
        // Having segments is not enough, since malformed data still yields whatever came before
        // the error; this flag tells that the whole string was read.
        EXPECT_TRUE(result.complete) << entry.name << ": " << entry.data;
        EXPECT_FALSE(result.segments.empty()) << entry.name;
        // These are the bounds of the bare geometry: the stroke's width is not counted, so a line
        // on the box's edge passes even though its stroke reaches beyond.
        const QRectF bounds = SVGPath::painterPath(result.segments).boundingRect();
        // Compared side by side: a straight stroke has an empty bounding rectangle, which QRectF never "contains".
        EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= entry.box &&
                    bounds.bottom() <= entry.box)
            << entry.name << " reaches " << bounds.left() << "," << bounds.top() << " " << bounds.right() << ","
            << bounds.bottom();
    }
}

TEST(GlyphInventory, TheClawOutlineIsOneClosedRunOfCubicsEndingInALine) {
    const auto segments = SVGPath::parse(std::string_view(GlyphPaths::clawOutline)).segments;
    // Must stop the test when it fails: the checks below index from the end with unsigned
    // arithmetic, and size() - 2 would wrap round on a shorter list. Four is the least that holds
    // a move, a cubic, a line and a close.
    ASSERT_GE(segments.size(), 4u);
    using SegmentKind = SVGPath::Segment::Kind;
    EXPECT_EQ(segments.front().kind, SegmentKind::move);
    EXPECT_EQ(segments.back().kind, SegmentKind::close);
    EXPECT_EQ(segments[segments.size() - 2].kind, SegmentKind::line);
    // The last line already returns to the starting point, so the close adds no visible edge of
    // its own.
    EXPECT_EQ(segments[segments.size() - 2].to, segments.front().to);
    // Covers what lies between the opening move and the final line. With six segments, 1 to 3 must
    // be cubics, while 4 is the line and 5 the close. Writing i + 2 on the left avoids an unsigned
    // subtraction.
    for (std::size_t i = 1; i + 2 < segments.size(); ++i) {
        EXPECT_EQ(segments[i].kind, SegmentKind::cubic) << i;
    }
}

// The launcher rows' glyphs are the design's strings to the character: the crew's two people, the crescent moon
// and the drive, each in a 16-unit box.
TEST(GlyphInventory, TheLauncherRowGlyphsAreTheDesignsPaths) {
    const std::pair<const char *, const char *> pinned[] = {
        {GlyphPaths::agents, "M8.5 5.5a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0M1.8 13.5c0-2.4 1.9-4.2 4.2-4.2s4.2 1.8 4.2 "
                             "4.2M10.8 3.3a2.3 2.3 0 0 1 0 4.4M12 9.6c1.4.6 2.2 2 2.2 3.9"},
        {GlyphPaths::moon, "M13 9.6A5.5 5.5 0 1 1 6.4 3a4.4 4.4 0 0 0 6.6 6.6Z"},
        {GlyphPaths::cleanUp, "M4 4h8a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2ZM5 9.5h3"},
    };
    for (const auto &[path, expected] : pinned) {
        // Converted to strings so that the characters are compared; comparing the two pointers
        // would only compare addresses.
        EXPECT_EQ(std::string(path), std::string(expected));
    }
    // The lengths are a second pin: an edit made alike to the path and to its copy above still
    // fails here if it changes the number of characters.
    EXPECT_EQ(std::string(GlyphPaths::agents).size(), 147u);
    EXPECT_EQ(std::string(GlyphPaths::cleanUp).size(), 77u);
}

TEST(GlyphInventory, TheCatalogOffersEveryGlyphToQml) {
    QmlTestEngine qml;
    QObject *probe = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        Item {
            readonly property string check: Glyphs.checkMark
            readonly property string claw: Glyphs.clawOutline
            readonly property string sliderFill: Glyphs.sliders.accentFill
            readonly property bool sliderHasNoLine: Glyphs.sliders.accentLine === undefined
            readonly property string infoLine: Glyphs.info.accentLine
        }
    )");
    ASSERT_NE(probe, nullptr);
    // Compared with the literal text, so this also pins the path itself; the claw and slider
    // checks compare with the C++ constants and only show that QML hands on the same string.
    EXPECT_EQ(probe->property("check").toString(), QStringLiteral("M5 12.5l4.5 4.5L19 7.5"));
    EXPECT_EQ(probe->property("claw").toString(), QString::fromLatin1(GlyphPaths::clawOutline));
    EXPECT_EQ(probe->property("sliderFill").toString(), QString::fromLatin1(GlyphPaths::sliders.accentFill));
    // A part that is null in C++ reaches QML as undefined, not as an empty string, the same as a
    // part left out of a shape written in QML.
    EXPECT_TRUE(probe->property("sliderHasNoLine").toBool());
    EXPECT_EQ(probe->property("infoLine").toString(), QStringLiteral("M12 11v5.5"));
}

} // namespace
