/*
 * Checks how one pass over a session's running totals becomes the growth to send and the state to
 * remember. Each test gives VibeMetricDelta::apply the totals, the line counts, the previous
 * state, two file marks and a fixed time, then looks at the optional delta and the returned state.
 * That state holds the baselines for the next pass, so a longer history is tested by feeding each
 * returned state into the following call.
 */
#include "usage/VibeMetricDelta.h"

#include <gtest/gtest.h>

#include <climits>

using tarnwick::VibeFolderState;
using tarnwick::VibeLineCounts;
using tarnwick::VibeMetricDelta;
using tarnwick::VibeSessionStats;

namespace {

// The 678 milliseconds are there to be dropped: every expected timestamp ends at 03:04:05Z.
const QDateTime now = QDateTime::fromString(QStringLiteral("2025-01-02T03:04:05.678Z"), Qt::ISODateWithMs);

VibeSessionStats stats(std::int64_t prompt, std::int64_t completion, double cost) {
    return VibeSessionStats{"s-1", std::nullopt, "devstral", std::nullopt, prompt, completion, cost};
}

// The state a committed pass over `totals` leaves.
VibeFolderState committed(std::int64_t prompt, std::int64_t completion, double cost) {
    // Starting from the default state makes this a first pass, so the result has the session
    // marked as emitted and the given totals as baselines. The 1 and 0 become metaMtimeMs and
    // messagesParsedBytes.
    return VibeMetricDelta::apply(stats(prompt, completion, cost), {}, VibeFolderState{}, 1, 0, now).state;
}

} // namespace

TEST(VibeMetricDeltaTest, TimestampsAreUtcToWholeSeconds) {
    EXPECT_EQ(VibeMetricDelta::timestampOf(now), "2025-01-02T03:04:05Z");
    // 04:04:05 at +01:00 is the same instant as 03:04:05Z, so the hour has to be converted and not
    // merely relabelled.
    const QDateTime offset = QDateTime::fromString(QStringLiteral("2025-01-02T04:04:05+01:00"), Qt::ISODate);
    EXPECT_EQ(VibeMetricDelta::timestampOf(offset), "2025-01-02T03:04:05Z");
}

TEST(VibeMetricDeltaTest, AFirstPassCarriesTheWholeTotalsAndCountsTheSession) {
    const auto pass = VibeMetricDelta::apply(stats(1000, 200, 0.05), VibeLineCounts{2, 0}, VibeFolderState{},
                                             1735787045123, 345, now);
    ASSERT_TRUE(pass.delta);
    // All baselines start at zero, so the growth equals the totals: 1000 - 0 input and 200 - 0
    // output.
    EXPECT_EQ(*pass.delta, (VibeMetricDelta{"s-1", "devstral", "2025-01-02T03:04:05Z", 1000, 200, 0.05, 2, 0, true}));
    EXPECT_EQ(pass.state, (VibeFolderState{1735787045123, 345, 1000, 200, 0.05, std::string("s-1"),
                                           std::string("devstral"), true}));
}

TEST(VibeMetricDeltaTest, ANewSessionWithoutGrowthStillGivesItsSessionCount) {
    const auto pass = VibeMetricDelta::apply(stats(0, 0, 0), {}, VibeFolderState{}, 0, 0, now);
    ASSERT_TRUE(pass.delta);
    // The session flag alone is enough for a delta here, although every amount in it is zero.
    EXPECT_EQ(*pass.delta, (VibeMetricDelta{"s-1", "devstral", "2025-01-02T03:04:05Z", 0, 0, 0, 0, 0, true}));
}

TEST(VibeMetricDeltaTest, NothingGrownGivesNoDeltaButANewState) {
    // This state already has emittedSession set, so equal totals leave nothing to report, unlike
    // for a new session.
    const VibeFolderState before = committed(1000, 200, 0.05);
    const auto pass = VibeMetricDelta::apply(stats(1000, 200, 0.05), {}, before, 99, 500, now);
    EXPECT_FALSE(pass.delta);
    // The file marks move on even without a delta, from 1 to 99 and from 0 to 500.
    EXPECT_EQ(pass.state.metaMtimeMs, 99);
    EXPECT_EQ(pass.state.messagesParsedBytes, 500);
    EXPECT_TRUE(pass.state.emittedSession);
}

TEST(VibeMetricDeltaTest, OnlyGrowthIsSentAndAFallBecomesTheNewBaseline) {
    struct Step {
        VibeSessionStats totals;
        VibeLineCounts lines;
        bool delta;
        std::int64_t input, output;
        double cost;
    };
    const Step steps[] = {
        {stats(1000, 200, 0.05), {}, true, 1000, 200, 0.05},
        {stats(1000, 200, 0.05), {}, false, 0, 0, 0},
        {stats(1500, 200, 0.05), {}, true, 500, 0, 0},
        {stats(400, 250, 0.05), {}, true, 0, 50, 0},    // the prompt total fell: no growth, new baseline
        {stats(400, 100, 0.04), {}, false, 0, 0, 0},    // everything fell
        {stats(450, 100, 0.04), {}, true, 50, 0, 0},    // counts from the lower baseline
        {stats(450, 100, 0.14), {}, true, 0, 0, 0.1},   // cost only
        {stats(450, 100, 0.14), {0, 3}, true, 0, 0, 0}, // lines only
    };
    VibeFolderState state;
    // The order of the steps matters: each one is measured against the totals of the step before
    // it.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step &step = steps[i];
        const auto pass = VibeMetricDelta::apply(step.totals, step.lines, state, 1, 0, now);
        // A mismatch ends the test, since the later steps build on this state.
        ASSERT_EQ(pass.delta.has_value(), step.delta) << "step " << i;
        if (pass.delta) {
            EXPECT_EQ(pass.delta->inputTokens, step.input) << "step " << i;
            EXPECT_EQ(pass.delta->outputTokens, step.output) << "step " << i;
            // 0.14 - 0.04 need not be exactly 0.1 in binary floating point, hence the tolerance.
            // The stored total below is an unchanged copy and is compared exactly.
            EXPECT_NEAR(pass.delta->cost, step.cost, 1e-12) << "step " << i;
            EXPECT_EQ(pass.delta->locRemoved, step.lines.removed) << "step " << i;
            EXPECT_EQ(pass.delta->isNewSession, i == 0) << "step " << i;
        }
        // Checked on steps without a delta too. Step 3 replaces 1500 by 400, which is why step 5
        // with 450 gives 50.
        EXPECT_EQ(pass.state.lastPromptTokens, step.totals.promptTokens) << "step " << i;
        EXPECT_EQ(pass.state.lastCompletionTokens, step.totals.completionTokens) << "step " << i;
        EXPECT_EQ(pass.state.lastCost, step.totals.cost) << "step " << i;
        state = pass.state;
    }
}

TEST(VibeMetricDeltaTest, ExtremeTotalsDoNotOverflow) {
    VibeFolderState before = committed(0, 0, 0);
    // INT64_MAX - INT64_MIN is 2^64 - 1, which no signed 64-bit integer can hold, while INT64_MAX
    // - 5 for the completion tokens still fits.
    before.lastPromptTokens = INT64_MIN;
    before.lastCompletionTokens = 5;
    const auto pass = VibeMetricDelta::apply(stats(INT64_MAX, INT64_MAX, 1e308), {}, before, 1, 0, now);
    ASSERT_TRUE(pass.delta);
    EXPECT_EQ(pass.delta->inputTokens, 0); // beyond the 64-bit range: no growth rather than a wrap
    EXPECT_EQ(pass.delta->outputTokens, INT64_MAX - 5);
    before.lastCost = -1e308;
    const auto infinite = VibeMetricDelta::apply(stats(0, 0, 1e308), {}, before, 1, 0, now);
    EXPECT_EQ(infinite.delta->cost, 0.0);
}
