// The popover's formatting helpers, in C++ and through their QML singleton.
#include "ui/kit/PopoverFormat.h"
#include "QmlTestEngine.h"
#include "ScopedEnvironment.h"
#include "ui/kit/PopoverFormatter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <limits>
#include <utility>

namespace {

using tarnwick::formatAgo;
using tarnwick::formatMinutes;
using tarnwick::formatMoney;
using tarnwick::formatPercent;
using tarnwick::formatWholePercent;
using tarnwick::monthName;
using tarnwick::paceWarningText;
using tarnwick::PopoverFormatter;
using tarnwick::test::QmlTestEngine;
using tarnwick::test::ScopedEnvironment;

TEST(FormatMinutes, WritesCompactDurations) {
    const std::pair<qint64, const char *> cases[] = {
        {0, "0m"},       {27, "27m"},       {59, "59m"},     {60, "1h"},       {61, "1h 1m"},
        {90, "1h 30m"},  {1439, "23h 59m"}, {1440, "1d"},    {1469, "1d"},     {1470, "1d 1h"},
        {1920, "1d 8h"}, {2849, "1d 23h"},  {2850, "2d"},    {5280, "3d 16h"}, {-59, "-59m"},
        {-60, "-1h"},    {-90, "-1h -30m"}, {-1500, "-25h"}, {10080, "7d"},    {100000, "69d 11h"},
    };
    for (const auto &[minutes, text] : cases) {
        EXPECT_EQ(formatMinutes(minutes), QString::fromUtf8(text)) << minutes;
    }
}

TEST(FormatMinutes, TheLargestValuesStayDefined) {
    const qint64 most = std::numeric_limits<qint64>::max();
    const qint64 least = std::numeric_limits<qint64>::min();
    EXPECT_EQ(formatMinutes(most), QStringLiteral("%1d %2h").arg(most / 1440).arg((most % 1440 + 30) / 60));
    EXPECT_EQ(formatMinutes(least), QStringLiteral("%1h %2m").arg(least / 60).arg(least % 60));
}

TEST(FormatMoney, TwoDecimalsGroupedTheUSWayWithHalvesToEven) {
    const std::pair<double, const char *> cases[] = {
        {1234.5, "1,234.50"},
        {2, "2.00"},
        {0, "0.00"},
        {-3.1, "-3.10"},
        {-1234.5, "-1,234.50"},
        {1234567.891, "1,234,567.89"},
        {999.999, "1,000.00"},
        // Exact binary halves at the third decimal: to the even neighbour.
        {0.125, "0.12"},
        {0.375, "0.38"},
        {1.625, "1.62"},
        {1.875, "1.88"},
        {0.5, "0.50"},
    };
    for (const auto &[amount, text] : cases) {
        EXPECT_EQ(formatMoney(amount), QString::fromUtf8(text)) << amount;
    }
}

TEST(PopoverFormat, MoneyInACurrency) {
    const struct {
        double amount;
        int digits;
        const char *text;
    } cases[] = {
        {1234.5, 2, "$1,234.50"}, {0, 2, "$0.00"}, {3.1, 2, "$3.10"}, {-2, 2, "-$2.00"}, {12.345, 0, "$12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tarnwick::formatMoney(c.amount, QStringLiteral("USD"), c.digits), QString::fromUtf8(c.text))
            << c.amount;
    }
}

TEST(PopoverFormat, PercentOfARatio) {
    const struct {
        double ratio;
        const char *text;
    } cases[] = {
        {0.5, "50%"}, {0.125, "13%"}, {-0.25, "25%"}, {0, "0%"}, {9.99, "999%"}, {9.996, "999%+"},
        {10.1, "999%+"}, {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tarnwick::formatPercent(c.ratio), QString::fromUtf8(c.text)) << c.ratio;
    }
}

TEST(PaceWarningText, NamesTheWindowAndBothDurations) {
    EXPECT_EQ(paceWarningText(95, 30, false),
              QStringLiteral("At this pace you'll hit the session cap in about 1h 35m, 30m before it resets."));
    EXPECT_EQ(paceWarningText(2850, 1470, true),
              QStringLiteral("At this pace you'll hit the weekly cap in about 2d, 1d 1h before it resets."));
}

TEST(FormatAgo, WholeMinutesThenWholeHoursAndNeverBelowOneMinute) {
    const QDateTime reference(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());
    const std::pair<qint64, const char *> cases[] = {
        // seconds from the reference to the date
        {20, "1 min"},    {0, "1 min"},      {-300, "1 min"},   {59, "1 min"},
        {60, "1 min"},    {119, "1 min"},    {120, "2 min"},    {59 * 60 + 59, "59 min"},
        {60 * 60, "1 h"}, {119 * 60, "1 h"}, {125 * 60, "2 h"}, {48 * 3600 + 59, "48 h"},
    };
    for (const auto &[seconds, text] : cases) {
        EXPECT_EQ(formatAgo(reference.addSecs(seconds), reference), QString::fromUtf8(text)) << seconds;
    }
    // Fractions of a second do not round up to the next minute.
    EXPECT_EQ(formatAgo(reference.addMSecs(60 * 60'000 - 1), reference), QStringLiteral("59 min"));
}

TEST(FormatWholePercent, HalvesAwayFromZeroAndNeverMinusZero) {
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char *> cases[] = {
        {0, "0%"},
        {-0.0, "0%"},
        {0.4, "0%"},
        {0.5, "1%"},
        {-0.4, "0%"},
        {-0.5, "-1%"},
        {42.5, "43%"},
        {-2.5, "-3%"},
        {99.5, "100%"},
        {150, "150%"},
        {1e19, "10000000000000000000%"},
        {-1e19, "-10000000000000000000%"},
        {infinity, "0%"},
        {-infinity, "0%"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    for (const auto &[percent, text] : cases) {
        EXPECT_EQ(formatWholePercent(percent), QString::fromLatin1(text)) << percent;
    }
}

TEST(PopoverFormatSingleton, OffersTheHelpersToQml) {
    QmlTestEngine qml;
    QObject *probe = qml.createFromText(R"(
        import QtQuick
        import Tarnwick.Kit
        QtObject {
            readonly property string minutes: PopoverFormat.formatMinutes(95)
            readonly property string money: "$" + PopoverFormat.formatMoney(1234.5)
            readonly property string warning: PopoverFormat.paceWarningText(95, 30, false)
            readonly property string ago: PopoverFormat.formatAgo(new Date(Date.UTC(2025, 2, 10, 14, 5)),
                                                                  new Date(Date.UTC(2025, 2, 10, 12, 0)))
            readonly property string fraction: PopoverFormat.formatMinutes(90.9)
            readonly property string notANumber: PopoverFormat.formatMinutes(NaN)
        }
    )");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->property("minutes").toString(), QStringLiteral("1h 35m"));
    EXPECT_EQ(probe->property("money").toString(), QStringLiteral("$1,234.50"));
    EXPECT_EQ(probe->property("warning").toString(), paceWarningText(95, 30, false));
    EXPECT_EQ(probe->property("ago").toString(), QStringLiteral("2 h"));
    EXPECT_EQ(probe->property("fraction").toString(), QStringLiteral("1h 30m"));
    EXPECT_EQ(probe->property("notANumber").toString(), QStringLiteral("0m"));
}

TEST(PopoverFormatSingleton, NumbersFromQmlBecomeWholeMinutesWithoutOverflow) {
    EXPECT_EQ(PopoverFormatter::wholeMinutes(90.9), 90);
    EXPECT_EQ(PopoverFormatter::wholeMinutes(-90.9), -90);
    EXPECT_EQ(PopoverFormatter::wholeMinutes(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(PopoverFormatter::wholeMinutes(std::numeric_limits<double>::infinity()), 1'000'000'000'000'000);
    EXPECT_EQ(PopoverFormatter::wholeMinutes(-1e300), -1'000'000'000'000'000);
}

} // namespace

namespace {

// The user's locale for money, as the environment names it.
struct MoneyLocale {
    explicit MoneyLocale(const char *lang)
        : all("LC_ALL", std::nullopt)
        , monetary("LC_MONETARY", std::nullopt)
        , language("LANG", QByteArray(lang)) {}
    ScopedEnvironment all;
    ScopedEnvironment monetary;
    ScopedEnvironment language;
};

} // namespace

TEST(FormatCurrency, DollarsReadAsInTheUnitedStatesEverywhere) {
    for (const char *lang : {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        const MoneyLocale locale(lang);
        EXPECT_EQ(formatMoney(1234.5, QStringLiteral("USD"), 2), QStringLiteral("$1,234.50")) << lang;
        EXPECT_EQ(formatMoney(1234.5, std::nullopt, 2), QStringLiteral("$1,234.50")) << lang;
        EXPECT_EQ(formatMoney(1234.6, QStringLiteral("USD"), 0), QStringLiteral("$1,235")) << lang;
        EXPECT_EQ(formatMoney(-3.1, QStringLiteral("USD"), 2), QStringLiteral("-$3.10")) << lang;
    }
}

TEST(FormatCurrency, OtherCurrenciesFollowTheUsersLocale) {
    {
        const MoneyLocale locale("de_DE.UTF-8");
        EXPECT_EQ(formatMoney(1234.5, QStringLiteral("EUR"), 2), QStringLiteral("1.234,50\u00A0\u20AC"));
        EXPECT_EQ(formatMoney(1234.5, QStringLiteral("EUR"), 0), QStringLiteral("1.234\u00A0\u20AC"));
    }
    {
        const MoneyLocale locale("en_US.UTF-8");
        EXPECT_EQ(formatMoney(1234.5, QStringLiteral("EUR"), 2), QStringLiteral("\u20AC1,234.50"));
    }
    {
        // LC_MONETARY wins over LANG, LC_ALL over both.
        const MoneyLocale locale("en_US.UTF-8");
        const ScopedEnvironment monetary("LC_MONETARY", QByteArray("de_DE.UTF-8"));
        EXPECT_EQ(formatMoney(2, QStringLiteral("EUR"), 2), QStringLiteral("2,00\u00A0\u20AC"));
        const ScopedEnvironment all("LC_ALL", QByteArray("en_US.UTF-8"));
        EXPECT_EQ(formatMoney(2, QStringLiteral("EUR"), 2), QStringLiteral("\u20AC2.00"));
    }
}

TEST(FormatCurrency, ACodeThatIsNotOneFollowsTheAmount) {
    const MoneyLocale locale("en_US.UTF-8");
    EXPECT_EQ(formatMoney(1234.5, QStringLiteral("US$"), 2), QStringLiteral("1,234.50 US$"));
    EXPECT_EQ(formatMoney(7, QStringLiteral("<b>"), 1), QStringLiteral("7.0 <b>"));
}

TEST(FormatPercent, WholePercentsOfTheSize) {
    const std::pair<double, const char *> cases[] = {
        {0.125, "13%"},
        {-0.4, "40%"},
        {0.005, "1%"},
        {9.99, "999%"},
        {9.996, "999%+"},
        {0, "0%"},
        {-0.004, "0%"},
        {0.25, "25%"},
        {12, "999%+"},
        {std::numeric_limits<double>::infinity(), "999%+"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    for (const auto &[ratio, text] : cases) {
        EXPECT_EQ(formatPercent(ratio), QString::fromUtf8(text)) << ratio;
    }
}

TEST(MonthName, StandAloneNamesAroundTheYear) {
    const QLocale english(QStringLiteral("en_US"));
    EXPECT_EQ(monthName(QStringLiteral("2027-01"), -1, false, english), QStringLiteral("December"));
    EXPECT_EQ(monthName(QStringLiteral("2027-01"), -1, true, english), QStringLiteral("Dec"));
    EXPECT_EQ(monthName(QStringLiteral("2027-01"), 0, false, english), QStringLiteral("January"));
    EXPECT_EQ(monthName(QStringLiteral("2026-12"), 1, false, english), QStringLiteral("January"));
    EXPECT_EQ(monthName(QStringLiteral("2026-03"), -27, false, english), QStringLiteral("December"));
    EXPECT_EQ(monthName(QStringLiteral("2026-05"), 0, false, QLocale(QStringLiteral("de_DE"))), QStringLiteral("Mai"));
    // The stand-alone form, not the one inside a date ("stycznia").
    EXPECT_EQ(monthName(QStringLiteral("2026-01"), 0, false, QLocale(QStringLiteral("pl_PL"))),
              QStringLiteral("stycze\u0144"));
}

TEST(MonthName, KeysThatNameNoMonthGiveNothing) {
    const QLocale english(QStringLiteral("en_US"));
    for (const char *key : {"2026-13", "2026-00", "2026", "", "2026-05-01", "May"}) {
        EXPECT_EQ(monthName(QString::fromUtf8(key), 0, false, english), std::nullopt) << key;
    }
    EXPECT_EQ(monthName(QStringLiteral("2026-x-05"), 0, false, english), QStringLiteral("May"))
        << "a piece that is not a number is skipped";
}
