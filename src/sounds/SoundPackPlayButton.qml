import Tarnwick.Kit
import Tarnwick.Sounds
import QtQuick

// The round play button over a pack's art: a surface-coloured circle with a soft shadow and the play
// triangle, nudged a point right. Fades in while `shown`.
Item {
    id: play

    property string packName
    property real diameter: 32
    property real glyphSize: 12
    property bool shown: false
    property real pressDepth: 0.97
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    readonly property alias control: press

    objectName: "soundPackPlay"
    implicitWidth: diameter
    implicitHeight: diameter
    opacity: shown ? 1 : 0
    visible: opacity > 0
    enabled: shown

    Behavior on opacity {
        NumberAnimation {
            duration: Appearance.reduceMotion ? 0 : 120
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    Rectangle {
        x: 0
        y: 1
        width: play.diameter
        height: play.diameter
        radius: width / 2
        color: "black"
        opacity: 0.18
        scale: 1.06
    }

    LanternPress {
        id: press
        objectName: "soundPackPlayPress"
        anchors.fill: parent
        depth: play.pressDepth
        focusRadius: width / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.width / 2
        }
        action: play.action
        Accessible.name: SoundPackStyle.playAccessibleName(play.packName)

        Rectangle {
            radius: width / 2
            color: Palette.surface

            AccentGlyph {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 1
                shape: SoundPackStyle.playShape
                size: play.glyphSize * 1.4
                outline: Palette.accentText
                accent: Palette.accentText
            }
        }
    }

    HoverHandler {
        id: hover
    }

    LanternToolTip {
        shown: hover.hovered
        text: SoundPackStyle.playHelp
    }
}
