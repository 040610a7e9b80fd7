#pragma once

#include "awake/AwakeHold.h"
#include "awake/AwakePower.h"
#include "awake/AwakeSession.h"
#include "awake/AwakeSettings.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace tarnwick {

// A limit the user set that makes the feature let go although something holds the machine.
struct AwakeLimit {
    enum class Kind {
        battery,      // on battery below the floor (`amount` percent)
        tooLong,      // the current hold lasted longer than `amount` hours
        lowPowerMode, // Low Power Mode (the power-saver profile) is on and the user asked to respect it
        heat,         // the machine runs hot and the user asked to stop then
    };
    Kind kind = Kind::heat;
    std::int64_t amount = 0; // the floor or the hours; 0 for the cases without one

    static AwakeLimit battery(std::int64_t floor) { return {Kind::battery, floor}; }
    static AwakeLimit tooLong(std::int64_t hours) { return {Kind::tooLong, hours}; }
    static AwakeLimit lowPowerMode() { return {Kind::lowPowerMode, 0}; }
    static AwakeLimit heat() { return {Kind::heat, 0}; }

    // The title of the log entry written when the limit takes effect.
    QString text() const;

    bool operator==(const AwakeLimit &) const = default;
};

// The facts of one moment, from which decide() works out what holds the machine.
struct AwakeFacts {
    QDateTime now;
    AwakeSettings settings;
    // The tracker's sessions of the watched tools, with `ignored` set for skipped ones.
    QList<AwakeSession> sessions;
    // The latest activity of the sessions that are neither skipped nor of a tool left out of settings.tools.
    std::optional<QDateTime> lastActivity;
    AwakePower power;
    bool hot = false; // serious or critical heat
    bool lowPowerMode = false;
    QSet<QString> running; // the agent programs running now, by app id
    // The engine's timer: none = no timer; an empty end = until the user says otherwise.
    std::optional<std::optional<QDateTime>> timer;
    std::optional<QDateTime> quietFrom; // activity at or before this starts no quiet time
    std::optional<QSet<QString>> appsReleased;
    std::optional<QDateTime> holdingSince;

    struct Decision {
        AwakeHold hold;
        std::optional<AwakeLimit> limit; // only ever with a hold other than none
        bool operator==(const Decision &) const = default;
    };

    // The first rule that holds decides (timer, agents, quiet time, apps); a limit is checked only when
    // something holds. Pure: no clock, no system.
    Decision decide() const;
};

} // namespace tarnwick
