/*
 * Turns one snapshot of facts into a decision: what holds the machine awake and which limit, if
 * any, stands against that hold. decide() asks holdFor first, whose rules run in fixed priority
 * and return at the first match, and asks limitFor only when a hold came back. Nothing is
 * remembered between calls, so state such as a released set of apps has to arrive in the facts.
 */
#include "awake/AwakeFacts.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The moment `seconds` after `from`, kept inside QDateTime's range so that a huge setting cannot overflow.
QDateTime secondsAfter(const QDateTime &from, std::int64_t seconds) {
    constexpr std::int64_t limit = std::int64_t(1) << 50; // far beyond any real date, far from overflow in ms
    // Clamps before multiplying: 2^50 × 1000 is about 1.13e18, which still fits in 64 bits.
    return from.addMSecs(std::clamp(seconds, -limit, limit) * 1000);
}

AwakeHold holdFor(const AwakeFacts &facts) {
    if (facts.timer) {
        const std::optional<QDateTime> &end = *facts.timer;
        // A timer whose end equals `now` has already run out, and the rules below then get their
        // turn.
        if (!end || *end > facts.now)
            return AwakeHold::timer(end);
    }
    const AwakeSettings &settings = facts.settings;
    if (settings.agents) {
        // Sessions of a tool the user does not watch never hold, whoever built the list.
        const bool working = std::any_of(facts.sessions.cbegin(), facts.sessions.cend(), [&](const AwakeSession &s) {
            return s.state == AwakeSession::State::working && !s.ignored && settings.tools.count(s.tool) == 1;
        });
        if (working)
            return AwakeHold::agents();
        // With 600 quiet seconds and activity at 12:00:00, the hold lasts through 12:09:59 and is
        // gone at 12:10:00.
        if (facts.lastActivity && (!facts.quietFrom || *facts.lastActivity > *facts.quietFrom)) {
            const QDateTime until = secondsAfter(*facts.lastActivity, settings.quietSeconds());
            if (facts.now < until)
                return AwakeHold::quiet(*facts.lastActivity, until);
        }
    }
    QStringList names;
    QSet<QString> ids;
    for (const AwakeSettings::App &app : settings.apps) {
        if (app.on && facts.running.contains(app.id)) {
            names.append(app.name);
            ids.insert(app.id);
        }
    }
    if (names.isEmpty())
        return AwakeHold::none();
    // The release covers exactly this set of ids: after releasing {a, b}, starting c or quitting b
    // makes the sets differ and the apps hold again.
    if (facts.appsReleased && *facts.appsReleased == ids)
        return AwakeHold::none();
    return AwakeHold::apps(names);
}

// Reports one limit at most, the first that matches: in low power mode on a hot machine, with both
// settings on, the heat goes unmentioned.
std::optional<AwakeLimit> limitFor(const AwakeFacts &facts) {
    const AwakeSettings &settings = facts.settings;
    if (settings.respectLowPower && facts.lowPowerMode)
        return AwakeLimit::lowPowerMode();
    // Strictly below: a floor of 20 keeps holding at 20 and lets go at 19.
    if (settings.batteryFloor && !facts.power.onPower && facts.power.battery < *settings.batteryFloor)
        return AwakeLimit::battery(*settings.batteryFloor);
    if (settings.stopWhenHot && facts.hot)
        return AwakeLimit::heat();
    if (const auto longest = settings.longestSeconds(); longest && facts.holdingSince) {
        // In milliseconds against seconds × 1000 would overflow for a huge setting: compare whole seconds and
        // the remaining milliseconds instead.
        const std::int64_t held = facts.holdingSince->msecsTo(facts.now);
        const std::int64_t heldSeconds = held / 1000;
        // For a limit of 7200 s, 7,200,000 ms is still allowed and 7,200,001 ms is too long.
        if (heldSeconds > *longest || (heldSeconds == *longest && held % 1000 > 0))
            return AwakeLimit::tooLong(*settings.longestHours);
    }
    return std::nullopt;
}

} // namespace

QString AwakeLimit::text() const {
    switch (kind) {
    case Kind::battery:
        return QStringLiteral("Let go at %1% battery").arg(amount);
    case Kind::tooLong:
        return QStringLiteral("Let go after %1 hours awake").arg(amount);
    case Kind::lowPowerMode:
        return QStringLiteral("Let go for power saver");
    case Kind::heat:
        return QStringLiteral("Let go because the computer ran hot");
    }
    return {};
}

AwakeFacts::Decision AwakeFacts::decide() const {
    Decision decision{holdFor(*this), std::nullopt};
    // The hold stays in the decision beside its limit, so callers must check both.
    if (!decision.hold.isNone())
        decision.limit = limitFor(*this);
    return decision;
}

} // namespace tarnwick
