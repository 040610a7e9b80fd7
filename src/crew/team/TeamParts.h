#pragma once

#include <QString>

namespace tarnwick {

// The rules of the Team page's small shared views: the status pill, the loading card, the triage button and
// the share bar. Colours are named by their kit palette names ("accentText"), which the views resolve for the
// current appearance.

// The status pill: its text on a capsule tinted by its tone.
struct TeamPill {
    enum class Tone { brand, warning, critical, success };

    static QString textColor(Tone tone);
    static QString fillColor(Tone tone);

    static constexpr double fontSize = 11.5;
    static constexpr double inset = 7;
    static constexpr double height = 19;
};

// The placeholder shown while the first reading of the crew runs.
struct TeamLoadingCard {
    // What the card says, and what assistive technology reads as its name.
    static QString title();
    static QString accessibleName();
    // The percentage beside the title; none (the dots instead) until some progress is made.
    static bool showsPercent(double fraction);
    // What assistive technology reads as the card's value: the percentage, "0%" before any progress.
    static QString accessibleValue(double fraction);

    static constexpr double barHeight = 6;
};

// The small capsule button of a ruling with its key hint.
struct TriageButton {
    static QString textColor(bool prominent);
    // The capsule: the accent (a darker accent while hovered) when prominent, else the page colour (the row
    // hover colour while hovered).
    static QString fillColor(bool prominent, bool hovering);

    static constexpr double height = 28;
    static constexpr double inset = 12;
    static constexpr double keyOpacity = 0.7;
};

// The thin capsule progress bar.
struct ShareBar {
    // The width of the fill over a track `width` wide and `height` high: nothing at 0 or below (or for a
    // fraction that is not a number), else the share of the track, never narrower than the bar is high (a round
    // end) and never wider than the track.
    static double fillWidth(double width, double height, double fraction);
};

} // namespace tarnwick
