// The hold rules, as a table of event sequences.
#include "dictation/HoldDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tarnwick::HoldDetector;
using Event = HoldDetector::Event;
using Action = HoldDetector::Action;

namespace {

// Runs tables of timed key events through a HoldDetector and compares the action each event
// returns with the expected one. The first test gives every case a detector of its own and feeds
// it the steps in order, so a step's expected action depends on the steps before it. The second
// test passes the other-modifiers flag with the release instead of the press and checks that the
// hold still commits.
struct Step {
    Event event;
    bool others;
    double time;
    std::optional<Action> action;
};

// The name is printed when a step fails, so it states the rule that the steps check.
struct Case {
    const char *name;
    std::vector<Step> steps;
};

// Every ordered comparison with NaN is false, so no elapsed time computed from it can count as
// having reached the limit. The last case expects such a hold to discard.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(HoldDetector, FollowsTheHoldRules) {
    // Times are seconds on an arbitrary scale, and the gap since the down is what counts: 10 to
    // 10.29 is a hold of 0.29 and discards. In doubles 10.3 - 10 comes out a hair above 0.3, so
    // the boundary case lands on the commit side. std::nullopt means the event must give no
    // action.
    const Case cases[] = {
        {"a hold of 0.29 s discards",
         {{Event::down, false, 10, Action::begin}, {Event::up, false, 10.29, Action::discard}}},
        {"a hold of exactly 0.3 s commits",
         {{Event::down, false, 10, Action::begin}, {Event::up, false, 10.3, Action::commit}}},
        {"a long hold commits", {{Event::down, false, 1, Action::begin}, {Event::up, false, 9, Action::commit}}},
        {"a press with other modifiers is ignored until released",
         {{Event::down, true, 1, std::nullopt},
          {Event::up, false, 5, std::nullopt},
          {Event::down, false, 6, Action::begin}}},
        {"everything is ignored until the release",
         {{Event::down, true, 1, std::nullopt},
          {Event::escape, false, 2, std::nullopt},
          {Event::otherKey, false, 2, std::nullopt},
          {Event::down, false, 3, std::nullopt},
          {Event::up, false, 4, std::nullopt}}},
        {"a letter early discards and ignores the rest",
         {{Event::down, false, 1, Action::begin},
          {Event::otherKey, false, 1.1, Action::discard},
          {Event::up, false, 2, std::nullopt}}},
        {"a letter after 0.3 s does not interrupt",
         {{Event::down, false, 1, Action::begin},
          {Event::otherKey, false, 1.5, std::nullopt},
          {Event::up, false, 2, Action::commit}}},
        {"an early click discards",
         {{Event::down, false, 1, Action::begin}, {Event::click, false, 1.2, Action::discard}}},
        {"a later click does not",
         {{Event::down, false, 1, Action::begin},
          {Event::click, false, 1.4, std::nullopt},
          {Event::up, false, 2, Action::commit}}},
        {"an early other modifier discards",
         {{Event::down, false, 1, Action::begin}, {Event::otherModifier, false, 1.1, Action::discard}}},
        {"Escape discards at any time and the release gives nothing",
         {{Event::down, false, 1, Action::begin},
          {Event::escape, false, 30, Action::discard},
          {Event::up, false, 31, std::nullopt}}},
        {"a repeated down while holding does nothing",
         {{Event::down, false, 1, Action::begin},
          {Event::down, false, 1.5, std::nullopt},
          {Event::up, false, 2, Action::commit}}},
        {"idle ignores everything but down",
         {{Event::up, false, 1, std::nullopt},
          {Event::escape, false, 1, std::nullopt},
          {Event::click, false, 1, std::nullopt},
          {Event::otherKey, false, 1, std::nullopt},
          {Event::otherModifier, false, 1, std::nullopt}}},
        {"an elapsed time that cannot be compared is early",
         {{Event::down, false, 1, Action::begin}, {Event::up, false, notANumber, Action::discard}}},
    };
    for (const Case &entry : cases) {
        // A new detector for each case keeps a hold left open by one, such as a case ending in
        // begin, out of the next.
        HoldDetector detector;
        int index = 0;
        for (const Step &step : entry.steps) {
            // EXPECT lets the remaining steps run after a mismatch, so one wrong state can fail
            // several steps of a case; the first reported is the one to look at. Steps count from
            // 0.
            EXPECT_EQ(detector.handle(step.event, step.others, step.time), step.action)
                << entry.name << ", step " << index;
            ++index;
        }
    }
}

TEST(HoldDetector, OtherModifiersMatterOnlyForDown) {
    HoldDetector detector;
    // ASSERT, because without a begun hold the release below would prove nothing.
    ASSERT_EQ(detector.handle(Event::down, false, 1), Action::begin);
    EXPECT_EQ(detector.handle(Event::up, true, 2), Action::commit);
    // The commit must also bring the detector back to idle, ready for the next press.
    EXPECT_TRUE(detector.isIdle());
}
