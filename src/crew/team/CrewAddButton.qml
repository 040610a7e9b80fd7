import Tarnwick.Kit
import QtQuick

// The round plus button that gives a member a job: the plus in secondary text on the quiet fill at rest, on
// the accent while the pointer is over it. Round to the pointer too.
//
//     CrewAddButton { help: row.giveHelp; action: () => row.askCompose() }
LanternPress {
    id: button

    property string help
    readonly property bool hovering: button.hovered

    objectName: "crewAddButton"
    depth: 0.9
    focusRadius: 13
    implicitWidth: 26
    implicitHeight: 26
    hitShape: LanternHitShape {
        width: button.width
        height: button.height
        radius: button.width / 2
    }
    Accessible.name: button.help

    Rectangle {
        objectName: "crewAddFill"
        radius: 13
        color: button.hovering ? Palette.accent : Palette.track

        LineGlyph {
            anchors.centerIn: parent
            size: 15
            lineWidth: 2.6
            pathData: Glyphs.plus
            color: button.hovering ? Palette.onAccent : Palette.secondaryText
        }
        LanternToolTip {
            shown: button.hovering
            text: button.help
        }
    }
}
