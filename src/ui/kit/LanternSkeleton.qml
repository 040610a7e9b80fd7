import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// A softly pulsing placeholder bar that stands where text or figures will appear; still (at opacity
// 0.825) with reduced motion. Give it a `height`; give it a `width` for a fixed width, or leave the width
// out and it stretches across a layout (Layout.fillWidth) or follows its anchors.
//
//     LanternSkeleton { width: 120; height: 10 }
//     LanternSkeleton { Layout.fillWidth: true; height: 6 }
Item {
    id: skeleton

    /// Read from the appearance, never set.
    readonly property bool reduceMotion: Appearance.reduceMotion
    /// The clock of the pulse; it runs only while the bar is shown and motion is allowed.
    readonly property alias timeline: clock

    implicitWidth: 0
    implicitHeight: 12
    Layout.fillWidth: true
    Layout.preferredHeight: height
    Accessible.ignored: true

    LanternTimeline {
        id: clock
        running: !skeleton.reduceMotion && skeleton.visible && skeleton.Window.window !== null
                 && skeleton.Window.window.visible && skeleton.Window.window.visibility !== Window.Minimized
    }

    Rectangle {
        objectName: "lanternSkeletonBar"
        anchors.fill: parent
        radius: LanternMetrics.skeletonRadiusFor(skeleton.height)
        color: LanternPalette.cardBorder
        opacity: LanternMotion.skeletonOpacityAt(clock.time, skeleton.reduceMotion)
    }
}
