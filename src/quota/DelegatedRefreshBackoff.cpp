#include "quota/DelegatedRefreshBackoff.h"

#include <chrono>
#include <limits>

namespace tarnwick {

qint64 DelegatedRefreshBackoff::spacingForFailures(int count) {
    if (count <= 0) {
        return baseSpacingSeconds;
    }
    // 2^8 × 600 s is already past the day; stop doubling before the number can overflow.
    if (count >= 8) {
        return maximumSpacingSeconds;
    }
    const qint64 spacing = (qint64(1) << count) * baseSpacingSeconds;
    return spacing < maximumSpacingSeconds ? spacing : maximumSpacingSeconds;
}

qint64 DelegatedRefreshBackoff::requiredSpacingSeconds(const QString &storedLogin) const {
    if (failedLogin && *failedLogin == storedLogin && failures > 0) {
        return spacingForFailures(failures);
    }
    return baseSpacingSeconds;
}

qint64 DelegatedRefreshBackoff::spacingSeconds() const {
    return spacingForFailures(failures);
}

bool DelegatedRefreshBackoff::mayAttempt(const QString &storedLogin, platform::Clock::Duration now) const {
    if (!lastAttempt) {
        return true;
    }
    return now - *lastAttempt >= std::chrono::seconds(requiredSpacingSeconds(storedLogin));
}

void DelegatedRefreshBackoff::recordAttempt(const QString &storedLogin, platform::Clock::Duration now) {
    if (!failedLogin || *failedLogin != storedLogin) {
        failures = 0;
    }
    failedLogin = storedLogin;
    if (failures < std::numeric_limits<int>::max()) {
        ++failures;
    }
    lastAttempt = now;
}

void DelegatedRefreshBackoff::recordSuccess() {
    failures = 0;
    failedLogin.reset();
}

} // namespace tarnwick
