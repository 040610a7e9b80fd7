/*
 * Checks the kit's sizing and naming rules by running tables of inputs through LanternMetrics'
 * static functions and comparing the results with values written out by hand. Besides ordinary
 * sizes, the tables hold zero, negative and NaN inputs, for which a plain number must come back.
 * The tests share nothing but the NaN constant, so their order does not matter.
 */
#include "ui/kit/LanternMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarnwick::LanternMetrics;

namespace {
// A NaN result would fail both EXPECT_NEAR and EXPECT_DOUBLE_EQ, so the rows with this input
// demand a real 0.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(LanternMetrics, DotsRowIsFourPointSixDotsWide) {
    struct Case {
        double size;
        double spacing;
        double width;
    };
    // Three dots and two gaps of 0.8 dot each: size 5 has gaps of 4 and a row of 3 * 5 + 2 * 4 =
    // 23.
    const Case cases[] = {{5, 4, 23}, {8, 6.4, 36.8}, {10, 8, 46}, {0, 0, 0}, {-3, 0, 0}, {notANumber, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_NEAR(LanternMetrics::dotSpacing(c.size), c.spacing, 1e-12);
        EXPECT_NEAR(LanternMetrics::dotsWidth(c.size), c.width, 1e-12);
    }
}

TEST(LanternMetrics, SkeletonCornersAreHalfTheHeightUpToFive) {
    struct Case {
        double height;
        double radius;
    };
    // Height 9 gives 4.5, while 14 would give 7 and is held at 5.
    const Case cases[] = {{6, 3}, {9, 4.5}, {10, 5}, {14, 5}, {40, 5}, {0, 0}, {-2, 0}, {notANumber, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(LanternMetrics::skeletonRadius(c.height), c.radius);
    }
}

TEST(LanternMetrics, PageLoaderDotsAreThreeLarger) {
    EXPECT_DOUBLE_EQ(LanternMetrics::pageDotSize(5), 8);
    EXPECT_DOUBLE_EQ(LanternMetrics::pageDotSize(6), 9);
    // A negative size counts as 0 before the 3 is added; -1 + 3 would be 2.
    EXPECT_DOUBLE_EQ(LanternMetrics::pageDotSize(-1), 3);
}

TEST(LanternMetrics, LoaderReadsLoadingAndItsLabelEvenWhenEmpty) {
    struct Case {
        QVariant label;
        bool present;
        QString name;
    };
    // An invalid or nullptr variant means no label, but a null or empty string still counts as one
    // and leaves the separator at the end of the name.
    const Case cases[] = {
        {QVariant(), false, QStringLiteral("Loading")},
        {QVariant::fromValue(nullptr), false, QStringLiteral("Loading")},
        {QVariant(QString()), true, QStringLiteral("Loading. ")},
        {QVariant(QStringLiteral("")), true, QStringLiteral("Loading. ")},
        {QVariant(QStringLiteral("Reading costs")), true, QStringLiteral("Loading. Reading costs")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(LanternMetrics::hasLabel(c.label), c.present);
        EXPECT_EQ(LanternMetrics::loaderAccessibleName(c.label), c.name);
    }
}

TEST(LanternMetrics, ButtonFillFollowsKindAndHover) {
    const QColor fill(0x1a, 0x16, 0x14);
    const QColor hover(0xff, 0xff, 0xff);
    struct Case {
        bool primary;
        bool hovering;
        QColor expected;
    };
    QColor faded = fill;
    faded.setAlphaF(0.85f);
    const Case cases[] = {
        {true, false, fill},
        {true, true, faded},
        {false, false, QColor(Qt::transparent)},
        {false, true, hover},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "primary " << c.primary << " hovering " << c.hovering);
        const QColor result = LanternMetrics::buttonFill(c.primary, c.hovering, fill, hover);
        // rgb() leaves the alpha out, so alpha is compared apart, with room for QColor's rounding
        // of 0.85.
        EXPECT_EQ(result.rgb(), c.expected.rgb());
        EXPECT_NEAR(result.alphaF(), c.expected.alphaF(), 1e-3);
    }
}

TEST(LanternMetrics, ShadowRingsAddUpToTheShadowsOpacity) {
    for (const int layers : {1, 3, 9}) {
        const double each = LanternMetrics::shadowLayerOpacity(0.06, layers);
        // Stacked layers multiply what they let through, so each of 3 layers needs 1 - 0.94^(1/3),
        // about 0.0204, and not 0.06 / 3.
        EXPECT_NEAR(1.0 - std::pow(1.0 - each, layers), 0.06, 1e-12) << layers;
    }
    EXPECT_DOUBLE_EQ(LanternMetrics::shadowLayerOpacity(0.06, 0), 0.0);
    EXPECT_DOUBLE_EQ(LanternMetrics::shadowLayerOpacity(0.0, 9), 0.0);
    EXPECT_DOUBLE_EQ(LanternMetrics::shadowLayerOpacity(notANumber, 9), 0.0);
    // An opacity above 1 is held at 1.
    EXPECT_DOUBLE_EQ(LanternMetrics::shadowLayerOpacity(2.0, 1), 1.0);
}
