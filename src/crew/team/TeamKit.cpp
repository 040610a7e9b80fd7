#include "crew/team/TeamKit.h"

#include "crew/team/TeamParts.h"
#include "crew/team/TeamTexts.h"

namespace tarnwick {

namespace {

TeamPill::Tone tone(int value) {
    switch (value) {
    case 1:
        return TeamPill::Tone::warning;
    case 2:
        return TeamPill::Tone::critical;
    case 3:
        return TeamPill::Tone::success;
    default:
        return TeamPill::Tone::brand;
    }
}

} // namespace

QString TeamKit::loadingTitle() const {
    return TeamLoadingCard::title();
}

QString TeamKit::loadingAccessibleName() const {
    return TeamLoadingCard::accessibleName();
}

QString TeamKit::pillText(int value) const {
    return TeamPill::textColor(tone(value));
}

QString TeamKit::pillFill(int value) const {
    return TeamPill::fillColor(tone(value));
}

QString TeamKit::triageText(bool prominent) const {
    return TriageButton::textColor(prominent);
}

QString TeamKit::triageFill(bool prominent, bool hovering) const {
    return TriageButton::fillColor(prominent, hovering);
}

double TeamKit::shareFillWidth(double width, double height, double fraction) const {
    return ShareBar::fillWidth(width, height, fraction);
}

bool TeamKit::loadingShowsPercent(double fraction) const {
    return TeamLoadingCard::showsPercent(fraction);
}

QString TeamKit::percentText(double fraction) const {
    return tarnwick::percentText(fraction);
}

} // namespace tarnwick

#include "moc_TeamKit.cpp"
