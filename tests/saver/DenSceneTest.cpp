// The den's simulation, stepped with chosen time steps: the drop rate and its countdown, the pile, Pemble's
// hauls, the neon sign and the bubbles.
#include "saver/DenScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarnwick;
using Kind = DenScene::Phase::Kind;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Steps `scene` in steps of dt until `done` holds, at most `limit` seconds; false when it never did.
template <typename Done> bool stepUntil(DenScene &scene, double dt, double limit, Done done) {
    for (double spent = 0; spent <= limit; spent += dt) {
        if (done(scene)) {
            return true;
        }
        scene.step(dt);
    }
    return done(scene);
}

// A scene in live mode with `count` landed shells and Pemble just setting off from home.
DenScene withPile(int count) {
    DenScene scene;
    scene.liveMode = true;
    for (int i = 0; i < count; ++i) {
        scene.drop();
    }
    // Land them all in one step; Pemble sets off in the same step.
    scene.step(3);
    return scene;
}

TEST(DenScene, DropRateFollowsTheLogCurveBetweenItsFloorAndCeiling) {
    struct Case {
        double rate;
        double expected;
    };
    const std::vector<Case> cases{
        {nan, 0},
        {-5, 0},
        {0, 0},
        {1, 3},
        {847, 3},
        {849, 4 + 14 * std::log10(0.849)},
        {1000, 4},
        {10'000, 18},
        {100'000, 32},
        {372'000, 4 + 14 * std::log10(372)},
        {372'800, 40},
        {1e9, 40},
        {std::numeric_limits<double>::infinity(), 40},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(DenScene::shellsPerMinute(c.rate), c.expected, 1e-9) << c.rate;
    }
    // The edges of the curve lie where the text says.
    EXPECT_LT(DenScene::shellsPerMinute(848), 3.0001);
    EXPECT_GT(DenScene::shellsPerMinute(849), 3);
    EXPECT_LT(DenScene::shellsPerMinute(372'700), 40);
}

TEST(DenScene, SlotTableHasRowsOfFiveFourAndThree) {
    const std::vector<DenScene::Point> expected{{684, 78},  {730, 78},  {776, 78},  {822, 78},  {868, 78},  {707, 108},
                                                {753, 108}, {799, 108}, {845, 108}, {730, 138}, {776, 138}, {822, 138}};
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(DenScene::slotPosition(slot), expected[std::size_t(slot)]) << slot;
    }
}

TEST(DenScene, FirstRateShellAfterOneAndAHalfSecondsThenOneEachInterval) {
    DenScene scene;
    scene.tokensPerMinute = 10'000; // 18 a minute: every 3.333 s
    const double dt = 1.0 / 60;
    std::vector<double> drops;
    int seen = 0;
    while (scene.time < 12) {
        scene.step(dt);
        if (scene.dropped() != seen) {
            seen = scene.dropped();
            drops.push_back(scene.time);
        }
    }
    ASSERT_EQ(drops.size(), 4u);
    EXPECT_NEAR(drops[0], 1.5, dt);
    for (std::size_t i = 1; i < drops.size(); ++i) {
        EXPECT_NEAR(drops[i] - drops[i - 1], 60.0 / 18, dt) << i;
    }
}

TEST(DenScene, OneLongStepDropsOneShellAndTheDeficitDropsOnePerFollowingStep) {
    DenScene scene;
    scene.tokensPerMinute = 1e9; // 40 a minute: every 1.5 s
    scene.step(6);               // 1.5 − 6 = −4.5, one interval back: −3
    EXPECT_EQ(scene.dropped(), 1);
    EXPECT_DOUBLE_EQ(scene.untilNextShell(), -3);
    scene.step(0);
    EXPECT_EQ(scene.dropped(), 2);
    scene.step(0);
    EXPECT_EQ(scene.dropped(), 3);
    scene.step(0); // −3 + 3 × 1.5 = 1.5: positive again
    EXPECT_EQ(scene.dropped(), 4);
    EXPECT_DOUBLE_EQ(scene.untilNextShell(), 1.5);
    scene.step(0);
    EXPECT_EQ(scene.dropped(), 4);
}

TEST(DenScene, LiveModeDropsOnlyOnRequestAndTheThirteenthPendingShellIsRefused) {
    DenScene scene;
    scene.liveMode = true;
    scene.tokensPerMinute = 1e9;
    for (int i = 0; i < 300; ++i) {
        scene.step(0.05);
    }
    EXPECT_EQ(scene.dropped(), 0);
    EXPECT_TRUE(scene.falling.empty());
    for (int i = 1; i <= 12; ++i) {
        scene.drop();
        EXPECT_EQ(scene.dropped(), i);
        EXPECT_EQ(scene.falling.size(), std::size_t(i));
        EXPECT_EQ(scene.falling.back().slot, i - 1);
        EXPECT_EQ(scene.falling.back().y, 490);
        EXPECT_EQ(scene.falling.back().phase, scene.time);
    }
    scene.drop();
    EXPECT_EQ(scene.dropped(), 12);
    EXPECT_EQ(scene.falling.size(), 12u);
    // Landed shells count the same as falling ones.
    scene.step(3);
    EXPECT_EQ(scene.falling.size() + scene.pile.size() + (scene.carrying ? 1u : 0u), 12u);
}

TEST(DenScene, KindsRepeatEveryEightDropsAndCoverAllEight) {
    DenScene scene;
    scene.liveMode = true;
    std::vector<int> kinds;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            scene.drop();
            kinds.push_back(scene.falling.back().kind);
        }
        scene.falling.clear();
    }
    const std::vector<int> first{3, 0, 5, 2, 7, 4, 1, 6};
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 8), first);
    EXPECT_EQ(std::vector<int>(kinds.begin() + 8, kinds.end()), first);
}

TEST(DenScene, OnlyTheFrontShellLandsAndALateShellJoinsTheEndOfThePile) {
    DenScene scene = withPile(3);
    ASSERT_EQ(scene.pile, (std::vector<int>{3, 0, 5}));
    // Pemble walks to the pile and reaches for the top shell.
    ASSERT_TRUE(stepUntil(scene, 0.01, 5, [](const DenScene &s) { return s.phase.kind == Kind::picking; }));
    scene.drop();
    ASSERT_EQ(scene.falling.back().slot, 3);
    ASSERT_TRUE(stepUntil(scene, 0.01, 5, [](const DenScene &s) { return s.falling.empty(); }));
    // Pemble took the 5 off the top meanwhile, so the new shell lies in slot 2.
    EXPECT_EQ(scene.pile, (std::vector<int>{3, 0, 2}));
    ASSERT_FALSE(scene.puffs.empty());
    EXPECT_EQ(scene.puffs.back().x, DenScene::slotPosition(3).x);
    EXPECT_EQ(scene.puffs.back().y, DenScene::slotPosition(3).y);

    // A shell aimed low but dropped after one aimed high waits for the one in front.
    DenScene live;
    live.liveMode = true;
    live.falling.push_back({9, 0, DenScene::slotPosition(9).x, 140, 0});
    live.falling.push_back({0, 1, DenScene::slotPosition(0).x, 79, 0});
    live.step(0.01); // the second has reached its height, the first not yet
    EXPECT_EQ(live.falling.size(), 2u);
    EXPECT_TRUE(live.pile.empty());
    live.step(0.01);
    EXPECT_EQ(live.pile, (std::vector<int>{0, 1}));
    EXPECT_TRUE(live.falling.empty());
}

TEST(DenScene, WalkingSpeedGrowsWithThePile) {
    struct Case {
        int pile;
        double speed;
    };
    for (const Case c : {Case{1, 156}, Case{2, 192}, Case{8, 408}, Case{11, 408}}) {
        DenScene scene = withPile(c.pile);
        ASSERT_EQ(scene.phase.kind, Kind::toPile);
        const double before = scene.tobrelX;
        scene.step(0.1);
        EXPECT_NEAR(scene.tobrelX - before, c.speed * 0.1, 1e-9) << c.pile;
    }
}

TEST(DenScene, EveryPickEndsWithAShellCarriedAndTheLastHaulEndsInACheer) {
    DenScene scene = withPile(2);
    const double dt = 1.0 / 60;
    int picks = 0;
    Kind last = scene.phase.kind;
    bool cheered = false;
    for (int i = 0; i < 60 * 20 && !cheered; ++i) {
        scene.step(dt);
        if (last == Kind::picking && scene.phase.kind != Kind::picking) {
            ++picks;
            EXPECT_EQ(scene.phase.kind, Kind::toDen);
            EXPECT_TRUE(scene.carrying.has_value());
            EXPECT_TRUE(scene.facingLeft);
        }
        // The step that brings him home starts the push.
        if (scene.phase.kind == Kind::stowing) {
            EXPECT_DOUBLE_EQ(scene.tobrelX, DenScene::tobrelHome);
        }
        if (scene.phase.kind == Kind::toDen) {
            EXPECT_GT(scene.tobrelX, DenScene::tobrelHome);
        }
        cheered = scene.phase.kind == Kind::cheering;
        last = scene.phase.kind;
    }
    ASSERT_TRUE(cheered);
    EXPECT_EQ(picks, 2);
    EXPECT_FALSE(scene.carrying.has_value());
    EXPECT_FALSE(scene.facingLeft);
    // The cheer lasts 0.7 s, then Pemble rests and falls asleep.
    const double start = scene.time;
    ASSERT_TRUE(stepUntil(scene, dt, 2, [](const DenScene &s) { return s.phase.kind == Kind::idle; }));
    EXPECT_NEAR(scene.time - start, 0.7, 2 * dt);
    EXPECT_TRUE(scene.isAsleep());

    // A shell landing during the cheer ends it at once.
    DenScene again = withPile(1);
    ASSERT_TRUE(stepUntil(again, dt, 10, [](const DenScene &s) { return s.phase.kind == Kind::cheering; }));
    again.falling.push_back({0, 4, DenScene::slotPosition(0).x, DenScene::ground, again.time});
    again.step(dt);
    EXPECT_EQ(again.phase.kind, Kind::idle);
    again.step(dt);
    EXPECT_EQ(again.phase.kind, Kind::toPile);
}

TEST(DenScene, SignIsDarkAtOnceFlickersWhenLitAgainAndBlinksOffEveryTwentyThreeSeconds) {
    DenScene scene;
    scene.liveMode = true; // no shells, so Pemble stays idle
    scene.tokensPerMinute = 5000;
    const double dt = 0.01;
    scene.step(dt);
    ASSERT_TRUE(scene.litSince().has_value());
    const double lit = *scene.litSince();
    // The flicker: off for the first 0.09 s, then on and off in 0.09 s steps, waking while Pemble is idle.
    std::vector<bool> states;
    while (scene.time - lit < 0.715) {
        // Sampled in the middle of each 0.09 s window.
        if (std::lround((scene.time - lit) / dt) % 9 == 4) {
            states.push_back(scene.signOn());
        }
        EXPECT_TRUE(scene.isWaking());
        scene.step(dt);
    }
    EXPECT_EQ(states, (std::vector<bool>{false, true, false, true, false, true, false, true}));
    scene.step(dt);
    scene.step(dt);
    EXPECT_TRUE(scene.signOn());
    EXPECT_FALSE(scene.isWaking());

    // Off for a tenth of a second every 23 s of scene time.
    ASSERT_TRUE(stepUntil(scene, dt, 30, [](const DenScene &s) { return std::fmod(s.time, 23) < 0.05; }));
    EXPECT_FALSE(scene.signOn());
    ASSERT_TRUE(stepUntil(scene, dt, 1, [](const DenScene &s) { return std::fmod(s.time, 23) > 0.105; }));
    EXPECT_TRUE(scene.signOn());

    // Dark at once when the rate goes, and the flicker starts over when it comes back.
    for (double gone : {0.0, nan, -1.0}) {
        scene.tokensPerMinute = gone;
        EXPECT_FALSE(scene.signOn()) << gone;
        scene.step(dt);
        EXPECT_FALSE(scene.litSince().has_value());
        EXPECT_FALSE(scene.isWaking());
        scene.tokensPerMinute = 5000;
        scene.step(dt);
        EXPECT_FALSE(scene.signOn());
        EXPECT_TRUE(scene.isWaking());
        scene.step(0.1);
        EXPECT_TRUE(scene.signOn());
        scene.step(0.7);
    }
}

TEST(DenScene, BubblesRiseWhileTokensFlowAndKeepTheSceneAnimatingUntilTheLastIsGone) {
    DenScene scene;
    scene.tokensPerMinute = nan;
    scene.step(5);
    EXPECT_TRUE(scene.bubbles.empty());
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_TRUE(scene.isAsleep());

    scene.liveMode = true; // no shells, only bubbles
    scene.tokensPerMinute = 2000;
    const double dt = 0.05;
    ASSERT_TRUE(stepUntil(scene, dt, 2, [](const DenScene &s) { return !s.bubbles.empty(); }));
    const DenScene::Bubble first = scene.bubbles.front();
    EXPECT_NEAR(first.born, 0.8 + 5, dt);
    EXPECT_GE(first.x, 297);
    EXPECT_LE(first.x, 325);
    for (int i = 0; i < 200; ++i) {
        scene.step(dt);
    }
    ASSERT_GE(scene.bubbles.size(), 2u);
    for (std::size_t i = 1; i < scene.bubbles.size(); ++i) {
        const double gap = scene.bubbles[i].born - scene.bubbles[i - 1].born;
        EXPECT_GE(gap, 1.6 - dt);
        EXPECT_LE(gap, 2.9 + dt);
    }
    EXPECT_FALSE(scene.isAsleep()); // the rate is positive

    scene.tokensPerMinute = 0;
    scene.step(dt);
    EXPECT_TRUE(scene.isAsleep()); // bubbles do not count for sleep
    const double highest = scene.bubbles.front().y;
    const std::size_t count = scene.bubbles.size();
    while (!scene.bubbles.empty()) {
        EXPECT_TRUE(scene.isAnimating());
        EXPECT_LE(scene.bubbles.size(), count);
        for (const auto &bubble : scene.bubbles) {
            EXPECT_LE(bubble.y, 430);
        }
        scene.step(dt);
    }
    EXPECT_GT(highest, 132);
    EXPECT_FALSE(scene.isAnimating());
}

TEST(DenScene, AsleepOnlyOnceThePileAndTheAirAreEmptyAndTheCheerIsOver) {
    DenScene scene;
    EXPECT_TRUE(scene.isAsleep());
    EXPECT_FALSE(scene.isAnimating());
    scene.liveMode = true;
    scene.drop();
    EXPECT_FALSE(scene.isAsleep());
    EXPECT_TRUE(scene.isAnimating());
    const double dt = 1.0 / 30;
    ASSERT_TRUE(stepUntil(scene, dt, 10, [](const DenScene &s) { return s.phase.kind == Kind::stowing; }));
    EXPECT_FALSE(scene.isAsleep());
    EXPECT_TRUE(scene.stowProgress().has_value());
    ASSERT_TRUE(stepUntil(scene, dt, 2, [](const DenScene &s) { return s.phase.kind == Kind::cheering; }));
    EXPECT_FALSE(scene.isAsleep());
    EXPECT_FALSE(scene.stowProgress().has_value());
    ASSERT_TRUE(stepUntil(scene, dt, 2, [](const DenScene &s) { return s.phase.kind == Kind::idle; }));
    EXPECT_TRUE(scene.isAsleep());
    scene.step(1); // the last puff is gone long since
    EXPECT_FALSE(scene.isAnimating());
}

} // namespace
