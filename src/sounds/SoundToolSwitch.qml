import Tarnwick.Kit
import QtQuick

// One agent's capsule switch on the Sounds page: ink-filled with a live dot while on, outlined while off. The
// whole capsule takes clicks; the row's texts come from the page model. A screen reader meets it as a check box
// with its state (Qt 6.4 reads a checkable button out as a plain push button, its state unsaid), and its Toggle
// works it as a click does.
//
//     SoundToolSwitch { row: modelData; action: () => pane.toggleTool(modelData.tool, modelData.on) }
LanternPress {
    id: toolSwitch

    /// One entry of SoundsPane.tools.
    property var row: ({})
    readonly property bool on: row.on === true

    objectName: "soundToolSwitch"
    depth: 0.97
    focusRadius: height / 2
    hitShape: LanternHitShape {
        width: toolSwitch.width
        height: toolSwitch.height
        radius: toolSwitch.height / 2
    }
    Accessible.role: Accessible.CheckBox
    Accessible.name: row.accessibleName || ""
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.onToggleAction: toolSwitch.activate()

    Rectangle {
        objectName: "soundToolSwitchFill"
        implicitWidth: label.implicitWidth + 24
        implicitHeight: 28
        radius: height / 2
        color: toolSwitch.on ? Palette.ink : Palette.surface
        border.width: toolSwitch.on ? 0 : 1
        border.color: Palette.border

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6

            Rectangle {
                objectName: "soundToolSwitchDot"
                visible: toolSwitch.on
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: Palette.teal
            }

            Text {
                objectName: "soundToolSwitchName"
                anchors.verticalCenter: parent.verticalCenter
                text: toolSwitch.row.name || ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: toolSwitch.on ? Palette.surface : Palette.ink
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }

        LanternToolTip {
            shown: toolSwitch.hovered
            text: toolSwitch.row.help || ""
        }
    }
}
