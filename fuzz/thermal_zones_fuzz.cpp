// The kernel's thermal zones as the awake feature reads them (links tarnwick_fuzz_core): a scratch /sys tree built
// from the input, zone by zone. Each file is what the kernel writes (a number and a line feed; a trip type's name),
// or bytes with no digit in them, or missing, or a folder where a file belongs. Property: the machine counts as hot
// exactly when some zone's temperature is at or above the lowest of its "passive", "hot" and "critical" trip
// points that are set (above 0), worked out here from the tree as written; other trip types, zones without a
// temperature and folders that are not zones change nothing.
#include "FuzzSupport.h"

#include "platform/ThermalZones.h"

#include <QDir>

#include <algorithm>
#include <optional>

using namespace tarnwick;

namespace {

std::int64_t number(fuzz::ByteReader &input) {
    std::uint64_t value = 0;
    for (int i = 0; i < 3; ++i) {
        value = (value << 8) | input.byte();
    }
    // Millidegrees around the usual trip points, some below zero.
    return std::int64_t(value % 140000) - 20000;
}

// A few bytes with no digit among them: no reader takes them for a number.
QByteArray junk(fuzz::ByteReader &input) {
    QByteArray text = input.piece(11);
    for (char &c : text) {
        if (c >= '0' && c <= '9') {
            c = 'x';
        }
    }
    return text;
}

enum class Form { kernel, junk, missing, folder };

// Writes a number file in one of the forms; the value it stands for when the kernel wrote it.
std::optional<std::int64_t> writeNumber(fuzz::ByteReader &input, const QString &path) {
    const auto form = static_cast<Form>(input.byte() % 8 < 5 ? 0 : input.byte() % 4);
    const std::int64_t value = number(input);
    switch (form) {
    case Form::kernel:
        fuzz::writeFile(path, QByteArray::number(value) + '\n');
        return value;
    case Form::junk:
        fuzz::writeFile(path, junk(input));
        return std::nullopt;
    case Form::missing:
        return std::nullopt;
    case Form::folder:
        QDir().mkpath(path);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString root = fuzz::freshFolder(QStringLiteral("sys"));
    const QString thermal = root + QStringLiteral("/class/thermal");
    QDir().mkpath(thermal);
    fuzz::ByteReader input(data, size);
    bool hot = false;
    const int zones = input.byte() % 5;
    for (int zone = 0; zone < zones && !input.done(); ++zone) {
        // A cooling device has files of the same names but is no zone.
        const bool isZone = input.byte() % 6 != 0;
        const QString folder =
            thermal + (isZone ? QStringLiteral("/thermal_zone%1") : QStringLiteral("/cooling_device%1")).arg(zone);
        QDir().mkpath(folder);
        const std::optional<std::int64_t> temperature = writeNumber(input, folder + QStringLiteral("/temp"));
        std::optional<std::int64_t> lowest;
        const int trips = input.byte() % 5;
        for (int trip = 0; trip < trips; ++trip) {
            const QString stem = folder + QStringLiteral("/trip_point_%1_").arg(trip);
            static const char *const types[] = {"passive", "hot", "critical", "active", "Passive"};
            const std::uint8_t type = input.byte();
            const bool counts = type % 6 < 3;
            if (type % 6 == 5) {
                fuzz::writeFile(stem + QStringLiteral("type"), "x-" + junk(input));
            } else {
                fuzz::writeFile(stem + QStringLiteral("type"), QByteArray(types[type % 6]) + '\n');
            }
            const std::optional<std::int64_t> at = writeNumber(input, stem + QStringLiteral("temp"));
            if (counts && at && *at > 0) {
                lowest = lowest ? std::min(*lowest, *at) : *at;
            }
        }
        if (isZone && temperature && lowest && *temperature >= *lowest) {
            hot = true;
        }
    }
    fuzz::check(platform::ThermalZones(root).anyAtTripPoint() == hot,
                "the thermal zones are not read as the kernel wrote them");
    return 0;
}
