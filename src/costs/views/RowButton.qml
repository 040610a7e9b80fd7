import Tarnwick.Kit
import QtQuick

// The AWS settings page's small capsule button, 30 high, 12 either side of its title: the accent fill when it is
// the suggested next step, else the surface with a track-coloured border; a darker fill under the pointer. The
// caller dims, disables and explains it.
//
//     RowButton { title: "Check again"; action: () => pane.recheck(name) }
Item {
    id: button

    property string title
    property bool prominent: false
    /// Runs on a click, Space or Enter; a function taking no arguments, or null.
    property var action: null
    property string accessibleName: title
    /// The tooltip; none when empty.
    property string help
    readonly property bool hovering: press.hovered
    readonly property alias control: press

    objectName: "rowButton"
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 30

    LanternPress {
        id: press
        objectName: "rowButtonPress"
        anchors.fill: parent
        depth: 0.97
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.height / 2
        }
        action: button.action
        Accessible.name: button.accessibleName
        Accessible.description: button.help

        Item {
            Rectangle {
                objectName: "rowButtonFill"
                anchors.fill: parent
                radius: height / 2
                color: button.prominent ? (button.hovering ? Palette.accentHover : Palette.accent)
                                        : (button.hovering ? Palette.page : Palette.surface)
                border.width: button.prominent ? 0 : 1
                border.color: Palette.track
            }

            Text {
                id: label
                objectName: "rowButtonTitle"
                anchors.centerIn: parent
                text: button.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: button.prominent ? Palette.onAccent : Palette.ink
                Accessible.ignored: true
            }
        }
    }

    LanternToolTip {
        shown: button.hovering && button.help.length > 0
        text: button.help
    }
}
