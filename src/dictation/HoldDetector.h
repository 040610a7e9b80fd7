#pragma once

#include <optional>

namespace tarnwick {

// The timing and interruption rules of one push-to-talk hold. Times are seconds on a monotonic clock.
struct HoldDetector {
    // A hold shorter than this is a tap or the start of a chord.
    static constexpr double minimumHold = 0.3;

    enum class Event { otherKey, escape, down, up, click, otherModifier };
    enum class Action { begin, commit, discard };

    // Feeds one event; `otherModifiersHeld` matters only for `down`. Returns what to do, if anything.
    std::optional<Action> handle(Event event, bool otherModifiersHeld, double time);

    bool isHolding() const { return phase_ == Phase::holding; }
    bool isIdle() const { return phase_ == Phase::idle; }
    bool isIgnoringUntilRelease() const { return phase_ == Phase::ignoringUntilRelease; }
    void reset() { phase_ = Phase::idle; }
    void ignoreUntilRelease() { phase_ = Phase::ignoringUntilRelease; }

private:
    enum class Phase { holding, idle, ignoringUntilRelease };

    Phase phase_ = Phase::idle;
    double since_ = 0;
};

} // namespace tarnwick
