#pragma once

#include <QString>

namespace tarnwick {

// What the cost monitor needs of the one who shows its alerts. None of the three waits: posting and asking
// run on by themselves, and nothing about their outcome comes back. Main thread.
class AlertNotifying {
public:
    virtual ~AlertNotifying() = default;

    // Whether cost alerts are switched on.
    virtual bool costAlertsEnabled() const = 0;
    // Asks for permission to show notifications when nobody has been asked yet.
    virtual void requestPermissionIfNeeded() = 0;
    // Shows one alert; the same identifier replaces an alert still on screen.
    virtual void post(const QString &id, const QString &title, const QString &body) = 0;
};

} // namespace tarnwick
