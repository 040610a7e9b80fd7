#pragma once

#include <QMetaType>

namespace tarnwick {

// Where the machine's power comes from and how full its battery is. A machine without power-source information
// or without an internal battery is reported as on power at 100, which the defaults say.
struct AwakePower {
    bool onPower = true; // running on external power
    int battery = 100;   // percentage of the internal battery, as reported (not clamped)
    bool lidClosed = false;

    bool operator==(const AwakePower &) const = default;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakePower)
