import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The thin rounded progress bar of the usage card: a capsule track in LauncherPalette.barTrack with a capsule
// fill of the given colour over its leading part. Any fraction is accepted and clamped to 0 … 1; a share above
// 0 never draws narrower than the bar is high, so a tiny share still shows as a round dot. It takes the width
// it is given and `barHeight` in height. Hidden from accessibility: the block around it speaks for it.
//
//     LauncherBar { Layout.fillWidth: true; fraction: 0.42; fill: Palette.accent; barHeight: 6 }
Item {
    id: bar

    property real fraction: 0
    property color fill: Palette.accent
    /// The bar's thickness: 6 for the quota columns, 4 for extra usage.
    property real barHeight: 6
    /// The drawn width of the fill.
    readonly property real fillWidth: LauncherMetrics.barFillWidth(fraction, width, barHeight)

    implicitWidth: 200
    implicitHeight: barHeight
    Accessible.ignored: true

    Rectangle {
        objectName: "launcherBarTrack"
        width: bar.width
        height: bar.barHeight
        radius: height / 2
        color: LauncherPalette.barTrack
    }

    Rectangle {
        objectName: "launcherBarFill"
        visible: bar.fillWidth > 0
        width: bar.fillWidth
        height: bar.barHeight
        radius: height / 2
        color: bar.fill
    }
}
