#pragma once

namespace tarnwick {

// The capsule labels of the crew calendar pages' buttons (a primary pill on the lantern fill, a secondary one on
// the page colour) and the text-only quiet label. A regular pill is its title and its insets wide, a compact one
// stretches to the width offered.
class CrewPills {
public:
    static double height(bool compact) { return compact ? 28 : 32; }
    static double inset(bool compact) { return compact ? 13 : 16; }
    static double fontSize(bool compact) { return compact ? 12.5 : 13; }
    static double width(double titleWidth, bool compact, double offered) {
        return compact ? offered : titleWidth + 2 * inset(false);
    }
    // A primary pill is dimmed while its button is disabled; a secondary pill never is.
    static double opacity(bool primary, bool enabled) { return primary && !enabled ? 0.45 : 1.0; }

    static constexpr double quietInset = 6;
    static constexpr double quietHeight = 32;
    static constexpr double quietFontSize = 13;
};

} // namespace tarnwick
