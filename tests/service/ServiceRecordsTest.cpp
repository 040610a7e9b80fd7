// The usage records of the service: status, quota with its pace and Claude envelope, realtime figures.
#include "RecordExpectations.h"

#include "service/StatusResponse.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DecodingError::Kind;

namespace {

const std::string statusJson = R"({
  "realtime": {
    "tokens": {"input": 10, "output": 20, "cacheRead": 30, "cacheCreation": 40, "total": 100},
    "cost_usd": 1.25,
    "sessions": 3,
    "lines": {"added": 5, "removed": 2, "net": 3},
    "prs": 1,
    "commits": 4,
    "active_seconds": {"user": 60, "cli": 30.5, "total": 90.5},
    "seven_day": [
      {"date": "2024-04-30", "input_tokens": 1, "output_tokens": 2, "cost_usd": 0.5},
      {"date": "2024-05-01", "input_tokens": 3, "output_tokens": 4, "cost_usd": 1}
    ],
    "unknown_figure": {"ignored": true}
  },
  "quota": {
    "plan_tier": "max_5x",
    "plan_tier_source": "oauth",
    "window_hours": 5,
    "limit_requests": 900,
    "used_requests": 12,
    "used_tokens": 34567,
    "percent_used": 12.5,
    "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120, "minutes_until_limit": 600.5,
                  "estimated_limit_at": "2024-05-01T18:00:00Z"},
    "next_recovery_at": "2024-05-01T14:00:00.000Z",
    "anthropic_quota": {"five_hour_pct": 41.5, "seven_day_pct": 12, "sonnet_pct": 3.25, "opus_pct": 0,
                        "extra_credits_used": 1.5, "monthly_limit": 50, "subscription_type": "max",
                        "rate_limit_tier": "default_claude_max_5x", "snapshot_age_seconds": 42}
  },
  "client_policy": {"level": "soft", "message": "An update is ready", "download_url": "https://example.invalid/get"}
})";

StatusResponse decodeStatus(const QByteArray &body) {
    return StatusResponse::decode(body);
}

TEST(StatusResponse, DecodesEveryMember) {
    const StatusResponse status = StatusResponse::decode(QByteArray::fromStdString(statusJson));

    const RealtimeResponse &realtime = status.realtime;
    EXPECT_EQ(realtime.tokens, (TokenBreakdown{10, 20, 30, 40, 100}));
    EXPECT_DOUBLE_EQ(realtime.cost_usd, 1.25);
    EXPECT_EQ(realtime.sessions, 3);
    EXPECT_EQ(realtime.lines, (LineBreakdown{5, 2, 3}));
    EXPECT_EQ(realtime.prs, 1);
    EXPECT_EQ(realtime.commits, 4);
    EXPECT_EQ(realtime.active_seconds, (ActiveSeconds{60, 30.5, 90.5}));
    ASSERT_TRUE(realtime.seven_day.has_value());
    EXPECT_EQ(*realtime.seven_day, (std::vector<DailyUsage>{{"2024-04-30", 1, 2, 0.5}, {"2024-05-01", 3, 4, 1.0}}));

    const QuotaResponse &quota = status.quota;
    EXPECT_EQ(quota.planTier, "max_5x");
    EXPECT_EQ(quota.planTierSource, "oauth");
    EXPECT_EQ(quota.windowHours, 5);
    EXPECT_EQ(quota.limitRequests, 900);
    EXPECT_EQ(quota.usedRequests, 12);
    EXPECT_EQ(quota.usedTokens, 34567);
    EXPECT_DOUBLE_EQ(quota.percentUsed, 12.5);
    EXPECT_EQ(quota.burnRate, (BurnRate{0.5, 120, 600.5, QString("2024-05-01T18:00:00Z")}));
    EXPECT_EQ(quota.nextRecoveryAt, QString("2024-05-01T14:00:00.000Z")) << "times stay the service's text";
    ASSERT_TRUE(quota.anthropicQuota.has_value());
    EXPECT_EQ(*quota.anthropicQuota, (AnthropicQuotaEnvelope{41.5, 12, 3.25, 0, 1.5, 50, QString("max"),
                                                             QString("default_claude_max_5x"), 42}));

    ASSERT_TRUE(status.clientPolicy.has_value());
    EXPECT_EQ(*status.clientPolicy, nlohmann::json::parse(R"({"level": "soft", "message": "An update is ready",
                                                             "download_url": "https://example.invalid/get"})"));
}

TEST(StatusResponse, FollowsTheDecodingRulesOfEachMember) {
    const auto noPolicy = [](const StatusResponse &status) { EXPECT_FALSE(status.clientPolicy.has_value()); };
    const auto policyIs = [](const char *json) {
        return [expected = nlohmann::json::parse(json)](const StatusResponse &status) {
            ASSERT_TRUE(status.clientPolicy.has_value());
            EXPECT_EQ(*status.clientPolicy, expected);
        };
    };
    const auto totalIs = [](qint64 total) {
        return [total](const StatusResponse &status) { EXPECT_EQ(status.realtime.tokens.total, total); };
    };
    const std::vector<EditCase<StatusResponse>> cases = {
        // The client policy: optional, and only in the shape its own decoder accepts.
        {"no client_policy", {removed("/client_policy")}, noPolicy},
        {"null client_policy", {set("/client_policy", "null")}, noPolicy},
        {"policy with the level alone",
         {set("/client_policy", R"({"level": "block"})")},
         policyIs(R"({"level": "block"})")},
        {"policy texts may be null",
         {set("/client_policy/message", "null"), set("/client_policy/download_url", "null")},
         policyIs(R"({"level": "soft", "message": null, "download_url": null})")},
        {"any level text is the policy's to map",
         {set("/client_policy", R"({"level": "BLOCK", "extra": [1]})")},
         policyIs(R"({"level": "BLOCK", "extra": [1]})")},
        {"policy without level", {set("/client_policy", "{}")}, Failure{Kind::missingKey, "client_policy.level"}},
        {"policy level null", {set("/client_policy/level", "null")}, Failure{Kind::nullValue, "client_policy.level"}},
        {"policy level a number", {set("/client_policy/level", "2")}, Failure{Kind::wrongType, "client_policy.level"}},
        {"policy message a number",
         {set("/client_policy/message", "1")},
         Failure{Kind::wrongType, "client_policy.message"}},
        {"policy download_url a Boolean",
         {set("/client_policy/download_url", "false")},
         Failure{Kind::wrongType, "client_policy.download_url"}},
        {"policy a text", {set("/client_policy", R"("ok")")}, Failure{Kind::wrongType, "client_policy"}},

        // The two required halves.
        {"no realtime", {removed("/realtime")}, Failure{Kind::missingKey, "realtime"}},
        {"null realtime", {set("/realtime", "null")}, Failure{Kind::nullValue, "realtime"}},
        {"no quota", {removed("/quota")}, Failure{Kind::missingKey, "quota"}},
        {"quota a list", {set("/quota", "[]")}, Failure{Kind::wrongType, "quota"}},
        {"keys are read in declaration order",
         {removed("/realtime"), removed("/quota")},
         Failure{Kind::missingKey, "realtime"}},
        {"unknown keys are ignored", {set("/extra", R"({"x": 1})"), set("/quota/new_member", "true")}, totalIs(100)},
        {"keys match with their case",
         {removed("/quota/plan_tier"), set("/quota/Plan_Tier", R"("max")")},
         Failure{Kind::missingKey, "quota.plan_tier"}},

        // Token breakdown: camelCase keys and whole numbers in the 64-bit range.
        {"snake_case cache_read",
         {removed("/realtime/tokens/cacheRead"), set("/realtime/tokens/cache_read", "30")},
         Failure{Kind::missingKey, "realtime.tokens.cacheRead"}},
        {"snake_case cache_creation",
         {removed("/realtime/tokens/cacheCreation"), set("/realtime/tokens/cache_creation", "40")},
         Failure{Kind::missingKey, "realtime.tokens.cacheCreation"}},
        {"a whole number written with a fraction", {set("/realtime/tokens/total", "100.0")}, totalIs(100)},
        {"a whole number written with an exponent", {set("/realtime/tokens/total", "1e3")}, totalIs(1000)},
        {"the largest integer",
         {set("/realtime/tokens/total", "9223372036854775807")},
         totalIs(std::numeric_limits<qint64>::max())},
        {"the smallest integer",
         {set("/realtime/tokens/total", "-9223372036854775808")},
         totalIs(std::numeric_limits<qint64>::min())},
        {"one past the largest integer",
         {set("/realtime/tokens/total", "9223372036854775808")},
         Failure{Kind::numberOutOfRange, "realtime.tokens.total"}},
        {"an integer beyond 64 bits as a double",
         {set("/realtime/tokens/total", "1e19")},
         Failure{Kind::numberOutOfRange, "realtime.tokens.total"}},
        {"a fraction for an integer",
         {set("/realtime/tokens/total", "2.5")},
         Failure{Kind::wrongType, "realtime.tokens.total"}},
        {"a text for an integer",
         {set("/realtime/tokens/total", R"("100")")},
         Failure{Kind::wrongType, "realtime.tokens.total"}},
        {"a Boolean for an integer",
         {set("/realtime/tokens/input", "true")},
         Failure{Kind::wrongType, "realtime.tokens.input"}},
        {"null token count",
         {set("/realtime/tokens/output", "null")},
         Failure{Kind::nullValue, "realtime.tokens.output"}},

        // Other realtime members.
        {"an integer for a number",
         {set("/realtime/cost_usd", "2")},
         [](const StatusResponse &s) { EXPECT_DOUBLE_EQ(s.realtime.cost_usd, 2.0); }},
        {"a text for a number", {set("/realtime/cost_usd", R"("2")")}, Failure{Kind::wrongType, "realtime.cost_usd"}},
        {"a Boolean for active seconds",
         {set("/realtime/active_seconds/cli", "true")},
         Failure{Kind::wrongType, "realtime.active_seconds.cli"}},
        {"no net lines", {removed("/realtime/lines/net")}, Failure{Kind::missingKey, "realtime.lines.net"}},
        {"negative net lines",
         {set("/realtime/lines/net", "-3")},
         [](const StatusResponse &s) { EXPECT_EQ(s.realtime.lines.net, -3); }},
        {"no seven_day",
         {removed("/realtime/seven_day")},
         [](const StatusResponse &s) { EXPECT_FALSE(s.realtime.seven_day.has_value()); }},
        {"null seven_day",
         {set("/realtime/seven_day", "null")},
         [](const StatusResponse &s) { EXPECT_FALSE(s.realtime.seven_day.has_value()); }},
        {"empty seven_day",
         {set("/realtime/seven_day", "[]")},
         [](const StatusResponse &s) {
             ASSERT_TRUE(s.realtime.seven_day.has_value());
             EXPECT_TRUE(s.realtime.seven_day->empty());
         }},
        {"seven_day an object", {set("/realtime/seven_day", "{}")}, Failure{Kind::wrongType, "realtime.seven_day"}},
        {"a day without date fails the record",
         {removed("/realtime/seven_day/1/date")},
         Failure{Kind::missingKey, "realtime.seven_day[1].date"}},
        {"a day that is not an object",
         {set("/realtime/seven_day/0", "3")},
         Failure{Kind::wrongType, "realtime.seven_day[0]"}},
        {"a malformed day figure reads 0",
         {set("/realtime/seven_day/0/input_tokens", R"("many")")},
         [](const StatusResponse &s) { EXPECT_EQ(s.realtime.seven_day->at(0).inputTokens, 0); }},

        // Quota.
        {"null next_recovery_at",
         {set("/quota/next_recovery_at", "null")},
         [](const StatusResponse &s) { EXPECT_FALSE(s.quota.nextRecoveryAt.has_value()); }},
        {"an optional member of the wrong type still fails",
         {set("/quota/next_recovery_at", "1714572000")},
         Failure{Kind::wrongType, "quota.next_recovery_at"}},
        {"no burn_rate", {removed("/quota/burn_rate")}, Failure{Kind::missingKey, "quota.burn_rate"}},
        {"no tokens_per_minute",
         {removed("/quota/burn_rate/tokens_per_minute")},
         Failure{Kind::missingKey, "quota.burn_rate.tokens_per_minute"}},
        {"burn rate without its optional members",
         {removed("/quota/burn_rate/minutes_until_limit"), set("/quota/burn_rate/estimated_limit_at", "null")},
         [](const StatusResponse &s) {
             EXPECT_EQ(s.quota.burnRate, (BurnRate{0.5, 120, {}, {}}));
         }},
        {"a text for a plan tier only", {set("/quota/plan_tier", "1")}, Failure{Kind::wrongType, "quota.plan_tier"}},
        {"no percent_used", {removed("/quota/percent_used")}, Failure{Kind::missingKey, "quota.percent_used"}},
        {"window_hours with a fraction",
         {set("/quota/window_hours", "5.5")},
         Failure{Kind::wrongType, "quota.window_hours"}},

        // The Claude envelope: everything optional, nothing of the wrong type.
        {"empty envelope",
         {set("/quota/anthropic_quota", "{}")},
         [](const StatusResponse &s) { EXPECT_EQ(s.quota.anthropicQuota, AnthropicQuotaEnvelope{}); }},
        {"null envelope",
         {set("/quota/anthropic_quota", "null")},
         [](const StatusResponse &s) { EXPECT_FALSE(s.quota.anthropicQuota.has_value()); }},
        {"a text for five_hour_pct",
         {set("/quota/anthropic_quota/five_hour_pct", R"("41.5")")},
         Failure{Kind::wrongType, "quota.anthropic_quota.five_hour_pct"}},
        {"a number for subscription_type",
         {set("/quota/anthropic_quota/subscription_type", "1")},
         Failure{Kind::wrongType, "quota.anthropic_quota.subscription_type"}},
        {"a fraction for snapshot_age_seconds",
         {set("/quota/anthropic_quota/snapshot_age_seconds", "1.5")},
         Failure{Kind::wrongType, "quota.anthropic_quota.snapshot_age_seconds"}},
        {"envelope members that are null are absent",
         {set("/quota/anthropic_quota/opus_pct", "null")},
         [](const StatusResponse &s) {
             EXPECT_FALSE(s.quota.anthropicQuota->opusPct.has_value());
             EXPECT_EQ(s.quota.anthropicQuota->sonnetPct, 3.25);
         }},
    };
    runEditCases(statusJson, cases, decodeStatus);
}

TEST(StatusResponse, RejectsBodiesThatAreNotOneObject) {
    const std::vector<std::pair<QByteArray, Failure>> cases = {
        {"", {Kind::invalidJson, ""}},
        {"{\"realtime\":", {Kind::invalidJson, ""}},
        {"{} trailing", {Kind::invalidJson, ""}},
        {"[]", {Kind::wrongType, ""}},
        {"null", {Kind::wrongType, ""}},
        {"\"status\"", {Kind::wrongType, ""}},
        {"{\"quota\": \"\\ud800\"}", {Kind::invalidJson, ""}}, // a lone surrogate is no text
        {"\"\xff\"", {Kind::invalidJson, ""}},                 // nor are bytes that are not UTF-8
    };
    for (const auto &[body, failure] : cases) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(failsWith([&] { StatusResponse::decode(body); }, failure));
    }
}

TEST(QuotaAndRealtime, DecodeAsWholeRepliesOfTheirOwn) {
    const auto document = nlohmann::json::parse(statusJson);
    const QuotaResponse quota = QuotaResponse::decode(QByteArray::fromStdString(document["quota"].dump()));
    EXPECT_EQ(quota, StatusResponse::decode(QByteArray::fromStdString(statusJson)).quota);
    const RealtimeResponse realtime = RealtimeResponse::decode(QByteArray::fromStdString(document["realtime"].dump()));
    EXPECT_EQ(realtime.tokens.cacheCreation, 40);

    EXPECT_TRUE(
        failsWith([] { QuotaResponse::decode(R"({"plan_tier": "pro"})"); }, {Kind::missingKey, "plan_tier_source"}));
    EXPECT_TRUE(failsWith([] { RealtimeResponse::decode(R"({"tokens": {"input": 1}})"); },
                          {Kind::missingKey, "tokens.output"}));
}

} // namespace
