import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// The settings pages' capsule button, 34 high, 14 either side of its title. Prominent: the dark button look,
// its fill at 85 % under the pointer; quiet: ink on the page colour, the tray colour under the pointer.
//
//     PillButton { title: "Connect"; prominent: true; action: () => page.connect() }
Item {
    id: pill

    property string title
    property bool prominent: false
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    /// What the button reads to accessibility; its title unless given.
    property string accessibleName: title
    readonly property bool hovering: press.hovered
    readonly property alias control: press

    objectName: "pillButton"
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 34

    LanternPress {
        id: press
        objectName: "pillButtonPress"
        anchors.fill: parent
        depth: 0.97
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.height / 2
        }
        action: pill.action
        Accessible.name: pill.accessibleName

        Item {
            Rectangle {
                objectName: "pillButtonFill"
                anchors.fill: parent
                radius: height / 2
                color: SettingsStyle.pillFill(pill.prominent, pill.hovering, LanternPalette.buttonFill,
                                              LanternPalette.tray, LanternPalette.page)
                opacity: SettingsStyle.pillFillOpacity(pill.prominent, pill.hovering)
            }

            Text {
                id: label
                objectName: "pillButtonTitle"
                anchors.centerIn: parent
                text: pill.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(13, Font.DemiBold)
                color: pill.prominent ? LanternPalette.buttonText : LanternPalette.ink
                Accessible.ignored: true
            }
        }
    }
}
