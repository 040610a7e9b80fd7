import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// One button of the settings tab bar: the tab's icon over its title, 56 high and at least 60 wide. Selected:
// the accent tint behind; hovered: the page colour; at rest nothing behind and the quieter text colour. Its
// tooltip names the Ctrl+digit shortcut, which the tab bar carries.
Item {
    id: button

    /// The tab's raw value ("preferences", "sounds", …).
    property string tab
    property bool selected: false
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    readonly property bool hovering: press.hovered
    readonly property alias control: press
    property string title
    /// The title with its Ctrl+digit shortcut, if it has one.
    property string toolTip
    /// The AccentGlyph shape of its icon.
    property var icon: ({})

    objectName: "settingsTabButton"
    implicitWidth: Math.max(60, content.implicitWidth + 12)
    implicitHeight: 56

    LanternPress {
        id: press
        objectName: "settingsTabButtonPress"
        anchors.fill: parent
        depth: 1
        focusRadius: 10
        action: button.action
        chosen: button.selected
        Accessible.role: Accessible.PageTab
        Accessible.name: button.title

        Item {
            Rectangle {
                objectName: "settingsTabButtonFill"
                anchors.fill: parent
                radius: 10
                color: button.selected ? Palette.accentTint : Palette.page
                visible: button.selected || button.hovering
            }

            Column {
                id: content
                anchors.centerIn: parent
                spacing: 5

                AccentGlyph {
                    objectName: "settingsTabButtonIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    shape: button.icon
                    size: 22
                    outline: button.selected || button.hovering ? Palette.ink : Palette.secondaryText
                    accent: Palette.accent
                }

                Text {
                    objectName: "settingsTabButtonTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: button.title
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5, button.selected ? Font.DemiBold : Font.Medium)
                    color: button.selected ? Palette.accentText : (button.hovering ? Palette.ink
                                                                                    : Palette.secondaryText)
                    Accessible.ignored: true
                }
            }
        }
    }

    LanternToolTip {
        objectName: "settingsTabButtonToolTip"
        shown: button.hovering
        text: button.toolTip
    }
}
