/*
 * Pins the arithmetic of laying chips out in rows and of sizing crew pills. A flow case gives a
 * list of sizes, a gap of 6 and an optional width, and compares the rows, the total size or the
 * placements with numbers worked out by hand; a row lists its chip indexes, top, width and height.
 */
#include "crew/views/ChipFlow.h"
#include "crew/views/CrewPills.h"

#include <gtest/gtest.h>

using tarnwick::ChipFlow;
using tarnwick::CrewPills;
using Row = ChipFlow::Row;

TEST(ChipFlowTest, WithNoChildrenIsEmpty) {
    EXPECT_EQ(ChipFlow::size({}, 6, std::nullopt), QSizeF(0, 0));
    // An offered width is kept even with nothing to lay out.
    EXPECT_EQ(ChipFlow::size({}, 6, 120), QSizeF(120, 0));
    EXPECT_TRUE(ChipFlow::placements({}, 6, QRectF(0, 0, 100, 0)).isEmpty());
}

TEST(ChipFlowTest, AWidthExactlyFilledStillFits) {
    const QList<QSizeF> chips{{50, 24}, {50, 24}, {50, 24}};
    // 50 + 6 + 50 is exactly 106, so two chips share a row; a third would need 162 and starts the
    // next at 24 + 6 = 30.
    EXPECT_EQ(ChipFlow::rows(chips, 6, 106), (QList<Row>{{{0, 1}, 0, 106, 24}, {{2}, 30, 50, 24}}));
    EXPECT_EQ(ChipFlow::size(chips, 6, 106), QSizeF(106, 54));
    EXPECT_EQ(ChipFlow::placements(chips, 6, QRectF(10, 20, 106, 54)),
              (QList<QRectF>{{10, 20, 50, 24}, {66, 20, 50, 24}, {10, 50, 50, 24}}));
}

TEST(ChipFlowTest, AnOverWideChipStaysOnItsRowAndTheNextWraps) {
    const QList<QSizeF> chips{{200, 24}, {40, 24}};
    EXPECT_EQ(ChipFlow::rows(chips, 6, 100), (QList<Row>{{{0}, 0, 200, 24}, {{1}, 30, 40, 24}}));
    EXPECT_EQ(ChipFlow::placements(chips, 6, QRectF(0, 0, 100, 54)).at(0), QRectF(0, 0, 200, 24));
}

TEST(ChipFlowTest, ChipsOfARowShareItsTopEdge) {
    const QList<QSizeF> chips{{40, 20}, {40, 30}, {40, 20}};
    // The row is as tall as its tallest chip, 30, so the next one starts at 30 + 6 = 36.
    EXPECT_EQ(ChipFlow::rows(chips, 6, 86), (QList<Row>{{{0, 1}, 0, 86, 30}, {{2}, 36, 40, 20}}));
    const QList<QRectF> places = ChipFlow::placements(chips, 6, QRectF(0, 0, 86, 56));
    EXPECT_EQ(places.at(0), QRectF(0, 0, 40, 20));
    EXPECT_EQ(places.at(1), QRectF(46, 0, 40, 30));
    EXPECT_EQ(places.at(2), QRectF(0, 36, 40, 20));
}

TEST(ChipFlowTest, WithoutAProposedWidthEveryChipIsOnOneRow) {
    const QList<QSizeF> chips{{50, 24}, {70, 28}, {500, 20}};
    // 50 + 70 + 500 plus two gaps of 6 makes 632.
    EXPECT_EQ(ChipFlow::rows(chips, 6, std::nullopt), (QList<Row>{{{0, 1, 2}, 0, 632, 28}}));
    EXPECT_EQ(ChipFlow::size(chips, 6, std::nullopt), QSizeF(632, 28));
}

TEST(CrewPillsTest, SizesAndOpacity) {
    EXPECT_EQ(CrewPills::width(80, false, 300), 112); // its title plus 32
    EXPECT_EQ(CrewPills::width(80, true, 300), 300);  // stretches to the width offered
    EXPECT_EQ(CrewPills::height(false), 32);
    EXPECT_EQ(CrewPills::height(true), 28);
    EXPECT_EQ(CrewPills::fontSize(true), 12.5);
    EXPECT_EQ(CrewPills::opacity(true, false), 0.45);
    EXPECT_EQ(CrewPills::opacity(true, true), 1.0);
    EXPECT_EQ(CrewPills::opacity(false, false), 1.0);
    EXPECT_EQ(CrewPills::opacity(false, true), 1.0);
}
