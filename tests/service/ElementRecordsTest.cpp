// The two element records the service replies carry in lists: town invites and days of usage.
#include "RecordExpectations.h"

#include "service/DailyUsageJson.h"
#include "service/TownInvite.h"
#include "service/WireJson.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DecodingError::Kind;

namespace {

template <typename T> T decoded(const char *json) {
    return wire::record<T>(nlohmann::json::parse(json));
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

TEST(TownInvite, ReadsEveryMemberWithItsFallback) {
    const std::vector<std::pair<const char *, TownInvite>> cases = {
        {R"({"id": "t1", "invite_id": "iv1", "from_name": "Ada", "place": "Rivertown",
             "expires_at": "2024-05-02T08:00:00Z"})",
         {"t1", "iv1", "Ada", "Rivertown", utc(2024, 5, 2, 8, 0, 0)}},
        {R"({"id": "t1", "invite_id": "iv1"})", {"t1", "iv1", "", "", std::nullopt}},
        {R"({"id": 42, "invite_id": "iv1"})", {"42", "iv1", "", "", std::nullopt}},
        {R"({"id": -7, "invite_id": "iv1"})", {"-7", "iv1", "", "", std::nullopt}},
        {R"({"id": 9223372036854775807, "invite_id": "iv1"})", {"9223372036854775807", "iv1", "", "", std::nullopt}},
        {R"({"id": "t1", "invite_id": "iv1", "from_name": 5, "place": null})", {"t1", "iv1", "", "", std::nullopt}},
        {R"({"id": "t1", "invite_id": "iv1", "from_name": ["Ada"], "place": {"name": "x"}})",
         {"t1", "iv1", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "2024-05-02T08:00:00.250Z"})",
         {"t", "i", "", "", utc(2024, 5, 2, 8, 0, 0, 250)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "2024-05-02T10:00:00+02:00"})",
         {"t", "i", "", "", utc(2024, 5, 2, 8, 0, 0)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 1714636800})", {"t", "i", "", "", utc(2024, 5, 2, 8, 0, 0)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 1714636800.5})",
         {"t", "i", "", "", utc(2024, 5, 2, 8, 0, 0, 500)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 0})", {"t", "i", "", "", utc(1970, 1, 1, 0, 0, 0)}},
        // Thirteen digits are milliseconds; up to 1e11 itself a number is seconds.
        {R"({"id": "t", "invite_id": "i", "expires_at": 1714636800250})",
         {"t", "i", "", "", utc(2024, 5, 2, 8, 0, 0, 250)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 9999999999})", {"t", "i", "", "", utc(2286, 11, 20, 17, 46, 39)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 100000000000})",
         {"t", "i", "", "", QDateTime::fromMSecsSinceEpoch(100'000'000'000'000, Qt::UTC)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 100000000001})",
         {"t", "i", "", "", QDateTime::fromMSecsSinceEpoch(100'000'000'001, Qt::UTC)}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 1e19})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 18446744073709551615})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "2024-05-02"})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "2024-05-02T08:00:00"})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "tomorrow"})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": "1714636800"})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": true})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": null})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": 1e300})", {"t", "i", "", "", std::nullopt}},
        {R"({"id": "t", "invite_id": "i", "expires_at": -1e300})", {"t", "i", "", "", std::nullopt}},
    };
    for (const auto &[json, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(decoded<TownInvite>(json), expected);
    }
}

TEST(TownInvite, FailsOnlyWhenItsIdentifiersCannotBeRead) {
    const std::vector<std::pair<const char *, Failure>> cases = {
        {R"({"invite_id": "iv1"})", {Kind::missingKey, "id"}},
        {R"({"id": null, "invite_id": "iv1"})", {Kind::nullValue, "id"}},
        {R"({"id": 4.5, "invite_id": "iv1"})", {Kind::wrongType, "id"}},
        {R"({"id": 1e19, "invite_id": "iv1"})", {Kind::numberOutOfRange, "id"}},
        {R"({"id": false, "invite_id": "iv1"})", {Kind::wrongType, "id"}},
        {R"({"id": "t1"})", {Kind::missingKey, "invite_id"}},
        {R"({"id": "t1", "invite_id": 12})", {Kind::wrongType, "invite_id"}},
        {R"(["t1", "iv1"])", {Kind::wrongType, ""}},
    };
    for (const auto &[json, failure] : cases) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(failsWith([json = json] { decoded<TownInvite>(json); }, failure));
    }
}

TEST(DailyUsage, NeedsOnlyTheDateAndReadsMalformedFiguresAsZero) {
    const std::vector<std::pair<const char *, DailyUsage>> cases = {
        {R"({"date": "2024-05-01", "input_tokens": 10, "output_tokens": 20, "cost_usd": 0.75})",
         {"2024-05-01", 10, 20, 0.75}},
        {R"({"date": "2024-05-01"})", {"2024-05-01", 0, 0, 0}},
        {R"({"date": "2024-05-01", "input_tokens": "10", "output_tokens": 2.5, "cost_usd": "1"})",
         {"2024-05-01", 0, 0, 0}},
        {R"({"date": "2024-05-01", "input_tokens": null, "output_tokens": true, "cost_usd": null})",
         {"2024-05-01", 0, 0, 0}},
        {R"({"date": "2024-05-01", "input_tokens": 1e30, "cost_usd": 3})", {"2024-05-01", 0, 0, 3}},
        {R"({"date": "not checked", "input_tokens": 4.0})", {"not checked", 4, 0, 0}},
    };
    for (const auto &[json, expected] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(decoded<DailyUsage>(json), expected);
    }
    EXPECT_TRUE(failsWith([] { decoded<DailyUsage>(R"({"input_tokens": 1})"); }, {Kind::missingKey, "date"}));
    EXPECT_TRUE(failsWith([] { decoded<DailyUsage>(R"({"date": null})"); }, {Kind::nullValue, "date"}));
    EXPECT_TRUE(failsWith([] { decoded<DailyUsage>(R"({"date": 20240501})"); }, {Kind::wrongType, "date"}));
}

} // namespace
