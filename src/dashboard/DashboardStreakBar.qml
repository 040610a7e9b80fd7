import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// The current streak against the longest as a row of cells: the streak's share in accent, the rest on the
// track, and while the record stands an outlined empty cell at the end. Hidden from accessibility (the tile
// says it).
//
//     DashboardStreakBar { width: parent.width; current: 3; longest: 10 }
Item {
    id: streakBar

    property int current: 0
    property int longest: 0

    readonly property var cells: DashboardStyle.streak(current, longest)
    readonly property real cellWidth: Math.max(0, (width - 2 * (cells.cells - 1)) / cells.cells)

    objectName: "dashboardStreakBar"
    implicitWidth: 200
    implicitHeight: 15
    Accessible.ignored: true

    Repeater {
        model: streakBar.cells.cells

        Rectangle {
            required property int index
            readonly property bool record: index === streakBar.cells.record

            objectName: "dashboardStreakCell"
            x: index * (streakBar.cellWidth + 2)
            width: streakBar.cellWidth
            height: 15
            radius: 1.5
            color: record ? "transparent" : index < streakBar.cells.filled ? Palette.accent : Palette.track
            border.width: record ? 1.5 : 0
            border.color: LanternPalette.buttonFill
        }
    }
}
