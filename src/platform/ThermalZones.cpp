/*
 * Walks the thermal zone folders under the given root and compares each zone's reading with the
 * lowest limit found in that same folder. File access goes through two small helpers, so a file
 * that is missing, unreadable or not a number becomes an absent value and not an error. Nothing
 * but the root path is kept between calls, and the walk ends at the first zone that has reached
 * its limit.
 */
#include "platform/ThermalZones.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace tarnwick::platform {

namespace {

QByteArray readSmall(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

std::optional<qint64> readNumber(const QString &path) {
    bool ok = false;
    const qint64 value = readSmall(path).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ThermalZones::ThermalZones(QString sysRoot)
    : root_(std::move(sysRoot)) {}

bool ThermalZones::anyAtTripPoint() const {
    const QDir thermal(root_ + QStringLiteral("/class/thermal"));
    const QStringList zones = thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &zone : zones) {
        const QString folder = thermal.filePath(zone);
        const std::optional<qint64> temperature = readNumber(folder + QStringLiteral("/temp"));
        if (!temperature)
            continue;
        std::optional<qint64> lowest;
        const QStringList trips =
            QDir(folder).entryList({QStringLiteral("trip_point_*_type")}, QDir::Files | QDir::System);
        for (const QString &trip : trips) {
            const QByteArray type = readSmall(folder + QLatin1Char('/') + trip);
            if (type != "passive" && type != "hot" && type != "critical")
                continue;
            QString temperatureFile = trip;
            // The name filter guarantees the ending "type", so swapping the last four characters
            // is enough: trip_point_0_type gives trip_point_0_temp.
            temperatureFile.replace(temperatureFile.size() - 4, 4, QStringLiteral("temp"));
            const std::optional<qint64> at = readNumber(folder + QLatin1Char('/') + temperatureFile);
            // A trip point the driver leaves unset reads as 0 or below: not a limit.
            if (at && *at > 0 && (!lowest || *at < *lowest))
                lowest = at;
        }
        // With passive at 85000 and critical at 100000 the lowest is 85000, and a reading of
        // exactly 85000 already counts.
        if (lowest && *temperature >= *lowest)
            return true;
    }
    return false;
}

} // namespace tarnwick::platform
