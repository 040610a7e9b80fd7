import Tarnwick.Dashboard
import QtQuick

// A run of flap cells: `cells` holds one user-perceived character per cell, already cut and padded by the board's
// model. Cells are kept by position, so a new text changes the characters of the existing cells and each changed
// cell flips on its own, 12 ms after its left neighbour.
Row {
    id: flapText

    property var cells: []
    property color color: BoardPalette.text
    property color fill: BoardPalette.flap
    property real delay: 0
    property real cellWidth: 11

    spacing: 1
    Accessible.ignored: true

    Repeater {
        model: flapText.cells.length
        FlapCell {
            required property int index
            width: flapText.cellWidth
            height: 18
            character: flapText.cells[index] ?? " "
            color: flapText.color
            fill: flapText.fill
            delay: flapText.delay + index * 0.012
        }
    }
}
