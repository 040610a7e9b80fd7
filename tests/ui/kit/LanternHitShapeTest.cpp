#include "ui/kit/LanternHitShape.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

using tarnwick::LanternHitShape;

TEST(LanternHitShape, CapsuleTakesItsInsideButNotItsCorners) {
    const QSizeF capsule(100, 34);
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {{50, 17}, true},  // the middle
        {{17, 0}, true},   // where the straight top edge starts
        {{0, 17}, true},   // the leftmost point of the round end
        {{100, 17}, true}, // the rightmost point
        {{1, 1}, false},   // the top-left corner of the bounding box
        {{99, 33}, false}, // the bottom-right corner
        {{4, 4}, false},   // just outside the round end
        {{8, 8}, true},    // just inside it
        {{-1, 17}, false}, // outside the box
        {{50, 35}, false}, {{std::numeric_limits<double>::quiet_NaN(), 17}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(LanternHitShape::roundedRectContains(capsule, 17, c.point), c.inside);
    }
}

TEST(LanternHitShape, RadiusIsLimitedToHalfTheShorterSide) {
    // A radius larger than half the height still makes a capsule, not something narrower.
    EXPECT_TRUE(LanternHitShape::roundedRectContains({100, 34}, 500, {50, 1}));
    EXPECT_FALSE(LanternHitShape::roundedRectContains({100, 34}, 500, {1, 1}));
    // Square corners take the whole rectangle; a negative radius counts as none.
    EXPECT_TRUE(LanternHitShape::roundedRectContains({100, 34}, 0, {0, 0}));
    EXPECT_TRUE(LanternHitShape::roundedRectContains({100, 34}, -4, {100, 34}));
    // An empty shape takes nothing.
    EXPECT_FALSE(LanternHitShape::roundedRectContains({0, 34}, 0, {0, 0}));
}

TEST(LanternHitShape, ObjectFollowsItsProperties) {
    LanternHitShape shape;
    QSignalSpy changed(&shape, &LanternHitShape::shapeChanged);
    shape.setWidth(200);
    shape.setHeight(100);
    shape.setRadius(14);
    shape.setRadius(14);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(shape.contains({100, 50}));
    EXPECT_TRUE(shape.contains({14, 0}));
    EXPECT_FALSE(shape.contains({1, 1}));
    EXPECT_FALSE(shape.contains({201, 50}));
}
