#pragma once

#include "ColorPair.h"

namespace tarnwick {

// The application's general colours: surfaces, text, the brand accent, state colours and their tints,
// in declaration order. One static pair per colour; the second names other code uses for the same
// colour (the *NS forms, dangerText, statusGood, statusWarn) are references to that very pair. Colours
// that merely have equal values (page and controlHover, rowHover and divider, border and track,
// tertiaryText and statusOff) are separate pairs with their own roles. QML reads them resolved through
// the Palette singleton (PaletteObject).
struct Palette {
    // A colour pair for the other colour sets of the application (the launcher's, the dashboard's): a
    // light and a dark 24-bit sRGB value, opaque, as every colour below but the hairline.
    static constexpr ColorPair dynamic(quint32 light, quint32 dark) { return ColorPair{light, dark, 1.0}; }

    // Backgrounds of windows and sheets, raised panels, pill buttons at rest.
    static constexpr ColorPair surface{0xFFFFFF, 0x1A1614};
    static constexpr const ColorPair &surfaceNS = surface;
    // Page background of the application's pages.
    static constexpr ColorPair page{0xF5F0EA, 0x26201C};
    // Hover fill of list rows.
    static constexpr ColorPair rowHover{0xEFE8DF, 0x3A322C};
    // Hover fill of pill buttons and row buttons.
    static constexpr ColorPair controlHover{0xF5F0EA, 0x26201C};
    // 1-pt rules and dividers.
    static constexpr ColorPair divider{0xEFE8DF, 0x3A322C};
    // Strokes of cards, fields and outlined controls.
    static constexpr ColorPair border{0xE6DED4, 0x3A322C};
    // Primary text.
    static constexpr ColorPair ink{0x1A1614, 0xFFFFFF};
    // Secondary text, the most used colour.
    static constexpr ColorPair secondaryText{0x6B625A, 0xCFC6BC};
    // Tertiary text and captions.
    static constexpr ColorPair tertiaryText{0x6B625A, 0x9A9088};
    // Accent fills, the "Session" usage bar, prominent buttons, selected icons.
    static constexpr ColorPair accent{0xC84B20, 0xF0834F};
    static constexpr const ColorPair &accentNS = accent;
    // Accent-coloured text and links.
    static constexpr ColorPair accentText{0xA83C17, 0xF0834F};
    // Accent-tinted fill: selected rows and row buttons, circular icon badges.
    static constexpr ColorPair accentTint{0xFCEEE7, 0x3A2A22};
    // Accent fill of a prominent button while hovered.
    static constexpr ColorPair accentHover{0xA83C17, 0xF39B70};
    // Text and marks on accent or teal fills.
    static constexpr ColorPair onAccent{0xFFFFFF, 0x1A1614};
    // Second data colour (the "Week" usage bar) and positive markers.
    static constexpr ColorPair teal{0x3F7D66, 0x7FC4A8};
    // Pale accent for secondary bar segments and soft marks.
    static constexpr ColorPair accentSoft{0xF0B9A0, 0x8A4A2E};
    // Capsule track behind progress and meter bars.
    static constexpr ColorPair track{0xE6DED4, 0x3A322C};
    // The product wordmark text.
    static constexpr ColorPair wordmark{0x0A0A0A, 0xFFFFFF};
    // 1-pt hairline outlines: 1A1614 at 10 % in light, white at 10 % in dark.
    static constexpr ColorPair hairline{0x1A1614, 0xFFFFFF, 0.1};
    // Danger fills and marks; error and failure texts.
    static constexpr ColorPair danger{0xA32A1D, 0xFF9A8C};
    static constexpr const ColorPair &dangerNS = danger;
    static constexpr const ColorPair &dangerText = danger;
    // Danger-tinted fill behind danger icons and error notes.
    static constexpr ColorPair dangerTint{0xFBE5E1, 0x3D2320};
    // Warning text and marks; status dots and lines in the warning state.
    static constexpr ColorPair warn{0x8A5A00, 0xE6B95C};
    static constexpr const ColorPair &statusWarn = warn;
    // Warning-tinted fill behind warning icons and marks.
    static constexpr ColorPair warnTint{0xFBEFD2, 0x3A2F17};
    // Success text and marks; status dots and lines in the good state.
    static constexpr ColorPair good{0x2F6B3A, 0x7BC88A};
    static constexpr const ColorPair &statusGood = good;
    // Success-tinted fill behind success icons.
    static constexpr ColorPair goodTint{0xE6F1E6, 0x1F2E22};
    // Status dot of an off or unknown state.
    static constexpr ColorPair statusOff{0x6B625A, 0x9A9088};
};

} // namespace tarnwick
