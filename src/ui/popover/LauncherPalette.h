#pragma once

#include "ui/kit/ColorPair.h"
#include "ui/kit/Palette.h"

namespace tarnwick {

// The colours of the Code page's launcher rows and usage card, and the popover's background, in declaration
// order. Each is one static pair for the life of the process; QML reads them resolved per appearance through
// the LauncherPalette singleton (LauncherPaletteObject). Values shared with other palettes are pairs of their
// own: popoverBackgroundNS has LanternPalette.page's values, barTrack those of Palette.rowHover and
// Palette.divider, and hot's dark value is Palette.accentHover's.
struct LauncherPalette {
    // Tint of the popover window's frame, behind the content.
    static constexpr ColorPair popoverBackgroundNS = Palette::dynamic(0xF4EFE8, 0x1F1A17);
    // The popover content's background: the very pair of the frame tint, not a second colour.
    static constexpr const ColorPair &popoverBackground = popoverBackgroundNS;
    // A day bar of the seven-day chart that holds tokens and is not highlighted.
    static constexpr ColorPair chartBar = Palette::dynamic(0xEFD9CC, 0x4A3328);
    // The track of a launcher bar; the stub of a chart day without tokens.
    static constexpr ColorPair barTrack = Palette::dynamic(0xEFE8DF, 0x3A322C);
    // Texts and the chevron of a launcher row that asks for attention.
    static constexpr ColorPair hot = Palette::dynamic(0x8F3315, 0xF39B70);
};

} // namespace tarnwick
