#pragma once

#include "platform/Clock.h"

#include <QString>

#include <optional>

namespace tarnwick {

// The spacing of delegated token refreshes: 600 s between attempts, and for a login whose attempts keep
// failing 2^failures × 600 s, at most a day. Counted on the boot clock, so time asleep counts and a wall
// clock set back cannot hold refreshes off.
struct DelegatedRefreshBackoff {
    static constexpr qint64 baseSpacingSeconds = 600;
    static constexpr qint64 maximumSpacingSeconds = 86400;

    // Attempts started for `failedLogin` since the last successful refresh; raised when an attempt starts.
    int failures = 0;
    // When the last attempt started (platform::Clock::bootTime()); empty: never, the distant past.
    std::optional<platform::Clock::Duration> lastAttempt;
    // The login (ClaudeCredentialService::storedLogin()) that `failures` belongs to.
    std::optional<QString> failedLogin;

    // The wait before the next attempt for `storedLogin`: the base spacing unless this login has failures.
    qint64 requiredSpacingSeconds(const QString &storedLogin) const;
    // The wait that follows the attempts counted so far, whatever the login (the next-try text).
    qint64 spacingSeconds() const;
    // Whether an attempt for `storedLogin` may start at boot time `now`.
    bool mayAttempt(const QString &storedLogin, platform::Clock::Duration now) const;
    // Counts an attempt for `storedLogin` starting at `now`; a different login starts counting afresh.
    void recordAttempt(const QString &storedLogin, platform::Clock::Duration now);
    // After a successful refresh: no failures and no login; `lastAttempt` stays.
    void recordSuccess();

    bool operator==(const DelegatedRefreshBackoff &) const = default;

    // min(maximum, 2^failures × base) for failures above 0; the base spacing otherwise.
    static qint64 spacingForFailures(int failures);
};

} // namespace tarnwick
