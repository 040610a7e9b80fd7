// The menu bar's quota value: the token text, the plan names, the title pieces, the merge with the Claude
// quota read from the vendor, and the tokens-per-minute estimate.
#include "quota/QuotaState.h"
#include "quota/AnthropicQuotaState.h"
#include "quota/TokenRate.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QThread>
#include <QTime>

#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace tarnwick;
using Source = AnthropicQuotaState::Source;

namespace tarnwick {
void PrintTo(const QuotaState &state, std::ostream *out) {
    *out << "{tokens " << state.usedTokens << ", requests " << state.usedRequests << "/" << state.limitRequests
         << ", tier \"" << state.planTier.toStdString() << "\", " << state.percentUsed << "%, offline "
         << state.isOffline << " \"" << state.offlineReason.toStdString() << "\", hasQuota " << state.hasQuota
         << ", real " << state.isRealQuota << ", anthropic " << state.anthropicState.has_value() << ", rate "
         << state.tokensPerMinute << "}";
}
} // namespace tarnwick

namespace {

const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// ---- The token text -------------------------------------------------------------------------------------

TEST(QuotaState, FormatsTokensCompactly) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0"},
        {999, "999"},
        {-5, "-5"},
        {-20, "-20"},
        {-1500000, "-1500000"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {1000, "1K"},
        {1001, "1K"},
        {1499, "1K"},
        {1500, "2K"}, // an exact tie goes to the even neighbour ...
        {2500, "2K"}, // ... both ways
        {3500, "4K"},
        {500500, "500K"},
        {12000, "12K"},
        {12345, "12K"},
        {999000, "999K"},
        {999499, "999K"},
        {999500, "1M"},
        {999999, "1M"},
        {1000000, "1M"},
        {1000500, "1.000M"}, // 1.0005 lies just below the tie in binary
        {1234500, "1.234M"},
        {1234567, "1.235M"},
        {2000500, "2.001M"},
        {1999999, "2.000M"},
        {2500000, "2.500M"},
        {3000000, "3M"},
        {999999999, "1000.000M"},
        {7000000000, "7000M"},
        {std::numeric_limits<qint64>::max(), "9223372036854.775M"},
    };
    // With a point under a locale that writes a decimal comma too.
    for (const char *localeName : tarnwick::test::ScopedLocale::numberLocales) {
        const tarnwick::test::ScopedLocale locale(localeName);
        for (const auto &[tokens, text] : cases) {
            SCOPED_TRACE(std::string(localeName) + " " + std::to_string(tokens));
            QuotaState state;
            state.usedTokens = tokens;
            EXPECT_EQ(state.formattedTokens(), text);
            EXPECT_EQ(QuotaState::formattedTokens(tokens), text);
        }
    }
}

// ---- Plan names -----------------------------------------------------------------------------------------

TEST(QuotaState, NamesThePlanTiers) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"pro", "Pro"},
        {"max5", "Max 5x"},
        {"max20", "Max 20x"},
        {"team", "Team"},
        {"team_premium", "Team Premium"},
        {"enterprise", "Enterprise"},
        {"free", "Free"},
        {"business", "Business"},
        {"", ""},
        {"Max 20x", "Max 20x"},
        {"Max 20X", "Max 20x"},
        {"MAX20", "Max20"}, // the table is matched exactly
        {"pay as you go", "Pay As You Go"},
        {"team_standard", "Team_standard"},
    };
    for (const auto &[tier, name] : cases) {
        SCOPED_TRACE(tier.toStdString());
        EXPECT_EQ(QuotaState::displayName(tier), name);
        QuotaState state;
        state.planTier = tier;
        EXPECT_EQ(state.planDisplayName(), name);
    }
    EXPECT_EQ(QuotaState::planNames().size(), 6u);
}

// ---- The initial value ----------------------------------------------------------------------------------

TEST(QuotaState, TheInitialValueIsOfflineWithoutAReasonAndFixedAtFirstUse) {
    const QuotaState &first = QuotaState::initial();
    EXPECT_EQ(first.usedTokens, 0);
    EXPECT_EQ(first.usedRequests, 0);
    EXPECT_EQ(first.limitRequests, 0);
    EXPECT_TRUE(first.planTier.isEmpty());
    EXPECT_EQ(first.percentUsed, 0);
    EXPECT_TRUE(first.isOffline);
    EXPECT_TRUE(first.offlineReason.isEmpty());
    EXPECT_TRUE(first.hasQuota);
    EXPECT_FALSE(first.isRealQuota);
    EXPECT_FALSE(first.anthropicState.has_value());
    EXPECT_EQ(first.tokensPerMinute, 0);
    ASSERT_TRUE(first.lastUpdated.isValid());
    EXPECT_LE(first.lastUpdated, QDateTime::currentDateTimeUtc());
    // Another test may have made it first; either way it never moves.
    QThread::msleep(5);
    EXPECT_EQ(QuotaState::initial().lastUpdated, first.lastUpdated);
    EXPECT_EQ(&QuotaState::initial(), &first);
}

// ---- The title pieces -----------------------------------------------------------------------------------

TEST(QuotaState, TitleMarksEstimatesAndOfflineTokens) {
    struct Case {
        bool real;
        bool offline;
        QString prefix;
        QString tokens;
    };
    const std::vector<Case> cases = {
        {false, false, "~", "12K"},
        {true, false, "", "12K"},
        {false, true, "~", "12K / offline"},
        {true, true, "", "12K / offline"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.real) + "/" + std::to_string(c.offline));
        QuotaState state;
        state.usedTokens = 12345;
        state.isRealQuota = c.real;
        state.isOffline = c.offline;
        EXPECT_EQ(state.percentPrefix(), c.prefix);
        EXPECT_EQ(state.tokenTitleText(), c.tokens);
    }
}

// ---- Merging with the Claude quota ----------------------------------------------------------------------

QuotaState serviceState() {
    QuotaState state;
    state.usedTokens = 48000;
    state.usedRequests = 120;
    state.limitRequests = 900;
    state.planTier = QStringLiteral("max5");
    state.percentUsed = 13.3;
    state.lastUpdated = start;
    state.isOffline = false;
    state.offlineReason = QStringLiteral("quota: 503 Server Error on /v1/usage/quota");
    state.hasQuota = false;
    state.isRealQuota = false;
    state.tokensPerMinute = 250;
    return state;
}

AnthropicQuotaState vendorReading() {
    AnthropicQuotaState state;
    state.source = Source::oauthAPI;
    state.fiveHourPct = 64.5;
    state.fiveHourResetsAt = start.addSecs(3600);
    state.sevenDayPct = 20;
    state.subscriptionType = QStringLiteral("max");
    state.rateLimitTier = QStringLiteral("default_claude_max_20x");
    state.lastUpdated = start.addSecs(30);
    return state;
}

TEST(QuotaState, OnlyAVendorReadingChangesTheServiceState) {
    for (const Source source : {Source::webCookies, Source::tandrelP90, Source::none}) {
        SCOPED_TRACE(int(source));
        AnthropicQuotaState reading = vendorReading();
        reading.source = source;
        EXPECT_EQ(serviceState().merging(reading), serviceState());
    }
    EXPECT_EQ(serviceState().merging(AnthropicQuotaState::empty()), serviceState());
}

struct MergeCase {
    std::string name;
    std::function<void(AnthropicQuotaState &)> reading;
    std::function<void(QuotaState &)> expected; // the changes to the service's state
};

TEST(QuotaState, MergesAVendorReading) {
    const std::vector<MergeCase> cases = {
        {"the five-hour figure becomes the real percentage and the plan's name the tier", [](AnthropicQuotaState &) {},
         [](QuotaState &s) {
             s.percentUsed = 64.5;
             s.isRealQuota = true;
             s.planTier = QStringLiteral("Max 20X");
             s.anthropicState = vendorReading();
         }},
        {"a plan without a multiplier", [](AnthropicQuotaState &r) { r.rateLimitTier.reset(); },
         [](QuotaState &s) {
             s.percentUsed = 64.5;
             s.isRealQuota = true;
             s.planTier = QStringLiteral("Max");
         }},
        {"without a plan code the service's tier stays", [](AnthropicQuotaState &r) { r.subscriptionType.reset(); },
         [](QuotaState &s) {
             s.percentUsed = 64.5;
             s.isRealQuota = true;
         }},
        {"a figure of 0 is a real 0", [](AnthropicQuotaState &r) { r.fiveHourPct = 0; },
         [](QuotaState &s) {
             s.percentUsed = 0;
             s.isRealQuota = true;
             s.planTier = QStringLiteral("Max 20X");
         }},
        {"a figure above 100 is not clamped", [](AnthropicQuotaState &r) { r.fiveHourPct = 112; },
         [](QuotaState &s) {
             s.percentUsed = 112;
             s.isRealQuota = true;
             s.planTier = QStringLiteral("Max 20X");
         }},
        {"a reading without a five-hour window keeps the service's estimate",
         [](AnthropicQuotaState &r) { r.fiveHourPct.reset(); },
         [](QuotaState &s) { s.planTier = QStringLiteral("Max 20X"); }},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        AnthropicQuotaState reading = vendorReading();
        c.reading(reading);
        QuotaState expected = serviceState();
        c.expected(expected);
        expected.anthropicState = reading;
        const QuotaState service = serviceState();
        EXPECT_EQ(service.merging(reading), expected);
        EXPECT_EQ(service, serviceState()) << "the receiver is not changed";
    }
}

TEST(QuotaState, AReadingWithoutAFiveHourWindowIsNeverShownAsReal) {
    AnthropicQuotaState reading = vendorReading();
    reading.fiveHourPct.reset();
    // Even a state that an earlier reading had made real goes back to being an estimate.
    QuotaState earlier = serviceState().merging(vendorReading());
    ASSERT_TRUE(earlier.isRealQuota);
    const QuotaState merged = earlier.merging(reading);
    EXPECT_FALSE(merged.isRealQuota);
    EXPECT_EQ(merged.percentPrefix(), "~");
    EXPECT_EQ(merged.anthropicState, reading);
}

TEST(QuotaState, MergingKeepsTheServicesPollFields) {
    QuotaState offline = serviceState();
    offline.isOffline = true;
    offline.offlineReason = QStringLiteral("The network is unreachable");
    offline.hasQuota = true;
    const QuotaState merged = offline.merging(vendorReading());
    EXPECT_TRUE(merged.isOffline);
    EXPECT_EQ(merged.offlineReason, "The network is unreachable");
    EXPECT_TRUE(merged.hasQuota);
    EXPECT_EQ(merged.usedTokens, 48000);
    EXPECT_EQ(merged.usedRequests, 120);
    EXPECT_EQ(merged.limitRequests, 900);
    EXPECT_EQ(merged.lastUpdated, start) << "the vendor's reading time is not the poll's";
    EXPECT_EQ(merged.tokensPerMinute, 250);
    EXPECT_EQ(merged.tokenTitleText(), "48K / offline");
}

TEST(QuotaState, EqualityCoversEveryField) {
    const QuotaState base = serviceState().merging(vendorReading());
    const std::vector<std::function<void(QuotaState &)>> changes = {
        [](QuotaState &s) { s.usedTokens += 1; },
        [](QuotaState &s) { s.usedRequests += 1; },
        [](QuotaState &s) { s.limitRequests += 1; },
        [](QuotaState &s) { s.planTier = QStringLiteral("Pro"); },
        [](QuotaState &s) { s.percentUsed += 0.5; },
        [](QuotaState &s) { s.lastUpdated = s.lastUpdated.addMSecs(1); },
        [](QuotaState &s) { s.isOffline = !s.isOffline; },
        [](QuotaState &s) { s.offlineReason.clear(); },
        [](QuotaState &s) { s.hasQuota = !s.hasQuota; },
        [](QuotaState &s) { s.isRealQuota = !s.isRealQuota; },
        [](QuotaState &s) { s.anthropicState->sevenDayPct = 21; },
        [](QuotaState &s) { s.anthropicState.reset(); },
        [](QuotaState &s) { s.tokensPerMinute = 251; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        QuotaState changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
    }
    QuotaState sameMoment = base;
    sameMoment.lastUpdated = base.lastUpdated.toOffsetFromUtc(7200);
    EXPECT_EQ(sameMoment, base) << "dates compare as moments";
}

// ---- Tokens per minute ----------------------------------------------------------------------------------

struct RateStep {
    qint64 tokens;
    double atSeconds;                              // after `start`
    double rate;                                   // what update() returns
    std::optional<std::pair<qint64, double>> last; // the sample kept afterwards
};

struct RateCase {
    std::string name;
    std::vector<RateStep> steps;
};

TEST(TokenRate, EstimatesTokensPerMinute) {
    const std::vector<RateCase> cases = {
        {"the first sample only starts the measurement", {{1000, 0, 0, {{1000, 0}}}}},
        {"600 tokens in a minute", {{1000, 0, 0, {{1000, 0}}}, {1600, 60, 600, {{1600, 60}}}}},
        {"a sample 10 s later changes nothing",
         {{1000, 0, 0, {{1000, 0}}}, {1600, 60, 600, {{1600, 60}}}, {2600, 70, 600, {{1600, 60}}}}},
        {"exactly 20 s apart counts", {{1000, 0, 0, {{1000, 0}}}, {1100, 20, 300, {{1100, 20}}}}},
        {"just under 20 s does not", {{1000, 0, 0, {{1000, 0}}}, {1100, 19.999, 0, {{1000, 0}}}}},
        {"a clock that went back changes nothing",
         {{1000, 0, 0, {{1000, 0}}}, {1600, 60, 600, {{1600, 60}}}, {1700, -100, 600, {{1600, 60}}}}},
        {"a falling total gives 0 once, then measures from the new sample",
         {{5000, 0, 0, {{5000, 0}}}, {100, 60, 0, {{100, 60}}}, {400, 120, 300, {{400, 120}}}}},
        {"a gap of 1,801 s gives 0 once, then measures from the new sample",
         {{1000, 0, 0, {{1000, 0}}}, {9000, 1801, 0, {{9000, 1801}}}, {9300, 1861, 300, {{9300, 1861}}}}},
        {"a gap of exactly 1,800 s still counts", {{0, 0, 0, {{0, 0}}}, {1800, 1800, 60, {{1800, 1800}}}}},
        {"an unchanged total gives 0",
         {{1000, 0, 0, {{1000, 0}}}, {1600, 60, 600, {{1600, 60}}}, {1600, 120, 0, {{1600, 120}}}}},
        {"totals at the ends of the range do not overflow",
         {{std::numeric_limits<qint64>::min(), 0, 0, {{std::numeric_limits<qint64>::min(), 0}}},
          {std::numeric_limits<qint64>::max(),
           60,
           18446744073709551615.0,
           {{std::numeric_limits<qint64>::max(), 60}}}}},
    };
    for (const RateCase &c : cases) {
        SCOPED_TRACE(c.name);
        TokenRate rate;
        EXPECT_EQ(rate.perMinute, 0);
        EXPECT_FALSE(rate.last.has_value());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const RateStep &step = c.steps[i];
            const QDateTime at = start.addMSecs(qint64(step.atSeconds * 1000));
            EXPECT_DOUBLE_EQ(rate.update(step.tokens, at), step.rate);
            EXPECT_DOUBLE_EQ(rate.perMinute, step.rate);
            ASSERT_EQ(rate.last.has_value(), step.last.has_value());
            if (step.last) {
                EXPECT_EQ(rate.last->tokens, step.last->first);
                EXPECT_EQ(rate.last->at, start.addMSecs(qint64(step.last->second * 1000)));
            }
        }
    }
}

} // namespace
