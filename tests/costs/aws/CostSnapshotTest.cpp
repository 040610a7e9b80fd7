// A cost reading: how rows become a snapshot, its cache-file form, the UTC month rules, the account rows, the
// month-end forecast and the spend bar's fractions.
#include "ScopedEnvironment.h"

#include "costs/aws/CostDates.h"
#include "costs/aws/CostSnapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <ctime>
#include <optional>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QDateTime utcAt(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// The machine's zone for one test; the cost rules must not notice it.
class MachineZone {
public:
    explicit MachineZone(const char *zone)
        : tz_("TZ", QByteArray(zone)) {
        tzset();
    }
    ~MachineZone() { tzset(); }

private:
    ScopedEnvironment tz_;
};

CostSnapshot snapshotOf(const QString &month, QMap<QString, double> thisMonth, QMap<QString, double> lastMonth,
                        std::optional<QMap<QString, QString>> names = std::nullopt) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = utcAt(2026, 6, 10);
    snapshot.currency = QStringLiteral("USD");
    snapshot.month = month;
    snapshot.thisMonth = std::move(thisMonth);
    snapshot.lastMonth = std::move(lastMonth);
    snapshot.accountNames = std::move(names);
    return snapshot;
}

} // namespace

TEST(CostSnapshotFromRows, SumsEachAccountPerMonthAndTakesTheCurrencyAndEstimateOfThisMonth) {
    const QDateTime now = utcAt(2026, 3, 15);
    const CostSnapshot summed = CostSnapshot::fromRows({{"2026-03-01", "111", 12.5, "EUR", false},
                                                        {"2026-03-01", "111", 7.5, "EUR", false},
                                                        {"2026-02-01", "111", 30, "EUR", true}},
                                                       now);
    EXPECT_EQ(summed.thisMonth, (QMap<QString, double>{{"111", 20}}));
    EXPECT_EQ(summed.lastMonth, (QMap<QString, double>{{"111", 30}}));
    EXPECT_EQ(summed.currency, "EUR");
    EXPECT_FALSE(summed.estimated) << "an estimate of last month does not count";
    EXPECT_EQ(summed.month, "2026-03");
    EXPECT_EQ(summed.fetchedAt, now);
    EXPECT_FALSE(summed.accountNames);

    const CostSnapshot empty = CostSnapshot::fromRows({}, now);
    EXPECT_EQ(empty.currency, "USD");
    EXPECT_FALSE(empty.estimated);
    EXPECT_TRUE(empty.thisMonth.isEmpty());
    EXPECT_TRUE(empty.lastMonth.isEmpty());
    EXPECT_EQ(empty.thisMonthTotal(), 0);
    EXPECT_EQ(empty.lastMonthTotal(), 0);
    EXPECT_TRUE(CostSnapshot::accounts(empty, now, {}).empty());

    EXPECT_TRUE(CostSnapshot::fromRows({{"2026-03-01", "111", 1, "USD", true}}, now).estimated);

    const CostSnapshot other = CostSnapshot::fromRows({{"2025-11-01", "222", 4, "USD", true}}, now);
    EXPECT_EQ(other.lastMonth, (QMap<QString, double>{{"222", 4}})) << "a row of another period counts as last month";
    EXPECT_TRUE(other.thisMonth.isEmpty());
    EXPECT_FALSE(other.estimated);
}

TEST(CostSnapshotJson, WritesAndReadsTheCacheFileForm) {
    CostSnapshot snapshot =
        snapshotOf("2026-06", {{"111", 12.25}, {"222", 0}}, {{"111", 30.125}}, QMap<QString, QString>{{"111", "Prod"}});
    snapshot.fetchedAt = QDateTime(QDate(2026, 6, 10), QTime(8, 5, 9), QTimeZone(2 * 3600));
    snapshot.estimated = true;

    const nlohmann::json written = nlohmann::json::parse(snapshot.toJson().toStdString());
    EXPECT_EQ(written["fetchedAt"], "2026-06-10T06:05:09Z");
    EXPECT_EQ(written["accountNames"], (nlohmann::json{{"111", "Prod"}}));
    EXPECT_EQ(CostSnapshot::fromJson(snapshot.toJson()), snapshot);

    snapshot.accountNames.reset();
    EXPECT_FALSE(nlohmann::json::parse(snapshot.toJson().toStdString()).contains("accountNames"));
    EXPECT_EQ(CostSnapshot::fromJson(snapshot.toJson()), snapshot);
}

TEST(CostSnapshotJson, ReadsAllOrNothing) {
    const nlohmann::json whole = {{"fetchedAt", "2026-06-10T06:05:09Z"},
                                  {"currency", "USD"},
                                  {"month", "2026-06"},
                                  {"thisMonth", {{"111", 1.5}}},
                                  {"lastMonth", nlohmann::json::object()},
                                  {"estimated", false},
                                  {"accountNames", {{"111", "Prod"}}}};
    const auto edited = [&](auto edit) {
        nlohmann::json copy = whole;
        edit(copy);
        return CostSnapshot::fromJson(QByteArray::fromStdString(copy.dump()));
    };
    using Json = nlohmann::json;
    struct Case {
        const char *what;
        std::function<void(Json &)> edit;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"complete", [](Json &) {}, true},
        {"without names", [](Json &json) { json.erase("accountNames"); }, true},
        {"unknown keys",
         [](Json &json) {
             json["later"] = {{"x", 1}};
         },
         true},
        {"an offset instead of Z", [](Json &json) { json["fetchedAt"] = "2026-06-10T08:05:09+02:00"; }, true},
        {"without estimated", [](Json &json) { json.erase("estimated"); }, false},
        {"without fetchedAt", [](Json &json) { json.erase("fetchedAt"); }, false},
        {"without currency", [](Json &json) { json.erase("currency"); }, false},
        {"without month", [](Json &json) { json.erase("month"); }, false},
        {"without thisMonth", [](Json &json) { json.erase("thisMonth"); }, false},
        {"without lastMonth", [](Json &json) { json.erase("lastMonth"); }, false},
        {"an amount as a string", [](Json &json) { json["thisMonth"]["111"] = "1.5"; }, false},
        {"a fractional fetchedAt", [](Json &json) { json["fetchedAt"] = "2026-06-10T06:05:09.5Z"; }, false},
        {"a date alone", [](Json &json) { json["fetchedAt"] = "2026-06-10"; }, false},
        {"a number for the date", [](Json &json) { json["fetchedAt"] = 1781071509; }, false},
        {"estimated as a number", [](Json &json) { json["estimated"] = 0; }, false},
        {"a name as a number", [](Json &json) { json["accountNames"]["111"] = 7; }, false},
        {"amounts as a list", [](Json &json) { json["lastMonth"] = Json::array(); }, false},
        {"a moment past year 9999 in UTC", [](Json &json) { json["fetchedAt"] = "9999-12-31T23:00:00-02:00"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edited(c.edit).has_value(), c.loads);
    }
    const std::optional<CostSnapshot> complete = edited([](Json &) {});
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->fetchedAt, utcAt(2026, 6, 10, 6, 5, 9));
    EXPECT_EQ(complete->accountNames, (QMap<QString, QString>{{"111", "Prod"}}));
    EXPECT_FALSE(edited([](Json &json) { json.erase("accountNames"); })->accountNames);

    for (const char *bytes : {"", "[]", "null", "{", "{\"fetchedAt\":1}", "not json"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(CostSnapshot::fromJson(QByteArray(bytes)));
    }
}

TEST(CostDates, MonthsArePeriodsOfTheUtcCalendarWhateverTheMachinesZone) {
    const MachineZone zone("XYZ4"); // four hours behind UTC
    const QDateTime lateInMay(QDate(2026, 5, 31), QTime(23, 30), Qt::LocalTime);
    ASSERT_EQ(lateInMay.toUTC(), utcAt(2026, 6, 1, 3, 30)) << "the machine zone did not take";
    EXPECT_EQ(dayKey(lateInMay), "2026-06-01");
    EXPECT_EQ(monthKey(lateInMay), "2026-06");
    EXPECT_EQ(monthEndForecast(100, lateInMay), std::nullopt);
    EXPECT_EQ(costPeriod(lateInMay), (CostPeriod{"2026-05-01", "2026-07-01"}));

    EXPECT_EQ(costPeriod(utcAt(2026, 1, 3)), (CostPeriod{"2025-12-01", "2026-02-01"}));
    EXPECT_EQ(costPeriod(utcAt(2026, 5, 17)), (CostPeriod{"2026-04-01", "2026-06-01"}));
    EXPECT_EQ(costPeriod(utcAt(2026, 12, 31, 23, 59, 59)), (CostPeriod{"2026-11-01", "2027-01-01"}));
}

TEST(CostDates, DaysInAMonthKey) {
    const struct {
        const char *key;
        std::optional<int> days;
    } cases[] = {
        {"2026-02", 28},           {"2028-02", 29},           {"2026-05", 31},
        {"2026-04", 30},           {"2026", std::nullopt},    {"", std::nullopt},
        {"2026-13", std::nullopt}, {"2026-00", std::nullopt}, {"2026-02-01", std::nullopt},
        {"2026--02", 28},          {"2026-x-02", 28},         {"abcd-ef", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(daysInMonth(QString::fromLatin1(c.key)), c.days);
    }
}

TEST(CostDates, TheForecastExtendsTheCompletedDaysToTheMonth) {
    EXPECT_EQ(monthEndForecast(30, utcAt(2026, 6, 3, 23, 59, 59)), std::nullopt);
    EXPECT_EQ(monthEndForecast(30, utcAt(2026, 6, 1, 0, 0, 0)), std::nullopt);
    EXPECT_EQ(monthEndForecast(30.0, utcAt(2026, 6, 4, 0, 0, 0)), 300.0);
    EXPECT_EQ(monthEndForecast(150.0, utcAt(2026, 5, 16)), 310.0);
    EXPECT_EQ(monthEndForecast(50, utcAt(2026, 6, 11)), 150.0);
    EXPECT_EQ(monthEndForecast(0, utcAt(2026, 6, 11)), 0.0);
    EXPECT_EQ(monthEndForecast(30, QDateTime()), std::nullopt);
}

TEST(CostSnapshotAccounts, RowsOfTheCurrentMonthOnly) {
    const QDateTime day4 = utcAt(2026, 6, 4);
    const CostSnapshot snapshot =
        snapshotOf("2026-06", {{"333", 10}, {"111", 10}, {"222", 10}, {"444", 30}},
                   {{"111", 40}, {"222", 5}, {"555", 7}, {"333", 5}}, QMap<QString, QString>{{"111", "From AWS"}});
    const QMap<QString, QString> local = {{"111", "Local"}, {"222", "Local two"}};

    const std::vector<AccountCost> rows = CostSnapshot::accounts(snapshot, day4, local);
    const std::vector<AccountCost> expected = {
        {"444", std::nullopt, 30, 0, 300.0},
        {"111", QString("From AWS"), 10, 40, 100.0},
        {"222", QString("Local two"), 10, 5, 100.0},
        {"333", std::nullopt, 10, 5, 100.0},
        {"555", std::nullopt, 0, 7, 0.0},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(rows.front().id(), "account:444");

    const std::vector<AccountCost> day3 = CostSnapshot::accounts(snapshot, utcAt(2026, 6, 3), local);
    ASSERT_EQ(day3.size(), expected.size());
    for (const AccountCost &row : day3) {
        EXPECT_EQ(row.forecast, std::nullopt) << row.accountId.toStdString();
    }

    EXPECT_TRUE(CostSnapshot::accounts(snapshot, utcAt(2026, 7, 1, 0, 0, 0), local).empty())
        << "a reading of last month gives no rows";
    EXPECT_FALSE(snapshot.counts(utcAt(2026, 7, 1, 0, 0, 0)));
    EXPECT_TRUE(snapshot.counts(utcAt(2026, 6, 30, 23, 59, 59)));
    EXPECT_TRUE(CostSnapshot::accounts(std::nullopt, day4, local).empty());
    EXPECT_EQ(snapshot.thisMonthTotal(), 60);
    EXPECT_EQ(snapshot.lastMonthTotal(), 57);
}

TEST(SpendTrend, PlacesTheFiguresOnTheLargestOfThem) {
    const struct {
        SpendTrend trend;
        double spent;
        double forecast;
    } cases[] = {
        {{0, 0, std::nullopt}, 0, 0},  {{50, 100, 150}, 50.0 / 150.0, 1}, {{120, 100, std::nullopt}, 1, 1},
        {{50, 0, std::nullopt}, 1, 1}, {{30, 100, 60}, 0.3, 0.6},         {{-5, -1, std::nullopt}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.trend.thisMonth << " " << c.trend.lastMonth << " "
                                        << c.trend.forecast.value_or(-1));
        EXPECT_DOUBLE_EQ(c.trend.spentFraction(), c.spent);
        EXPECT_DOUBLE_EQ(c.trend.forecastFraction(), c.forecast);
    }
}
