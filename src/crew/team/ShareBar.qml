import Tarnwick.Kit
import Tarnwick.Team
import QtQuick

// A thin capsule progress bar over the width it is given: the track, and the fill from the leading edge.
// Hidden from assistive technology (the card around it says the progress).
//
//     ShareBar { width: parent.width; height: 3; fraction: 0.4; fill: Palette.accent }
Item {
    id: bar

    property real fraction: 0
    property color fill: Palette.accent
    /// The fill's width animates (the loading card's progress); off under reduced motion.
    property bool animated: false

    objectName: "shareBar"
    implicitHeight: 6
    Accessible.ignored: true

    Rectangle {
        objectName: "shareBarTrack"
        anchors.fill: parent
        radius: height / 2
        color: Palette.track
    }
    Rectangle {
        objectName: "shareBarFill"
        height: bar.height
        width: TeamKit.shareFillWidth(bar.width, bar.height, bar.fraction)
        visible: width > 0
        radius: height / 2
        color: bar.fill

        Behavior on width {
            enabled: bar.animated && !Appearance.reduceMotion
            NumberAnimation {
                duration: 250
                easing.type: Easing.OutCubic
            }
        }
    }
}
