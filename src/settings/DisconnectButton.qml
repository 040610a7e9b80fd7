import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// A quiet destructive capsule, 30 high, 12 either side of its title: ink on the surface colour with a border at
// rest; danger on its tint, without the border, under the pointer.
//
//     DisconnectButton { title: "Disconnect"; action: () => state.disconnectTool(id) }
Item {
    id: button

    property string title
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    /// What assistive technology reads; the title unless a row needs more words.
    property string accessibleName: title
    readonly property bool hovering: press.hovered
    readonly property alias control: press

    objectName: "disconnectButton"
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 30

    LanternPress {
        id: press
        objectName: "disconnectButtonPress"
        anchors.fill: parent
        depth: 1
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.height / 2
        }
        action: button.action
        Accessible.name: button.accessibleName

        Item {
            Rectangle {
                objectName: "disconnectButtonFill"
                anchors.fill: parent
                radius: height / 2
                color: Palette[SettingsStyle.disconnectFillColour(button.hovering)]
                border.width: SettingsStyle.disconnectBorderWidth(button.hovering)
                border.color: Palette.border
            }

            Text {
                id: label
                objectName: "disconnectButtonTitle"
                anchors.centerIn: parent
                text: button.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: Palette[SettingsStyle.disconnectTextColour(button.hovering)]
                Accessible.ignored: true
            }
        }
    }
}
