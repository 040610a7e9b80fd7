/*
 * Turns each saver design into its stored text and its English display texts, and finds the design
 * for a stored text. Reading back keeps no table of its own: it compares with what rawValue()
 * writes, so the two directions cannot drift apart.
 */
#include "saver/ScreensaverStyle.h"

namespace tarnwick {

QString ScreensaverStyle::rawValue() const {
    switch (value_) {
    case matrix:
        return QStringLiteral("matrix");
    case den:
        return QStringLiteral("den");
    case dashboard:
        return QStringLiteral("dashboard");
    case leaderboard:
        return QStringLiteral("leaderboard");
    }
    // Reached only with a value outside the enum; each named case returns above.
    return {};
}

std::optional<ScreensaverStyle> ScreensaverStyle::fromRawValue(QStringView raw) {
    // A new case must also be added to allCases(), or its raw value could be written but would be
    // read back as none.
    for (const ScreensaverStyle style : allCases()) {
        if (raw == style.rawValue()) {
            return style;
        }
    }
    return std::nullopt;
}

QString ScreensaverStyle::title() const {
    switch (value_) {
    case matrix:
        return QStringLiteral("Token rain");
    case den:
        return QStringLiteral("Pemble's den");
    case dashboard:
        return QStringLiteral("Dashboard");
    case leaderboard:
        return QStringLiteral("Leaderboard");
    }
    return {};
}

QString ScreensaverStyle::summary() const {
    switch (value_) {
    case matrix:
        return QStringLiteral(
            "Each response falls as a column of light; colour tells answers, tool calls and edits apart.");
    case den:
        return QStringLiteral("Pemble hauls a shell for every response; the pile grows when you outpace him.");
    case dashboard:
        return QStringLiteral("Your tray numbers full screen, with a live feed.");
    case leaderboard:
        return QStringLiteral("Where you rank today on lines shipped.");
    }
    return {};
}

} // namespace tarnwick
