// The meeting of the designs' unflipped layout with Qt Quick's item coordinates, and the design interface.
#include "saver/SaverGeometry.h"
#include "saver/Ink.h"
#include "saver/SaverPalette.h"
#include "saver/SaverStyleView.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>

#include <vector>

using namespace tarnwick;

namespace {

// The reference frame is 1500 by 900, and the smaller ratio keeps the whole design inside the
// item: 750 by 900 gives 0.5 and 1.0, so 0.5 is used. A zero width gives a scale of 0.
TEST(SaverGeometry, TheDesignScaleIsTheSmallerRatio) {
    EXPECT_DOUBLE_EQ(SaverGeometry::designScale({1500, 900}), 1.0);
    EXPECT_DOUBLE_EQ(SaverGeometry::designScale({3000, 900}), 1.0);
    EXPECT_DOUBLE_EQ(SaverGeometry::designScale({750, 900}), 0.5);
    EXPECT_DOUBLE_EQ(SaverGeometry::designScale({1500, 450}), 0.5);
    EXPECT_DOUBLE_EQ(SaverGeometry::designScale({0, 900}), 0.0);
}

TEST(SaverGeometry, FlipsPointsRectanglesAndTextTops) {
    const qreal height = 900;
    // A point's y becomes the height minus y with no clamping, so a point above the item, at y =
    // 1000 in a height of 900, lands at -100.
    const std::vector<std::pair<QPointF, QPointF>> points = {
        {{0, 0}, {0, 900}}, {{10, 900}, {10, 0}}, {{40, 100}, {40, 800}}, {{-5, 1000}, {-5, -100}}};
    for (const auto &[unflipped, item] : points) {
        EXPECT_EQ(SaverGeometry::point(unflipped, height), item);
    }
    // A bar standing on y = 100, 50 high: its top edge is at 150 from the bottom, 750 from the top.
    EXPECT_EQ(SaverGeometry::rect(QRectF(20, 100, 30, 50), height), QRectF(20, 750, 30, 50));
    EXPECT_EQ(SaverGeometry::rect(QRectF(0, 0, 1500, 900), height), QRectF(0, 0, 1500, 900));

    const QFont font(QStringLiteral("JetBrains Mono"), 24);
    const QFontMetricsF metrics(font);
    // Text is placed by its top edge while a painter wants the baseline: a top of 800 in a height
    // of 900 is row 100, and the font's ascent is added to reach the baseline.
    const QPointF baseline = SaverGeometry::textBaseline(40, 800, height, metrics);
    EXPECT_DOUBLE_EQ(baseline.x(), 40);
    EXPECT_DOUBLE_EQ(baseline.y(), 100 + metrics.ascent());
}

TEST(SaverGeometry, ATextPlacedByItsTopEdgeIsDrawnBelowIt) {
    // Drawn at its baseline, a heading whose top is at 60 (unflipped, in a 100-high image) starts at row 40.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    const InkText heading = Ink::label(QStringLiteral("HI"), 4.0, Qt::white);
    {
        // The painter must use the same font the metrics are taken from, or the ascent would not
        // match the glyphs. The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setFont(heading.font);
        painter.setPen(heading.color);
        painter.drawText(SaverGeometry::textBaseline(10, 60, image.height(), QFontMetricsF(heading.font)),
                         heading.text);
    }
    // Stays -1 when no row has a bright pixel, which then fails the lower bound, so a blank image
    // cannot pass.
    int firstInkRow = -1;
    for (int y = 0; y < image.height() && firstInkRow < 0; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(image.pixel(x, y)) > 128) {
                firstInkRow = y;
                break;
            }
        }
    }
    ASSERT_GE(firstInkRow, 40) << "nothing drawn above the top edge";
    // Capitals rise from the baseline, so their first row must lie between the top edge and one
    // ascent below it.
    EXPECT_LE(firstInkRow, 40 + QFontMetricsF(heading.font).ascent()) << "and the text starts under it";
}

// The smallest drawn design: it counts what the stage hands it.
class CountingDesign : public QQuickPaintedItem, public SaverStyleView {
public:
    void paint(QPainter *painter) override { painter->fillRect(boundingRect(), SaverPalette::background); }
    void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double, bool live) override {
        lastHadSnapshot = snapshot.has_value();
        lastLive = live;
        ++updates;
    }
    void liveEvent(qint64 tokens, const QString &, const QString &) override { eventTokens += tokens; }
    QQuickItem *item() override { return this; }

    int updates = 0;
    bool lastHadSnapshot = false;
    bool lastLive = false;
    qint64 eventTokens = 0;
};

TEST(SaverStyleView, ADrawnDesignIsAnItemAndKeepsTheStillTick) {
    CountingDesign design;
    SaverStyleView &view = design;
    view.updateSnapshot(ScreensaverSnapshot{}, 12, true);
    view.updateSnapshot(std::nullopt, 0, false);
    view.liveEvent(40, QStringLiteral("claude"), QStringLiteral("answer"));
    view.liveEvent(2, QStringLiteral("codex"), QStringLiteral("edit"));
    // CountingDesign does not override tick, so this call runs the inherited one and must leave
    // the counts as they are: two updates, and 40 + 2 = 42 tokens.
    view.tick();
    EXPECT_EQ(design.updates, 2);
    EXPECT_FALSE(design.lastHadSnapshot);
    EXPECT_FALSE(design.lastLive);
    EXPECT_EQ(design.eventTokens, 42);
    EXPECT_EQ(view.item(), static_cast<QQuickItem *>(&design));
}

} // namespace
