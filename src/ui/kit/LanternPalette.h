#pragma once

#include "ColorPair.h"

namespace tarnwick {

// The colours of the Lantern components and the pages built from them, in declaration order.
// Each is one static pair for the life of the process; QML reads them resolved through the
// LanternPalette singleton (LanternPaletteObject).
struct LanternPalette {
    // Page background of Lantern scenes and pages.
    static constexpr ColorPair page{0xF4EFE8, 0x1F1A17};
    // Thin rules (1 pt), dashed outlines, capsule tracks of the app shell.
    static constexpr ColorPair rule{0xE6DED3, 0x332B26};
    // Fill of the selected item in the shell's sidebar and icon rail.
    static constexpr ColorPair selected{0xDDD3C7, 0x3A322C};
    // Hover fill of sidebar and rail items and of icon buttons that sit on the page.
    static constexpr ColorPair pageHover{0xEAE3DA, 0x2A2420};
    // Capsule tray behind the buttons of LanternActions; hover fill of rows on the page.
    static constexpr ColorPair tray{0xEAE2D7, 0x2C2521};
    // Fill of a secondary Lantern button while hovered.
    static constexpr ColorPair hover{0xFFFFFF, 0x3A322C};
    // Card surface (card background, LanternCard).
    static constexpr ColorPair card{0xFFFFFF, 0x26201C};
    // Surface of a quiet LanternCard, recessed panels, fill of an unselected chip.
    static constexpr ColorPair quietCard{0xFBF8F4, 0x221C19};
    // Card border (card background, LanternCard).
    static constexpr ColorPair cardBorder{0xEAE3D9, 0x3A322C};
    // Card border while hovered; dashed drop outlines.
    static constexpr ColorPair cardBorderHover{0xD8CDBF, 0x4A4039};
    // Fill of a primary button and of a selected chip.
    static constexpr ColorPair buttonFill{0x1A1614, 0xF2EDE6};
    // Text on a primary button.
    static constexpr ColorPair buttonText{0xFFFFFF, 0x1A1614};
    // Primary text.
    static constexpr ColorPair ink{0x1A1614, 0xFFFFFF};
    // Secondary text.
    static constexpr ColorPair secondaryText{0x5A534C, 0xCFC6BC};
};

} // namespace tarnwick
