import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick

// The meter of an organization card: a capsule track with the projected and the spent part of the month, and a
// thin mark where the free allowance ends, sticking out 3 pt above and below. Every length comes from
// ActionsCardGeometry; the bar is decoration, hidden from accessibility (the card's summary says it all).
//
//     ActionsMeterBar { spent: 0.4; pace: 0.7; hasMark: true; mark: 0.5; width: 300 }
Item {
    id: bar

    property real spent: 0
    property real pace: 0
    property bool hasMark: false
    property real mark: 0
    /// The capsule's thickness.
    property real barHeight: 8

    objectName: "actionsMeterBar"
    implicitHeight: barHeight + 6
    Accessible.ignored: true

    Rectangle {
        objectName: "actionsMeterTrack"
        y: 3
        width: bar.width
        height: bar.barHeight
        radius: height / 2
        color: Palette.border
    }

    // Each part is the capsule cut at its length, so its trailing end is straight until it reaches the end.
    Repeater {
        model: [{
                "name": "actionsMeterPace",
                "fraction": bar.pace,
                "color": Palette.accentSoft
            }, {
                "name": "actionsMeterSpent",
                "fraction": bar.spent,
                "color": Palette.accent
            }]

        Item {
            required property var modelData
            objectName: modelData.name
            y: 3
            width: ActionsCardGeometry.partWidth(modelData.fraction, bar.width, bar.barHeight)
            height: bar.barHeight
            clip: true
            visible: width > 0

            Rectangle {
                width: bar.width
                height: bar.barHeight
                radius: height / 2
                color: parent.modelData.color
            }
        }
    }

    Rectangle {
        objectName: "actionsMeterMark"
        visible: bar.hasMark
        x: ActionsCardGeometry.markOffset(bar.mark, bar.width)
        width: 2
        height: bar.barHeight + 6
        radius: 1
        color: Palette.ink
    }
}
