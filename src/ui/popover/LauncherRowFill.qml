import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The background of a launcher row: the accent tint for a row that asks for attention (hover adds nothing to
// it), the row hover fill under the pointer, else nothing. A first or last row of a card is rounded with the
// card's corners.
CardFill {
    property bool hot: false
    property bool hovering: false

    color: hot ? Palette.accentTint : (hovering ? Palette.rowHover : "transparent")
}
