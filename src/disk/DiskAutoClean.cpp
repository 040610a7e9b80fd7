#include "disk/DiskAutoClean.h"

#include "platform/Preferences.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// A stored number, integer or floating point (a Boolean is no number).
std::optional<double> number(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return double(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// The number with its fraction dropped; none when it is not finite or lies beyond a 64-bit integer.
std::optional<qint64> whole(double value) {
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    return qint64(std::trunc(value));
}

} // namespace

QString DiskAutoClean::rawValue(Target target) {
    switch (target) {
    case Target::worktrees:
        return QStringLiteral("worktrees");
    case Target::scratch:
        return QStringLiteral("scratch");
    case Target::version:
        return QStringLiteral("version");
    case Target::build:
        return QStringLiteral("build");
    case Target::npx:
        return QStringLiteral("npx");
    case Target::simulator:
        return QStringLiteral("simulator");
    }
    return {};
}

std::optional<DiskAutoClean::Target> DiskAutoClean::target(const QString &raw) {
    for (const Target target : allTargets) {
        if (rawValue(target) == raw) {
            return target;
        }
    }
    return std::nullopt;
}

DiskAutoClean::Target DiskAutoClean::target(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return Target::scratch;
    case DiskItem::Kind::version:
        return Target::version;
    case DiskItem::Kind::build:
        return Target::build;
    case DiskItem::Kind::npx:
        return Target::npx;
    case DiskItem::Kind::simulator:
        return Target::simulator;
    }
    return Target::scratch;
}

QString DiskAutoClean::key(Target target, const QString &suffix) {
    return QStringLiteral("diskAutoClean.") + rawValue(target) + suffix;
}

std::optional<int> DiskAutoClean::days(Target target, const platform::Preferences &defaults) {
    if (!defaults.boolValue(enabledKey(target)).value_or(false)) {
        return std::nullopt;
    }
    const std::optional<double> value = number(defaults.value(daysKey(target)));
    const std::optional<qint64> stored = value ? whole(*value) : std::nullopt;
    const auto found =
        std::find_if(dayChoices.begin(), dayChoices.end(), [&](int choice) { return stored && *stored == choice; });
    return found == dayChoices.end() ? defaultDays : *found;
}

std::optional<DiskAutoClean::Record> DiskAutoClean::lastRun(Target target, const platform::Preferences &defaults) {
    const std::optional<QVariantList> stored = defaults.arrayValue(lastKey(target));
    if (!stored) {
        return std::nullopt;
    }
    QList<double> numbers;
    for (const QVariant &element : *stored) {
        const std::optional<double> value = number(element);
        if (!value) {
            return std::nullopt;
        }
        numbers.append(*value);
    }
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    const std::optional<qint64> count = whole(numbers[1]);
    const std::optional<qint64> bytes = whole(numbers[2]);
    // Milliseconds must fit too; a time that far out is no run's.
    const std::optional<qint64> milliseconds =
        std::isfinite(numbers[0]) && std::abs(numbers[0]) < 1e15 ? whole(numbers[0] * 1000) : std::nullopt;
    if (!count || !bytes || !milliseconds) {
        return std::nullopt;
    }
    return Record{QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC), *count, *bytes};
}

void DiskAutoClean::migrate(platform::Preferences &defaults) {
    const QString former = formerWorktreesKey();
    if (!defaults.contains(former)) {
        return;
    }
    if (defaults.boolValue(former).value_or(false) && !defaults.contains(enabledKey(Target::worktrees))) {
        defaults.setValue(enabledKey(Target::worktrees), true);
        defaults.setValue(daysKey(Target::worktrees), qint64(7));
    }
    defaults.remove(former);
}

} // namespace tarnwick
