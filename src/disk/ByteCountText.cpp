/*
 * Writes a byte count as a short text by dividing by 1,000 until the rounded figure fits its unit,
 * then letting the locale format it. Counts below 1,000 are answered before that loop.
 */
#include "disk/ByteCountText.h"

#include <array>
#include <cmath>

namespace tarnwick {

namespace {

struct Unit {
    const char *name;
    int decimals;
};

// Above bytes: KB whole, MB with one decimal, GB and up with two.
constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// Zeros are trimmed only from decimals: 2.50 becomes "2.5" and 3.00 becomes "3", but a whole 100
// must not shrink to "1".
QString figure(double value, int decimals, const QLocale &locale) {
    QString text = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        while (text.endsWith(locale.zeroDigit())) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

} // namespace

QString ByteCountText::format(qint64 bytes, Form form, const QLocale &locale) {
    // A negative count is no size; it reads as nothing at all.
    const qint64 count = std::max<qint64>(bytes, 0);
    if (count == 0) {
        return form == Form::wording ? QStringLiteral("Zero KB") : locale.toString(0) + QStringLiteral(" KB");
    }
    if (count == 1) {
        return QStringLiteral("1 byte");
    }
    if (count < 1000) {
        return locale.toString(count) + QStringLiteral(" bytes");
    }
    double value = static_cast<double>(count) / 1000.0;
    std::size_t unit = 0;
    for (;;) {
        const double scale = std::pow(10.0, units[unit].decimals);
        // Rounding comes before the comparison: 999,500 bytes round to 1000 KB, so the loop moves
        // on and gives "1 MB". The last unit accepts any value, which keeps the index inside the
        // table.
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit + 1 == units.size()) {
            return figure(rounded, units[unit].decimals, locale) + QLatin1Char(' ') + QLatin1String(units[unit].name);
        }
        value /= 1000.0;
        ++unit;
    }
}

} // namespace tarnwick
