import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick

// This month's spend against last month and the month-end forecast on one scale: the track, the forecast part
// and the spent part on top, each a capsule of `barHeight` from the leading edge, and a thin mark where last
// month ended, standing the strip's full height. Every length comes from CostKit; the bar is decoration,
// hidden from accessibility (its card says the figures).
//
//     CostSpendBar { trend: model.trend; barHeight: 8; spent: Palette.accent; width: 300 }
Item {
    id: bar

    /// {thisMonth, lastMonth, hasForecast, forecast}.
    property var trend: ({})
    /// The capsules' thickness.
    property real barHeight: 8
    /// The colour of the part already spent.
    property color spent: Palette.accent

    readonly property var parts: CostKit.spendBar(bar.trend, bar.width, bar.barHeight)

    objectName: "costSpendBar"
    implicitHeight: barHeight + 6
    Accessible.ignored: true

    // A part shorter than the track is a capsule inside the track's capsule, so nothing spills out of it.
    Rectangle {
        objectName: "costSpendTrack"
        y: 3
        width: bar.width
        height: bar.barHeight
        radius: height / 2
        color: Palette.track
    }
    Rectangle {
        objectName: "costSpendForecast"
        y: 3
        visible: width > 0
        width: bar.parts.forecast
        height: bar.barHeight
        radius: height / 2
        color: Palette.accentSoft
    }
    Rectangle {
        objectName: "costSpendSpent"
        y: 3
        visible: width > 0
        width: bar.parts.spent
        height: bar.barHeight
        radius: height / 2
        color: bar.spent
    }
    Rectangle {
        objectName: "costSpendTick"
        visible: bar.parts.hasTick
        x: bar.parts.tick
        width: 2
        height: bar.barHeight + 6
        radius: 1
        color: Palette.ink
    }
}
