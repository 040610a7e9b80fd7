#pragma once

#include "disk/DiskItem.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// The automatic clean-up's settings: per target a switch, the days without use before an item goes, and the
// record of the last automatic run that removed something. Everything lives in the preferences handed in; this
// is the one place that spells their keys. Malformed values read as the defaults.
class DiskAutoClean {
public:
    DiskAutoClean() = delete;

    enum class Target { worktrees, scratch, version, build, npx, simulator };
    static constexpr std::array<Target, 6> allTargets{Target::worktrees, Target::scratch, Target::version,
                                                      Target::build,     Target::npx,     Target::simulator};
    // The choices of the days picker; any other stored value reads as the default.
    static constexpr std::array<int, 5> dayChoices{7, 14, 30, 60, 90};
    static constexpr int defaultDays = 30;

    static QString rawValue(Target target);
    // Exactly the six raw values; none for any other text.
    static std::optional<Target> target(const QString &raw);
    // The target clearing a kind of leftover (worktrees have no kind).
    static Target target(DiskItem::Kind kind);

    // The last automatic run of a target that removed something.
    struct Record {
        QDateTime date;
        qint64 count = 0;
        qint64 bytes = 0;
        bool operator==(const Record &) const = default;
    };

    // "diskAutoClean." + raw value + suffix.
    static QString key(Target target, const QString &suffix);
    static QString enabledKey(Target target) { return key(target, QStringLiteral(".enabled")); }
    static QString daysKey(Target target) { return key(target, QStringLiteral(".days")); }
    static QString lastKey(Target target) { return key(target, QStringLiteral(".last")); }
    // The older Boolean that the migration replaces.
    static QString formerWorktreesKey() { return QStringLiteral("worktreesAutoRemove"); }

    // The days set for a target that is on (7, 14, 30, 60 or 90; anything else 30); none while it is off.
    static std::optional<int> days(Target target, const platform::Preferences &defaults);
    // The ".last" array of three numbers (seconds since 1970, items, bytes; fractions of the last two dropped);
    // none when absent, of another shape, or holding a number that is not finite or beyond 64 bits.
    static std::optional<Record> lastRun(Target target, const platform::Preferences &defaults);
    // Moves "worktreesAutoRemove" into the worktrees target: true turns it on for 7 days unless its switch is
    // already set; the old key goes whatever its value. Running it again changes nothing.
    static void migrate(platform::Preferences &defaults);
};

} // namespace tarnwick
