/*
 * Maps each illustration kind to its name and header width through one table indexed by the enum's
 * value. A new kind therefore needs its row at the same position as in the enum and in allKinds,
 * or names and widths shift.
 */
#include "awake/AwakeArt.h"

namespace tarnwick {

namespace {

struct Row {
    const char *name;
    double headerWidth;
};

// In the order of the kinds.
constexpr std::array<Row, 8> rows{{
    {"lighthouse", 67.76},
    {"lamp", 104.72},
    {"moon", 100.32},
    {"hourglass", 79.2},
    {"chair", 78.32},
    {"battery", 85.36},
    {"logbook", 109.12},
    {"windows", 114.4},
}};

} // namespace

QString AwakeArt::rawValue(Kind kind) {
    return QString::fromLatin1(rows.at(static_cast<std::size_t>(kind)).name);
}

std::optional<AwakeArt::Kind> AwakeArt::kind(const QString &rawValue) {
    // A linear search over the kinds; an unknown name gives no value instead of a default picture.
    for (const Kind kind : allKinds) {
        if (rawValue == QLatin1String(rows.at(static_cast<std::size_t>(kind)).name))
            return kind;
    }
    return std::nullopt;
}

double AwakeArt::headerWidth(Kind kind) {
    return rows.at(static_cast<std::size_t>(kind)).headerWidth;
}

} // namespace tarnwick
