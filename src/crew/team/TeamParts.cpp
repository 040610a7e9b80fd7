#include "crew/team/TeamParts.h"

#include "crew/team/TeamTexts.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

QString TeamPill::textColor(Tone tone) {
    switch (tone) {
    case Tone::brand:
        return QStringLiteral("accentText");
    case Tone::warning:
        return QStringLiteral("warn");
    case Tone::critical:
        return QStringLiteral("danger");
    case Tone::success:
        return QStringLiteral("good");
    }
    return QStringLiteral("accentText");
}

QString TeamPill::fillColor(Tone tone) {
    switch (tone) {
    case Tone::brand:
        return QStringLiteral("accentTint");
    case Tone::warning:
        return QStringLiteral("warnTint");
    case Tone::critical:
        return QStringLiteral("dangerTint");
    case Tone::success:
        return QStringLiteral("goodTint");
    }
    return QStringLiteral("accentTint");
}

QString TeamLoadingCard::title() {
    return QStringLiteral("Reading this week’s runs");
}

QString TeamLoadingCard::accessibleName() {
    return QStringLiteral("Reading this week's runs");
}

bool TeamLoadingCard::showsPercent(double fraction) {
    return fraction > 0;
}

QString TeamLoadingCard::accessibleValue(double fraction) {
    return percentText(fraction);
}

QString TriageButton::textColor(bool prominent) {
    return prominent ? QStringLiteral("onAccent") : QStringLiteral("ink");
}

QString TriageButton::fillColor(bool prominent, bool hovering) {
    if (prominent) {
        return hovering ? QStringLiteral("accentHover") : QStringLiteral("accent");
    }
    return hovering ? QStringLiteral("rowHover") : QStringLiteral("page");
}

double ShareBar::fillWidth(double width, double height, double fraction) {
    if (!(fraction > 0) || !(width > 0)) {
        return 0;
    }
    const double share = width * std::clamp(fraction, 0.0, 1.0);
    return std::min(width, std::max(share, height));
}

} // namespace tarnwick
