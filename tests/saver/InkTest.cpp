// The designs' shared text helpers.
#include "ScopedEnvironment.h"

#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tarnwick;
using tarnwick::test::ScopedEnvironment;

namespace {

// Checks the text helpers that the saver's designs draw with: capitals for labels, grouped digits
// for token counts, and the short line for a rate. Labels are compared part by part, as text,
// colour, font and kern, at two scales. Counts and rates run through tables of input and expected
// text. The locale is steered through environment variables held by scoped objects, so their place
// and order inside a test decide which locale the next call reads.
TEST(InkLabel, CapitalsInTheMonoFaceScaledWithItsKern) {
    const InkText heading = Ink::label(QStringLiteral("Last 7 days  ·  1.2M tok"), 1.0, SaverPalette::tertiary);
    EXPECT_EQ(heading.text, QStringLiteral("LAST 7 DAYS  ·  1.2M TOK"));
    EXPECT_EQ(heading.color, SaverPalette::tertiary);
    EXPECT_DOUBLE_EQ(heading.font.pointSizeF(), 12.0);
    EXPECT_DOUBLE_EQ(heading.kern, 1.6);
    EXPECT_EQ(heading.font.weight(), QFont::Normal);
    // resolve() fills in from heading.font whatever mono(12) does not set itself, so the letter
    // spacing alone cannot make the two differ.
    EXPECT_EQ(heading.font, SaverFonts::mono(12).resolve(heading.font)) << "the mono face, kern aside";

    const InkText half = Ink::label(QStringLiteral("Tokens today"), 0.5, SaverPalette::text);
    EXPECT_EQ(half.text, QStringLiteral("TOKENS TODAY"));
    EXPECT_DOUBLE_EQ(half.font.pointSizeF(), 6.0);
    EXPECT_DOUBLE_EQ(half.kern, 0.8);
    EXPECT_EQ(half.font.letterSpacingType(), QFont::AbsoluteSpacing);
    // 0.8 is not a whole number of 64ths (0.8 × 64 = 51.2), so an exact comparison would fail.
    EXPECT_NEAR(half.font.letterSpacing(), 0.8, 1.0 / 64) << "the font keeps its spacing in 64ths of a point";

    EXPECT_TRUE(Ink::label(QString(), 1.0, SaverPalette::text).text.isEmpty());
    // Locale-independent: no Turkish dotted capital I, whatever the locale says.
    const ScopedEnvironment turkish("LC_ALL", QByteArray("tr_TR.UTF-8"));
    EXPECT_EQ(Ink::label(QStringLiteral("limit"), 1.0, SaverPalette::text).text, QStringLiteral("LIMIT"));
}

TEST(InkTokens, GroupsDigitsInTheCurrentLocaleReadOnEveryCall) {
    struct Case {
        const char *locale;
        qint64 count;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"en_US.UTF-8", 0, "0"},
        {"en_US.UTF-8", 999, "999"},
        {"en_US.UTF-8", 1000, "1,000"},
        {"en_US.UTF-8", 1234567, "1,234,567"},
        {"en_US.UTF-8", -1234567, "-1,234,567"},
        {"de_DE.UTF-8", 1000, "1.000"},
        {"de_DE.UTF-8", 1234567, "1.234.567"},
        {"en_US.UTF-8", std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        SCOPED_TRACE(c.count);
        // Set before the call and gone at the end of each pass, so one row's locale does not reach
        // the next.
        const ScopedEnvironment locale("LC_ALL", QByteArray(c.locale));
        EXPECT_EQ(Ink::tokens(c.count), QString::fromUtf8(c.text));
    }
    // LC_ALL first, then LC_NUMERIC, then LANG.
    const ScopedEnvironment all("LC_ALL", std::nullopt);
    // LC_NUMERIC and LANG disagree on purpose: the full stop in 1.000 shows that LC_NUMERIC was
    // the one read.
    const ScopedEnvironment numeric("LC_NUMERIC", QByteArray("de_DE.UTF-8"));
    const ScopedEnvironment lang("LANG", QByteArray("en_US.UTF-8"));
    EXPECT_EQ(Ink::tokens(1000), QStringLiteral("1.000"));
    const ScopedEnvironment noNumeric("LC_NUMERIC", std::nullopt);
    EXPECT_EQ(Ink::tokens(1000), QStringLiteral("1,000"));
    const ScopedEnvironment plain("LANG", QByteArray("C"));
    EXPECT_EQ(Ink::currentLocale(), QByteArrayLiteral("en_US_POSIX"));
}

TEST(InkRate, QuietUnlessAboveZeroThenShortTokensAMinute) {
    // Every comparison with NaN is false, so it is not above zero and belongs with the quiet
    // rates.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        bool live;
        const char *text;
    };
    // 0.5 is above zero and so not quiet, though it shows as 0. Infinity is held to the largest
    // qint64, 9223372036854775807, which in millions is 9223372036854.8.
    const std::vector<Case> cases = {
        {0, true, "quiet right now"},          {0, false, "quiet right now"},
        {-3, false, "quiet right now"},        {nan, true, "quiet right now"},
        {-infinity, false, "quiet right now"}, {0.5, false, "0 tok/min"},
        {640, false, "640 tok/min"},           {12000.9, true, "12K tok/min \u00B7 live"},
        {1500, false, "2K tok/min"},           {infinity, false, "9223372036854.8M tok/min"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Ink::rate(c.rate, c.live), QString::fromUtf8(c.text));
    }
    // One byte for the space, two for the middle dot in UTF-8 and five for " live" make 8.
    EXPECT_EQ(QStringLiteral(" \u00B7 live").toUtf8().size(), 8);
}

} // namespace
