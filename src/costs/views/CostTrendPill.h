#pragma once

#include <QString>

namespace tarnwick {

// A capsule with a change against last month as an arrow and a whole percentage, followed by the caller's
// suffix (" vs Mar"). `rising` is the caller's word that the change is worth a warning; it wins over the
// colours of a fall. Colours are the kit palette's names, for `Palette[name]` in QML.
struct CostTrendPill {
    double change = 0; // 0.12: 12 % up
    bool rising = false;
    QString suffix;

    // Changes within half a percent either way count as flat, whatever the rounded percentage says.
    static constexpr double flatBand = 0.005;

    QString arrow() const;
    QString percent() const;
    // "↑ 12% vs Mar".
    QString text() const;
    QString textColor() const;
    QString fillColor() const;
    // "No change" when the percentage reads 0%, else "Up 12%" or "Down 12%".
    QString changeWords() const;
    // The change words and the suffix: "Up 12% vs Mar".
    QString accessibleName() const;
};

} // namespace tarnwick
