#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The Awake feature's eight illustrations. Each kind names two alpha masks among the application's
// illustrations, "awake-<kind>-ink" and "awake-<kind>-fill", which the shared illustration view loads, tints and
// pulses.
struct AwakeArt {
    AwakeArt() = delete;

    enum class Kind { lighthouse, lamp, moon, hourglass, chair, battery, logbook, windows };
    static constexpr std::array<Kind, 8> allKinds{Kind::lighthouse, Kind::lamp,    Kind::moon,    Kind::hourglass,
                                                  Kind::chair,      Kind::battery, Kind::logbook, Kind::windows};

    // The case name: "lighthouse" … "windows".
    static QString rawValue(Kind kind);
    // Only the exact, case-sensitive name gives a kind.
    static std::optional<Kind> kind(const QString &rawValue);
    // The illustration's base name: "awake-" and the kind's name.
    static QString spotName(Kind kind) { return QStringLiteral("awake-") + rawValue(kind); }
    // The folder the illustration view is told; it plays no part in finding the pictures.
    static QString folder() { return QStringLiteral("Awake"); }
    // The art's width beside a page header, in points.
    static double headerWidth(Kind kind);
};

} // namespace tarnwick
