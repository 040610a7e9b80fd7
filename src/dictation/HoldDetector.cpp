/*
 * Runs one hold as a three-phase state machine: a clean press begins it, and its release, Escape
 * or an early interruption ends it, timed only by what the caller passes in.
 */
#include "dictation/HoldDetector.h"

namespace tarnwick {

std::optional<HoldDetector::Action> HoldDetector::handle(Event event, bool otherModifiersHeld, double time) {
    switch (phase_) {
    case Phase::idle:
        if (event == Event::down) {
            if (otherModifiersHeld) {
                phase_ = Phase::ignoringUntilRelease;
                return std::nullopt;
            }
            phase_ = Phase::holding;
            since_ = time;
            return Action::begin;
        }
        return std::nullopt;
    case Phase::ignoringUntilRelease:
        if (event == Event::up) {
            phase_ = Phase::idle;
        }
        return std::nullopt;
    case Phase::holding: {
        // A time that cannot be compared (NaN) counts as early.
        const bool early = !(time - since_ >= minimumHold);
        switch (event) {
        case Event::down:
            // A repeated press leaves `since_` alone, so the hold is still measured from the first
            // one.
            return std::nullopt;
        case Event::up:
            phase_ = Phase::idle;
            return early ? Action::discard : Action::commit;
        case Event::escape:
            // The key is still down: from idle, a repeated press would begin a new hold.
            phase_ = Phase::ignoringUntilRelease;
            return Action::discard;
        case Event::otherKey:
        case Event::click:
        case Event::otherModifier:
            // Begun at 10.0, a click at 10.2 discards; at 10.5 it changes nothing and the hold
            // goes on.
            if (early) {
                phase_ = Phase::ignoringUntilRelease;
                return Action::discard;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace tarnwick
