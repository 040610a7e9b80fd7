#include "costs/views/CostTrendPill.h"

#include "ui/kit/PopoverFormat.h"

namespace tarnwick {

QString CostTrendPill::arrow() const {
    if (change > flatBand) {
        return QStringLiteral("\u2191");
    }
    if (change < -flatBand) {
        return QStringLiteral("\u2193");
    }
    return QStringLiteral("\u2192");
}

QString CostTrendPill::percent() const {
    return formatPercent(change);
}

QString CostTrendPill::text() const {
    return arrow() + QLatin1Char(' ') + percent() + suffix;
}

QString CostTrendPill::textColor() const {
    if (rising) {
        return QStringLiteral("accentText");
    }
    return change < -flatBand ? QStringLiteral("good") : QStringLiteral("secondaryText");
}

QString CostTrendPill::fillColor() const {
    if (rising) {
        return QStringLiteral("accentTint");
    }
    return change < -flatBand ? QStringLiteral("goodTint") : QStringLiteral("surface");
}

QString CostTrendPill::changeWords() const {
    const QString whole = percent();
    if (whole == QStringLiteral("0%")) {
        return QStringLiteral("No change");
    }
    return (change > 0 ? QStringLiteral("Up ") : QStringLiteral("Down ")) + whole;
}

QString CostTrendPill::accessibleName() const {
    return changeWords() + suffix;
}

} // namespace tarnwick
