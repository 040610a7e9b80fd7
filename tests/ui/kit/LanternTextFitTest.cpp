/*
 * Checks how titles shrink to fit their space. layout() measures a text in a font at a width,
 * scaled() makes a smaller font, and fittedScale() looks for the scale at which the text fits,
 * between a given minimum and 1. The tests measure again through fitsAt() instead of trusting the
 * returned scale.
 */
#include "ui/kit/LanternTextFit.h"

#include <gtest/gtest.h>

#include <QFont>

using tarnwick::LanternTextFit;

namespace {

// The tracking of -1.02 is 3 % of the 34 pixel size, so it has to shrink along with the size.
QFont titleFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.02);
    return font;
}

// Fitting takes both conditions: nothing overflows the width, and the line count stays within the
// limit.
bool fitsAt(const QString &text, const QFont &font, double width, int lines, double scale) {
    const auto layout = LanternTextFit::layout(text, LanternTextFit::scaled(font, scale), width);
    return !layout.overflows && layout.lines <= lines;
}

} // namespace

TEST(LanternTextFit, TextThatFitsKeepsItsSize) {
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QStringLiteral("Disk"), titleFont(), 400, 1, 0.8), 1.0);
}

TEST(LanternTextFit, TextTooWideShrinksJustEnough) {
    const QFont font = titleFont();
    const QString text = QStringLiteral("Worktrees here");
    const auto natural = LanternTextFit::layout(text, font, 10000);
    ASSERT_EQ(natural.lines, 1);
    // Find a width it misses at full size but makes at 90 %.
    double width = 0;
    // The width is searched for rather than written down, so the test does not depend on the exact
    // metrics of the installed font.
    for (double w = 100; w < 1000; w += 1) {
        if (!fitsAt(text, font, w, 1, 1.0) && fitsAt(text, font, w, 1, 0.9)) {
            width = w;
            break;
        }
    }
    ASSERT_GT(width, 0);
    const double scale = LanternTextFit::fittedScale(text, font, width, 1, 0.8);
    EXPECT_LT(scale, 1.0);
    // The result may fall a hundredth short of the best scale but no further: 0.02 more must
    // already be too wide.
    EXPECT_GE(scale, 0.9 - 0.01);
    EXPECT_TRUE(fitsAt(text, font, width, 1, scale));
    EXPECT_FALSE(fitsAt(text, font, width, 1, scale + 0.02));
}

TEST(LanternTextFit, TextThatNeverFitsStopsAtTheSmallestSize) {
    const QString text = QStringLiteral("A very long page title that could never fit on one line of this width");
    // The minimum is returned even though the text still does not fit at that size.
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(text, titleFont(), 200, 1, 0.8), 0.8);
    // A line break is a line of its own: two lines never fit in one.
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QStringLiteral("a\nb"), titleFont(), 400, 1, 0.6), 0.6);
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QStringLiteral("a\nb"), titleFont(), 400, 2, 0.6), 1.0);
}

TEST(LanternTextFit, WrappingTitlesShrinkToFitTheirLines) {
    QFont font = titleFont();
    font.setPixelSize(46);
    const QString text = QStringLiteral("Keep every agent in sight\nand awake all night long");
    const double scale = LanternTextFit::fittedScale(text, font, 400, 3, 0.6);
    EXPECT_GE(scale, 0.6);
    EXPECT_LE(scale, 1.0);
    // At the minimum the text may still need more than three lines, so the fit is checked only
    // above it.
    if (scale > 0.6) {
        EXPECT_TRUE(fitsAt(text, font, 400, 3, scale));
    }
    EXPECT_LE(LanternTextFit::layout(text, LanternTextFit::scaled(font, 1.0), 400).lines,
              LanternTextFit::layout(text, font, 400).lines);
}

TEST(LanternTextFit, NoRoomOrNoTextLeavesTheFontAlone) {
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QString(), titleFont(), 400, 1, 0.8), 1.0);
    // A width of zero or less counts as unknown, not as too narrow; otherwise the title would drop
    // to the minimum.
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QStringLiteral("Disk"), titleFont(), 0, 1, 0.8), 1.0);
    EXPECT_DOUBLE_EQ(LanternTextFit::fittedScale(QStringLiteral("Disk"), titleFont(), -5, 1, 0.8), 1.0);
}

TEST(LanternTextFit, ScalingShrinksSizeAndTracking) {
    QFont points(QStringLiteral("DejaVu Sans"));
    points.setPointSizeF(46);
    points.setLetterSpacing(QFont::AbsoluteSpacing, -1.38);
    const QFont smaller = LanternTextFit::scaled(points, 0.5);
    EXPECT_DOUBLE_EQ(smaller.pointSizeF(), 23);
    // QFont stores the spacing in 64ths, so -1.38 * 0.5 = -0.69 is met only roughly.
    EXPECT_NEAR(smaller.letterSpacing(), -0.69, 0.02);

    const QFont pixels = LanternTextFit::scaled(titleFont(), 0.5);
    // A QFont is sized in either points or pixels, and scaling must work on whichever is set: 34 *
    // 0.5 = 17.
    EXPECT_EQ(pixels.pixelSize(), 17);

    LanternTextFit fit;
    const QFont tracked = fit.tracked(points, -2.0);
    EXPECT_EQ(tracked.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(tracked.letterSpacing(), -2.0, 0.02);
    EXPECT_DOUBLE_EQ(tracked.pointSizeF(), 46);
}
