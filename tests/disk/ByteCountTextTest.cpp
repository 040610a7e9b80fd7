// The file-style size text: its units, decimals and rounding, the two ways of writing zero, grouping by the
// locale.
#include "disk/ByteCountText.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

using tarnwick::ByteCountText;

namespace {

// Fixed, so that these expectations do not depend on the default locale of the machine running
// them.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The unit is settled after rounding: 999'499 stays 999 KB, but 999'500 would round to 1000 KB and
// so reads 1 MB. KB takes no decimals, MB one, GB and TB at most two, with trailing zeros dropped.
// A negative count is written like zero.
TEST(ByteCountText, NumericFormWritesEachSizeInItsUnit) {
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'250'000, "1.3 MB"},
        {2'000'000, "2 MB"},
        {999'960'000, "1 GB"},
        {1'240'000'000, "1.24 GB"},
        {1'200'000'000, "1.2 GB"},
        {5'000'000'000, "5 GB"},
        {10'000'000'000, "10 GB"},
        {1'234'000'000'000, "1.23 TB"},
        {-5, "0 KB"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(ByteCountText::numeric(test.bytes, english), QString::fromUtf8(test.text)) << test.bytes;
        // The explicit numeric form must agree with the shorthand on every row.
        EXPECT_EQ(ByteCountText::format(test.bytes, ByteCountText::Form::numeric, english),
                  QString::fromUtf8(test.text))
            << test.bytes;
    }
}

TEST(ByteCountText, TheWordingFormWritesOnlyZeroInWords) {
    EXPECT_EQ(ByteCountText::format(0, ByteCountText::Form::wording, english), QStringLiteral("Zero KB"));
    // Without further arguments the form is wording, so zero comes out in words.
    EXPECT_EQ(ByteCountText::format(0), QStringLiteral("Zero KB"));
    EXPECT_EQ(ByteCountText::format(1'240'000'000, ByteCountText::Form::wording, english), QStringLiteral("1.24 GB"));
    EXPECT_EQ(ByteCountText::format(1, ByteCountText::Form::wording, english), QStringLiteral("1 byte"));
}

TEST(ByteCountText, FiguresAreGroupedAndPointedByTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ByteCountText::numeric(1'240'000'000, german), QStringLiteral("1,24 GB"));
    // A whole figure shows no decimal comma either.
    EXPECT_EQ(ByteCountText::numeric(2'000'000, german), QStringLiteral("2 MB"));
    // The largest count there is still has a unit.
    EXPECT_EQ(ByteCountText::numeric(std::numeric_limits<qint64>::max(), english), QStringLiteral("9.22 EB"));
}

// The app writes its figures in the user's locale (QLocale()), inside sentences that stay English.
TEST(ByteCountText, TheFiguresFollowTheUsersLocale) {
    struct Case {
        QLocale locale;
        qint64 bytes;
        const char *text;
    };
    using tarnwick::test::arabicFigures;
    using tarnwick::test::germanFigures;
    // Default-constructed before any scope below replaces the default, so it holds the locale the
    // test run started with. Its rows expect a decimal point.
    const QLocale run;
    const std::vector<Case> cases = {
        {run, 2'500'000, "2.5 MB"},
        {run, 999, "999 bytes"},
        {run, 482'316'000, "482.3 MB"},
        {run, 1'240'000'000, "1.24 GB"},
        {germanFigures(), 2'500'000, "2,5 MB"},
        {germanFigures(), 999, "999 bytes"},
        {germanFigures(), 482'316'000, "482,3 MB"},
        {germanFigures(), 1'240'000'000, "1,24 GB"},
        {arabicFigures(), 2'500'000, "٢٫٥ MB"},
        {arabicFigures(), 999, "٩٩٩ bytes"},
        {arabicFigures(), 482'316'000, "٤٨٢٫٣ MB"},
        {arabicFigures(), 2'000'000, "٢ MB"},
    };
    for (const Case &c : cases) {
        // Lives for one turn of the loop, so each row starts from the run's own default again.
        const tarnwick::test::ScopedDefaultLocale locale(c.locale);
        // No locale is passed here, so the default set just above has to be picked up at the time
        // of the call.
        EXPECT_EQ(ByteCountText::numeric(c.bytes), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
        // The wording form differs from the numeric one only at zero, and no row is zero, so one
        // expected text serves both calls.
        EXPECT_EQ(ByteCountText::format(c.bytes), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
    }
}

} // namespace
