import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The small right-pointing chevron at the end of a launcher row (and after the leaderboard row's title): the
// kit's downward chevron turned a quarter turn, in LauncherPalette.hot for a row that asks for attention, else
// Palette.tertiaryText; full strength under the pointer, 60 % otherwise. Changes at once, no animation.
LineGlyph {
    id: chevron

    property bool hot: false
    property bool hovering: false

    pathData: Glyphs.chevron
    size: 11
    lineWidth: 2.2
    rotation: -90
    color: hot ? LauncherPalette.hot : Palette.tertiaryText
    opacity: hovering ? 1.0 : 0.6
}
