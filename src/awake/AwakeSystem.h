#pragma once

#include "awake/AwakeOther.h"
#include "awake/AwakePower.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tarnwick {

// The six operations through which the Awake engine reads the machine and holds its one idle-sleep inhibitor.
// Each runs on the main thread and answers at once (the live ones from readings kept current by change
// signals). Any record with the six operations can stand in for the live one; copies share what the
// operations capture.
//
// The contract the engine relies on:
//  - setHolding(true): the machine must not idle-sleep until setHolding(false). Idempotent both ways;
//    failures are silent and the next true asks again.
//  - power(): on power also without a battery; battery a whole percent 0 to 100, 100 without one.
//  - isHot(), lowPowerMode(): serious heat; the power-saver profile.
//  - others(): the other programs now holding sleep off, never this process, one entry per process,
//    ordered by name (case-insensitive, digit runs by value), ties by id.
//  - runningPrograms(): the ids, out of cliClaude and cliCodex, of the agent programs running.
struct AwakeSystem {
    std::function<void(bool on)> setHolding;
    std::function<AwakePower()> power;
    std::function<bool()> isHot;
    std::function<bool()> lowPowerMode;
    std::function<QList<AwakeOther>()> others;
    std::function<QSet<QString>()> runningPrograms;
    // Optional, for a record whose runningPrograms() answers from a reading refreshed in the background: the
    // engine hands it the action to call whenever that answer has changed.
    std::function<void(std::function<void()> changed)> watchRunningPrograms;

    // The program ids of the apps rule.
    static inline const QString cliClaude = QStringLiteral("cli.claude");
    static inline const QString cliCodex = QStringLiteral("cli.codex");

    // The texts of AwakeOther::reason.
    static inline const QString keepAwakeReason = QStringLiteral("Session running");
    static inline const QString otherReason = QStringLiteral("Asked the computer not to sleep");
};

} // namespace tarnwick
