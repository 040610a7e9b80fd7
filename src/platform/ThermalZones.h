#pragma once

#include <QString>

namespace tarnwick::platform {

// The kernel's thermal zones (/sys/class/thermal/thermal_zone*). The /sys root is a constructor value so
// tests can hand in a tree of their own. Reads afresh on every call.
class ThermalZones {
public:
    explicit ThermalZones(QString sysRoot = QStringLiteral("/sys"));

    // True while some zone's temperature is at or above the lowest of its "passive", "hot" and "critical"
    // trip points. A zone without a readable temperature or without such a trip point counts as not hot.
    bool anyAtTripPoint() const;

private:
    QString root_;
};

} // namespace tarnwick::platform
