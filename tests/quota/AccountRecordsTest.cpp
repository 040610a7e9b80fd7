// The records of Claude Code's login and the Claude plan's quota: decoding the stored login and the vendor's
// usage reply, the sign-in state, the duration and plan texts, the quota state made from a reply, and the two
// bodies posted to the service.
#include "../service/RecordExpectations.h"

#include "quota/AnthropicQuotaState.h"
#include "quota/AnthropicUsageResponse.h"
#include "quota/ClaudeCredentialsFile.h"
#include "quota/ClaudeLoginPayload.h"
#include "quota/ClaudeOAuthCredentials.h"
#include "quota/ClaudeSignInState.h"
#include "quota/DurationText.h"
#include "quota/PlanDisplayName.h"
#include "quota/QuotaSnapshotPayload.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using nlohmann::json;
using Kind = DecodingError::Kind;

namespace tarnwick {
// Readable failure messages for the sign-in states.
void PrintTo(const ClaudeSignInState &state, std::ostream *out) {
    static const char *const names[] = {"ok", "endingSoon", "ended", "unknown"};
    *out << names[int(state.kind())] << '('
         << (state.date() ? state.date()->toString(Qt::ISODateWithMs).toStdString() : std::string("none")) << ')';
}
} // namespace tarnwick

namespace {

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

const QDateTime now = utc(2026, 3, 1, 9, 30);

qint64 msFromNow(double seconds) {
    return now.toMSecsSinceEpoch() + qint64(std::llround(seconds * 1000));
}

json parsed(const QByteArray &bytes) {
    return json::parse(bytes.toStdString());
}

// ---- The stored login -----------------------------------------------------------------------------------

const std::string credentialsJson = R"({
  "accessToken": "sk-ant-oat01-access",
  "refreshToken": "sk-ant-ort01-refresh",
  "expiresAt": 1772357400000,
  "scopes": ["user:inference"],
  "subscriptionType": "max",
  "rateLimitTier": "default_claude_max_20x",
  "refreshTokenExpiresAt": 1774949400000,
  "loginEnded": "2026-02-01"
})";

ClaudeOAuthCredentials decodeCredentials(const QByteArray &body) {
    return ClaudeOAuthCredentials::decode(body);
}

TEST(ClaudeOAuthCredentials, DecodesEveryMember) {
    const auto credentials = decodeCredentials(QByteArray::fromStdString(credentialsJson));
    EXPECT_EQ(credentials, (ClaudeOAuthCredentials{"sk-ant-oat01-access", QString("sk-ant-ort01-refresh"),
                                                   1772357400000, QString("max"), QString("default_claude_max_20x"),
                                                   qint64(1774949400000), QString("2026-02-01")}));
}

TEST(ClaudeOAuthCredentials, FollowsTheDecodingRulesOfEachMember) {
    const std::vector<EditCase<ClaudeOAuthCredentials>> cases = {
        {"only the two required members",
         {removed("/refreshToken"), removed("/subscriptionType"), set("/rateLimitTier", "null"),
          set("/refreshTokenExpiresAt", "null"), removed("/loginEnded")},
         [](const ClaudeOAuthCredentials &c) {
             EXPECT_EQ(c, (ClaudeOAuthCredentials{"sk-ant-oat01-access", {}, 1772357400000, {}, {}, {}, {}}));
         }},
        {"an empty access token is still a login",
         {set("/accessToken", R"("")")},
         [](const ClaudeOAuthCredentials &c) { EXPECT_TRUE(c.accessToken.isEmpty()); }},
        {"an expiry written with a zero fraction",
         {set("/expiresAt", "1772357400000.0")},
         [](const ClaudeOAuthCredentials &c) { EXPECT_EQ(c.expiresAt, 1772357400000); }},
        {"a login end of 0 decodes as 0",
         {set("/refreshTokenExpiresAt", "0")},
         [](const ClaudeOAuthCredentials &c) { EXPECT_EQ(c.refreshTokenExpiresAt, qint64(0)); }},
        {"no accessToken", {removed("/accessToken")}, Failure{Kind::missingKey, "accessToken"}},
        {"a null accessToken", {set("/accessToken", "null")}, Failure{Kind::nullValue, "accessToken"}},
        {"a number for accessToken", {set("/accessToken", "12")}, Failure{Kind::wrongType, "accessToken"}},
        {"no expiresAt", {removed("/expiresAt")}, Failure{Kind::missingKey, "expiresAt"}},
        {"a text expiresAt", {set("/expiresAt", R"("1772357400000")")}, Failure{Kind::wrongType, "expiresAt"}},
        {"a fractional expiresAt", {set("/expiresAt", "1772357400000.5")}, Failure{Kind::wrongType, "expiresAt"}},
        {"a number for refreshToken", {set("/refreshToken", "1")}, Failure{Kind::wrongType, "refreshToken"}},
        {"a number for subscriptionType",
         {set("/subscriptionType", "5")},
         Failure{Kind::wrongType, "subscriptionType"}},
        {"a text login end",
         {set("/refreshTokenExpiresAt", R"("soon")")},
         Failure{Kind::wrongType, "refreshTokenExpiresAt"}},
        {"a Boolean loginEnded", {set("/loginEnded", "true")}, Failure{Kind::wrongType, "loginEnded"}},
    };
    runEditCases(credentialsJson, cases, decodeCredentials);
}

TEST(ClaudeCredentialsFile, ReadsOnlyTheClaudeLogin) {
    const QByteArray full =
        QByteArray("{\"mcpOAuth\": {\"x\": 1}, \"claudeAiOauth\": ") + QByteArray::fromStdString(credentialsJson) + "}";
    const auto file = ClaudeCredentialsFile::decode(full);
    ASSERT_TRUE(file.claudeAiOauth.has_value());
    EXPECT_EQ(file.claudeAiOauth->accessToken, "sk-ant-oat01-access");

    EXPECT_FALSE(ClaudeCredentialsFile::decode("{}").claudeAiOauth.has_value());
    EXPECT_FALSE(ClaudeCredentialsFile::decode(R"({"claudeAiOauth": null})").claudeAiOauth.has_value());
    EXPECT_TRUE(failsWith([] { ClaudeCredentialsFile::decode(R"({"claudeAiOauth": {"expiresAt": 1}})"); },
                          Failure{Kind::missingKey, "claudeAiOauth.accessToken"}));
    EXPECT_TRUE(failsWith([] { ClaudeCredentialsFile::decode(R"({"claudeAiOauth": "token"})"); },
                          Failure{Kind::wrongType, "claudeAiOauth"}));
    EXPECT_TRUE(failsWith([] { ClaudeCredentialsFile::decode("[]"); }, Failure{Kind::wrongType, ""}));
    EXPECT_TRUE(failsWith([] { ClaudeCredentialsFile::decode("not json"); }, Failure{Kind::invalidJson, ""}));
}

// ---- The sign-in state ----------------------------------------------------------------------------------

ClaudeOAuthCredentials login(QString token, std::optional<qint64> loginEndMs, bool ended = false) {
    ClaudeOAuthCredentials credentials;
    credentials.accessToken = std::move(token);
    credentials.expiresAt = msFromNow(-3600); // the access token's expiry never matters here
    credentials.refreshTokenExpiresAt = loginEndMs;
    if (ended)
        credentials.loginEnded = QStringLiteral("signed out");
    return credentials;
}

struct SignInCase {
    const char *name;
    std::optional<ClaudeOAuthCredentials> credentials;
    ClaudeSignInState expected;
};

TEST(ClaudeSignInState, FollowsItsRulesInOrder) {
    const QDateTime weekAhead = now.addSecs(7 * 86400);
    const QDateTime past = now.addSecs(-60);
    const std::vector<SignInCase> cases = {
        {"no credentials", std::nullopt, ClaudeSignInState::unknown()},
        {"a token without a login end", login("token", std::nullopt), ClaudeSignInState::ok(std::nullopt)},
        {"a login end of 0 counts as none", login("token", 0), ClaudeSignInState::ok(std::nullopt)},
        {"a negative login end counts as none", login("token", -5), ClaudeSignInState::ok(std::nullopt)},
        {"a login end exactly now has ended", login("token", msFromNow(0)), ClaudeSignInState::ended(now)},
        {"a login end that has passed", login("token", past.toMSecsSinceEpoch()), ClaudeSignInState::ended(past)},
        {"a login end 86,399 s ahead ends soon", login("token", msFromNow(86399)),
         ClaudeSignInState::endingSoon(now.addSecs(86399))},
        {"a login end 86,399.999 s ahead still ends soon", login("token", msFromNow(86399.999)),
         ClaudeSignInState::endingSoon(now.addMSecs(86399999))},
        {"a login end exactly 86,400 s ahead is ok", login("token", msFromNow(86400)),
         ClaudeSignInState::ok(now.addSecs(86400))},
        {"an empty token marked as ended, whose end lies ahead", login("", weekAhead.toMSecsSinceEpoch(), true),
         ClaudeSignInState::ended(weekAhead)},
        {"an empty token marked as ended, without an end", login("", std::nullopt, true),
         ClaudeSignInState::ended(std::nullopt)},
        {"an empty token without the marker", login("", weekAhead.toMSecsSinceEpoch()), ClaudeSignInState::unknown()},
        {"an empty token whose end has passed, marker or not", login("", past.toMSecsSinceEpoch()),
         ClaudeSignInState::ended(past)},
        {"an empty token whose end has passed, with the marker", login("", past.toMSecsSinceEpoch(), true),
         ClaudeSignInState::ended(past)},
        {"the access token's own expiry plays no part", login("token", msFromNow(3 * 86400)),
         ClaudeSignInState::ok(now.addSecs(3 * 86400))},
    };
    for (const SignInCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClaudeSignInState(c.credentials, now), c.expected);
    }
}

TEST(ClaudeSignInState, ComparesKindAndDate) {
    EXPECT_EQ(ClaudeSignInState::ok(std::nullopt), ClaudeSignInState::ok(std::nullopt));
    EXPECT_NE(ClaudeSignInState::ok(now), ClaudeSignInState::ok(std::nullopt));
    EXPECT_NE(ClaudeSignInState::ok(now), ClaudeSignInState::ended(now));
    EXPECT_NE(ClaudeSignInState::endingSoon(now), ClaudeSignInState::endingSoon(now.addMSecs(1)));
    EXPECT_EQ(ClaudeSignInState::ended(now), ClaudeSignInState::ended(now.toOffsetFromUtc(3600)))
        << "the same instant in another zone";
    EXPECT_EQ(ClaudeSignInState::ok(now).endsAt(), now);
    EXPECT_EQ(ClaudeSignInState::ok(now).since(), std::nullopt);
    EXPECT_EQ(ClaudeSignInState::ended(now).since(), now);
    EXPECT_EQ(ClaudeSignInState::ended(now).endsAt(), std::nullopt);
}

// ---- The sign-in report ---------------------------------------------------------------------------------

struct LoginPayloadCase {
    const char *name;
    ClaudeSignInState state;
    std::optional<std::string> expectedJson; // none: never reported
};

TEST(ClaudeLoginPayload, WritesTheStateAndAlwaysTheEnd) {
    const std::vector<LoginPayloadCase> cases = {
        {"ok without an end", ClaudeSignInState::ok(std::nullopt), R"({"state": "ok", "ends_at": null})"},
        {"ok with an end", ClaudeSignInState::ok(utc(2026, 3, 1, 9, 30)),
         R"({"state": "ok", "ends_at": "2026-03-01T09:30:00Z"})"},
        {"ending soon, the fraction dropped", ClaudeSignInState::endingSoon(utc(2026, 3, 1, 9, 30, 59, 999)),
         R"({"state": "ending_soon", "ends_at": "2026-03-01T09:30:59Z"})"},
        {"ended, written in UTC", ClaudeSignInState::ended(utc(2026, 12, 31, 23, 0).toOffsetFromUtc(5 * 3600)),
         R"({"state": "ended", "ends_at": "2026-12-31T23:00:00Z"})"},
        {"ended without a date", ClaudeSignInState::ended(std::nullopt), R"({"state": "ended", "ends_at": null})"},
        {"unknown", ClaudeSignInState::unknown(), std::nullopt},
    };
    for (const LoginPayloadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ClaudeLoginPayload> payload = ClaudeLoginPayload::from(c.state);
        ASSERT_EQ(payload.has_value(), c.expectedJson.has_value());
        if (!payload)
            continue;
        EXPECT_EQ(json(*payload), json::parse(*c.expectedJson));
        EXPECT_EQ(json(*payload).size(), 2u);
    }
}

TEST(ClaudeLoginPayload, EqualityIsByStateAndDate) {
    EXPECT_EQ((ClaudeLoginPayload{"ok", std::nullopt}), (ClaudeLoginPayload{"ok", std::nullopt}));
    EXPECT_NE((ClaudeLoginPayload{"ok", now}), (ClaudeLoginPayload{"ok", std::nullopt}));
    EXPECT_NE((ClaudeLoginPayload{"ok", now}), (ClaudeLoginPayload{"ended", now}));
    EXPECT_EQ(ClaudeLoginPayload::wireDate(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31T23:59:59Z")
        << "a fraction before 1970 is dropped toward the earlier second too";
}

// ---- Duration and expiry texts --------------------------------------------------------------------------

TEST(FormatDuration, GivesWholeMinutesHoursAndDays) {
    const std::vector<std::pair<double, QString>> cases = {
        {0, "0m"},         {59, "0m"},           {59.999, "0m"},
        {60, "1m"},        {3599, "59m"},        {3600, "1h 0m"},
        {5400, "1h 30m"},  {86399, "23h 59m"},   {86400, "1d 0h"},
        {183600, "2d 3h"}, {90000, "1d 1h"},     {86400.0 * 400 + 3599, "400d 0h"},
        {-5, "0m"},        {std::nan(""), "0m"}, {-std::numeric_limits<double>::infinity(), "0m"},
    };
    for (const auto &[seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatDuration(seconds), text);
    }
    EXPECT_FALSE(formatDuration(std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_FALSE(formatDuration(1e300).isEmpty());
}

TEST(ClaudeOAuthCredentials, ExpiryTextSaysHowLongTheAccessTokenHasLeft) {
    const std::vector<std::pair<double, QString>> cases = {
        {-90, "expired 1m ago"},         {59, "valid for 0m"},    {25 * 3600, "valid for 1d 1h"},
        {0, "expired 0m ago"},           {0.001, "valid for 0m"}, {-2 * 86400 - 7200, "expired 2d 2h ago"},
        {3600 + 120, "valid for 1h 2m"},
    };
    for (const auto &[seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        ClaudeOAuthCredentials credentials;
        credentials.accessToken = QStringLiteral("sk-ant-oat01-secret");
        credentials.expiresAt = msFromNow(seconds);
        EXPECT_EQ(credentials.expiryText(now), text);
        EXPECT_FALSE(credentials.expiryText(now).contains(QStringLiteral("secret")));
    }
    ClaudeOAuthCredentials extreme;
    extreme.expiresAt = std::numeric_limits<qint64>::min();
    EXPECT_TRUE(extreme.expiryText(now).startsWith(QStringLiteral("expired ")));
}

// ---- Plan names -----------------------------------------------------------------------------------------

struct PlanCase {
    std::optional<QString> subscriptionType;
    std::optional<QString> rateLimitTier;
    std::optional<QString> expected;
};

TEST(PlanDisplayName, NamesThePlanAndItsMultiplier) {
    const std::vector<PlanCase> cases = {
        {"max", "default_max_20x", "Max 20X"},
        {"max", "default_max_5x", "Max 5X"},
        {"pro", std::nullopt, "Pro"},
        {"claude_pro_annual", "default", "Pro"},
        {"claude_team", "standard", "Team"},
        {"claude_team", "team_5x_pool", "Team 5X"},
        {"claude_enterprise", std::nullopt, "Enterprise"},
        {std::nullopt, "default_max_20x", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"max", "default_max_20X", "Max"},
        {"max", "tier_12x_then_3x", "Max 12X"},
        {"max", "x5", "Max"},
        {"claude_max_5x", std::nullopt, "Max"},
        {"legacy_max20_plan", std::nullopt, "Max"},
        {"claude_MAX_5X", std::nullopt, "Max_5x"},
        {"Pro", std::nullopt, "Pro"},
        {"PRO", std::nullopt, "Pro"},
        {"claude_business", std::nullopt, "Business"},
        {"claude_free claude_trial", std::nullopt, "Free Trial"},
        {"free", "default_claude_ai", "Free"},
        {"", std::nullopt, ""},
        {"", "1x", " 1X"},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.subscriptionType.value_or("<absent>").toStdString() + " / " +
                     c.rateLimitTier.value_or("<absent>").toStdString());
        EXPECT_EQ(planDisplayName(c.subscriptionType, c.rateLimitTier), c.expected);
    }
}

TEST(PlanDisplayName, CapitalisesEachWhiteSpaceSeparatedWord) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"business", "Business"},
        {"max 20x", "Max 20x"},
        {"Max 20x", "Max 20x"},
        {"TEAM premium", "Team Premium"},
        {"team_premium", "Team_premium"},
        {"  two\tspaced ", "  Two\tSpaced "},
        {"", ""},
        {"élan vital", "Élan Vital"},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(capitalizedWords(text), expected);
    }
}

// ---- The vendor's usage reply ---------------------------------------------------------------------------

const std::string usageJson = R"({
  "five_hour": {"utilization": 42.5, "resets_at": "2026-03-01T12:00:00.123456+00:00"},
  "seven_day": {"utilization": 18, "resets_at": "2026-03-05T08:00:00Z"},
  "seven_day_oauth_apps": null,
  "seven_day_sonnet": {"utilization": 7.25, "resets_at": "2026-03-05T08:00:00Z"},
  "seven_day_opus": {"utilization": 0, "resets_at": null},
  "extra_usage": {"is_enabled": true, "used_credits": 1234, "monthly_limit": 5000, "utilization": 24.68}
})";

AnthropicUsageResponse decodeUsage(const QByteArray &body) {
    return AnthropicUsageResponse::decode(body);
}

TEST(AnthropicUsageResponse, DecodesEveryMember) {
    const auto usage = decodeUsage(QByteArray::fromStdString(usageJson));
    EXPECT_EQ(usage.fiveHour, (UtilizationWindow{42.5, QString("2026-03-01T12:00:00.123456+00:00")}));
    EXPECT_EQ(usage.sevenDay, (UtilizationWindow{18, QString("2026-03-05T08:00:00Z")}));
    EXPECT_EQ(usage.sevenDaySonnet, (UtilizationWindow{7.25, QString("2026-03-05T08:00:00Z")}));
    EXPECT_EQ(usage.sevenDayOpus, (UtilizationWindow{0, std::nullopt}));
    EXPECT_EQ(usage.extraUsage, (ExtraUsage{true, 1234, 5000}));
}

TEST(AnthropicUsageResponse, FollowsTheDecodingRulesOfEachMember) {
    const std::vector<EditCase<AnthropicUsageResponse>> cases = {
        {"an empty object",
         {removed("/five_hour"), removed("/seven_day"), removed("/seven_day_sonnet"), removed("/seven_day_opus"),
          removed("/extra_usage")},
         [](const AnthropicUsageResponse &r) { EXPECT_EQ(r, AnthropicUsageResponse{}); }},
        {"a null window is absent",
         {set("/five_hour", "null")},
         [](const AnthropicUsageResponse &r) {
             EXPECT_FALSE(r.fiveHour.has_value());
             EXPECT_TRUE(r.sevenDay.has_value());
         }},
        {"null extra usage is absent",
         {set("/extra_usage", "null")},
         [](const AnthropicUsageResponse &r) { EXPECT_FALSE(r.extraUsage.has_value()); }},
        {"extra usage without amounts",
         {removed("/extra_usage/used_credits"), set("/extra_usage/monthly_limit", "null")},
         [](const AnthropicUsageResponse &r) {
             EXPECT_EQ(r.extraUsage, (ExtraUsage{true, {}, {}}));
         }},
        {"a reset text is kept as written",
         {set("/five_hour/resets_at", R"("tomorrow")")},
         [](const AnthropicUsageResponse &r) { EXPECT_EQ(r.fiveHour->resetsAt, QString("tomorrow")); }},
        {"a window without utilization",
         {removed("/five_hour/utilization")},
         Failure{Kind::missingKey, "five_hour.utilization"}},
        {"a null utilization",
         {set("/seven_day/utilization", "null")},
         Failure{Kind::nullValue, "seven_day.utilization"}},
        {"a text utilization",
         {set("/seven_day_opus/utilization", R"("5")")},
         Failure{Kind::wrongType, "seven_day_opus.utilization"}},
        {"a number for resets_at",
         {set("/seven_day_sonnet/resets_at", "1")},
         Failure{Kind::wrongType, "seven_day_sonnet.resets_at"}},
        {"a window that is a number", {set("/five_hour", "42")}, Failure{Kind::wrongType, "five_hour"}},
        {"extra usage without is_enabled",
         {removed("/extra_usage/is_enabled")},
         Failure{Kind::missingKey, "extra_usage.is_enabled"}},
        {"a number for is_enabled",
         {set("/extra_usage/is_enabled", "1")},
         Failure{Kind::wrongType, "extra_usage.is_enabled"}},
        {"a text amount",
         {set("/extra_usage/used_credits", R"("12")")},
         Failure{Kind::wrongType, "extra_usage.used_credits"}},
    };
    runEditCases(usageJson, cases, decodeUsage);
    EXPECT_TRUE(failsWith([] { decodeUsage("[]"); }, Failure{Kind::wrongType, ""}));
    EXPECT_TRUE(failsWith([] { decodeUsage(""); }, Failure{Kind::invalidJson, ""}));
}

// ---- The quota state made from a reply ------------------------------------------------------------------

ClaudeOAuthCredentials planCredentials() {
    ClaudeOAuthCredentials credentials;
    credentials.accessToken = QStringLiteral("sk-ant-oat01-access");
    credentials.expiresAt = msFromNow(3600);
    credentials.subscriptionType = QStringLiteral("max");
    credentials.rateLimitTier = QStringLiteral("default_claude_max_20x");
    return credentials;
}

TEST(AnthropicQuotaState, TheEmptyStateHasReadNothing) {
    const AnthropicQuotaState empty = AnthropicQuotaState::empty();
    EXPECT_EQ(empty.source, AnthropicQuotaState::Source::none);
    EXPECT_FALSE(empty.isVendorReading());
    EXPECT_FALSE(empty.fiveHourPct || empty.fiveHourResetsAt || empty.sevenDayPct || empty.sevenDayResetsAt ||
                 empty.sonnetPct || empty.opusPct || empty.usedCredits || empty.monthlyLimit ||
                 empty.subscriptionType || empty.rateLimitTier);
    EXPECT_FALSE(empty.extraUsageEnabled);
    ASSERT_TRUE(empty.lastUpdated.isValid());
    EXPECT_GT(empty.lastUpdated.secsTo(QDateTime::currentDateTimeUtc()), 1000LL * 365 * 86400)
        << "every age test counts it as old";
    EXPECT_EQ(empty, AnthropicQuotaState{});
}

TEST(AnthropicQuotaState, IsMadeFromAUsageReply) {
    const auto usage = decodeUsage(QByteArray::fromStdString(usageJson));
    const AnthropicQuotaState state = AnthropicQuotaState::fromUsage(usage, planCredentials(), now);

    AnthropicQuotaState expected;
    expected.source = AnthropicQuotaState::Source::oauthAPI;
    expected.fiveHourPct = 42.5;
    expected.fiveHourResetsAt = utc(2026, 3, 1, 12, 0, 0, 123);
    expected.sevenDayPct = 18;
    expected.sevenDayResetsAt = utc(2026, 3, 5, 8);
    expected.sonnetPct = 7.25;
    expected.opusPct = 0;
    expected.extraUsageEnabled = true;
    expected.usedCredits = 12.34;
    expected.monthlyLimit = 50;
    expected.subscriptionType = QStringLiteral("max");
    expected.rateLimitTier = QStringLiteral("default_claude_max_20x");
    expected.lastUpdated = now;
    EXPECT_EQ(state, expected);
    EXPECT_TRUE(state.isVendorReading());
}

struct FromUsageCase {
    std::string name;
    std::vector<Edit> edits;
    std::function<void(const AnthropicQuotaState &)> check;
};

TEST(AnthropicQuotaState, FollowsTheRulesOfEachWindow) {
    const std::vector<FromUsageCase> cases = {
        {"extra usage switched off keeps no amounts",
         {set("/extra_usage/is_enabled", "false")},
         [](const AnthropicQuotaState &s) {
             EXPECT_FALSE(s.extraUsageEnabled);
             EXPECT_FALSE(s.usedCredits.has_value());
             EXPECT_FALSE(s.monthlyLimit.has_value());
         }},
        {"no extra usage",
         {removed("/extra_usage")},
         [](const AnthropicQuotaState &s) {
             EXPECT_FALSE(s.extraUsageEnabled);
             EXPECT_FALSE(s.usedCredits.has_value());
         }},
        {"extra usage on without a limit",
         {removed("/extra_usage/monthly_limit")},
         [](const AnthropicQuotaState &s) {
             EXPECT_TRUE(s.extraUsageEnabled);
             EXPECT_EQ(s.usedCredits, 12.34);
             EXPECT_FALSE(s.monthlyLimit.has_value());
         }},
        {"a reset text that is not a date-time leaves the time absent",
         {set("/five_hour/resets_at", R"("in five hours")")},
         [](const AnthropicQuotaState &s) {
             EXPECT_EQ(s.fiveHourPct, 42.5);
             EXPECT_FALSE(s.fiveHourResetsAt.has_value());
         }},
        {"a reset date without a zone is not a date-time",
         {set("/seven_day/resets_at", R"("2026-03-05T08:00:00")")},
         [](const AnthropicQuotaState &s) { EXPECT_FALSE(s.sevenDayResetsAt.has_value()); }},
        {"a reset time with an offset",
         {set("/seven_day/resets_at", R"("2026-03-05T10:00:00+02:00")")},
         [](const AnthropicQuotaState &s) { EXPECT_EQ(s.sevenDayResetsAt, utc(2026, 3, 5, 8)); }},
        {"no five-hour window",
         {removed("/five_hour")},
         [](const AnthropicQuotaState &s) {
             EXPECT_FALSE(s.fiveHourPct.has_value());
             EXPECT_FALSE(s.fiveHourResetsAt.has_value());
             EXPECT_EQ(s.sevenDayPct, 18);
         }},
        {"no model windows",
         {set("/seven_day_sonnet", "null"), removed("/seven_day_opus")},
         [](const AnthropicQuotaState &s) {
             EXPECT_FALSE(s.sonnetPct.has_value());
             EXPECT_FALSE(s.opusPct.has_value());
         }},
        {"utilization is kept as sent, not clamped",
         {set("/five_hour/utilization", "137.5")},
         [](const AnthropicQuotaState &s) { EXPECT_EQ(s.fiveHourPct, 137.5); }},
    };
    for (const FromUsageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = decodeUsage(edited(usageJson, c.edits));
        c.check(AnthropicQuotaState::fromUsage(usage, planCredentials(), now));
    }
}

TEST(AnthropicQuotaState, TakesThePlanCodesFromTheCredentials) {
    ClaudeOAuthCredentials credentials = planCredentials();
    credentials.subscriptionType.reset();
    credentials.rateLimitTier.reset();
    const AnthropicQuotaState state = AnthropicQuotaState::fromUsage(AnthropicUsageResponse{}, credentials, now);
    EXPECT_FALSE(state.subscriptionType.has_value());
    EXPECT_FALSE(state.rateLimitTier.has_value());
    EXPECT_EQ(state.source, AnthropicQuotaState::Source::oauthAPI);
    EXPECT_EQ(state.lastUpdated, now);
}

TEST(AnthropicQuotaState, EqualityCoversEveryField) {
    const auto usage = decodeUsage(QByteArray::fromStdString(usageJson));
    const AnthropicQuotaState base = AnthropicQuotaState::fromUsage(usage, planCredentials(), now);
    const std::vector<std::function<void(AnthropicQuotaState &)>> changes = {
        [](AnthropicQuotaState &s) { s.source = AnthropicQuotaState::Source::tandrelP90; },
        [](AnthropicQuotaState &s) { s.fiveHourPct = 42.6; },
        [](AnthropicQuotaState &s) { s.fiveHourResetsAt.reset(); },
        [](AnthropicQuotaState &s) { s.sevenDayPct.reset(); },
        [](AnthropicQuotaState &s) { s.sevenDayResetsAt = s.sevenDayResetsAt->addMSecs(1); },
        [](AnthropicQuotaState &s) { s.sonnetPct = 1; },
        [](AnthropicQuotaState &s) { s.opusPct.reset(); },
        [](AnthropicQuotaState &s) { s.extraUsageEnabled = false; },
        [](AnthropicQuotaState &s) { s.usedCredits = 0; },
        [](AnthropicQuotaState &s) { s.monthlyLimit.reset(); },
        [](AnthropicQuotaState &s) { s.subscriptionType = QStringLiteral("pro"); },
        [](AnthropicQuotaState &s) { s.rateLimitTier.reset(); },
        [](AnthropicQuotaState &s) { s.lastUpdated = s.lastUpdated.addSecs(1); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        AnthropicQuotaState changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
    }
}

// ---- The snapshot body ----------------------------------------------------------------------------------

struct SnapshotCase {
    std::string name;
    std::vector<Edit> edits;
    std::string expectedJson;
};

TEST(QuotaSnapshotPayload, WritesOnlyWhatTheReplyAndCredentialsGive) {
    const std::vector<SnapshotCase> cases = {
        {"every member",
         {},
         R"({"five_hour_pct": 42.5, "five_hour_resets_at": "2026-03-01T12:00:00.123456+00:00",
             "seven_day_pct": 18, "seven_day_resets_at": "2026-03-05T08:00:00Z", "sonnet_pct": 7.25,
             "opus_pct": 0, "extra_credits_used": 12.34, "monthly_limit": 50, "subscription_type": "max",
             "rate_limit_tier": "default_claude_max_20x"})"},
        {"only five_hour",
         {removed("/seven_day"), removed("/seven_day_sonnet"), removed("/seven_day_opus"), removed("/extra_usage")},
         R"({"five_hour_pct": 42.5, "five_hour_resets_at": "2026-03-01T12:00:00.123456+00:00",
             "subscription_type": "max", "rate_limit_tier": "default_claude_max_20x"})"},
        {"only five_hour, without a reset text",
         {removed("/five_hour/resets_at"), removed("/seven_day"), set("/seven_day_sonnet", "null"),
          removed("/seven_day_opus"), removed("/extra_usage")},
         R"({"five_hour_pct": 42.5, "subscription_type": "max", "rate_limit_tier": "default_claude_max_20x"})"},
        {"extra usage switched off sends no amounts",
         {set("/extra_usage/is_enabled", "false"), removed("/seven_day_sonnet"), removed("/seven_day_opus")},
         R"({"five_hour_pct": 42.5, "five_hour_resets_at": "2026-03-01T12:00:00.123456+00:00",
             "seven_day_pct": 18, "seven_day_resets_at": "2026-03-05T08:00:00Z", "subscription_type": "max",
             "rate_limit_tier": "default_claude_max_20x"})"},
        {"a reset text that is no date is still sent unchanged",
         {set("/five_hour/resets_at", R"("soon-ish")"), removed("/seven_day"), removed("/seven_day_sonnet"),
          removed("/seven_day_opus"), set("/extra_usage/used_credits", "null")},
         R"({"five_hour_pct": 42.5, "five_hour_resets_at": "soon-ish", "monthly_limit": 50,
             "subscription_type": "max", "rate_limit_tier": "default_claude_max_20x"})"},
    };
    for (const SnapshotCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = decodeUsage(edited(usageJson, c.edits));
        const json written = QuotaSnapshotPayload::fromUsage(usage, planCredentials());
        EXPECT_EQ(written, json::parse(c.expectedJson)) << written.dump();
        for (const auto &item : written.items())
            EXPECT_FALSE(item.value().is_null()) << item.key();
    }
}

TEST(QuotaSnapshotPayload, AnEmptyReplyWithoutPlanCodesIsAnEmptyObject) {
    ClaudeOAuthCredentials credentials = planCredentials();
    credentials.subscriptionType.reset();
    credentials.rateLimitTier.reset();
    const json written = QuotaSnapshotPayload::fromUsage(AnthropicUsageResponse{}, credentials);
    EXPECT_EQ(written, json::object());
}

TEST(QuotaSnapshotPayload, DividesTheAmountsBy100) {
    const auto usage =
        decodeUsage(R"({"extra_usage": {"is_enabled": true, "used_credits": 1, "monthly_limit": 99999}})");
    const QuotaSnapshotPayload payload = QuotaSnapshotPayload::fromUsage(usage, ClaudeOAuthCredentials{});
    EXPECT_EQ(payload.extraCreditsUsed, 0.01);
    EXPECT_EQ(payload.monthlyLimit, 999.99);
    EXPECT_EQ(parsed(QByteArray::fromStdString(json(payload).dump())), json::parse(R"({"extra_credits_used": 0.01,
        "monthly_limit": 999.99})"))
        << "the amounts survive the trip through the wire form";
}

} // namespace
