import Tarnwick.Kit
import QtQuick

// One tool chip of the submit form: a capsule with the tool's name (and a check mark while on).
LanternPress {
    id: chip

    property string tool
    property bool on: false

    objectName: "communityToolChip"
    depth: 0.97
    focusRadius: height / 2
    Accessible.role: Accessible.CheckBox
    Accessible.name: tool
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.selected: on

    Rectangle {
        implicitWidth: label.implicitWidth + 24
        implicitHeight: 28
        radius: height / 2
        color: chip.on ? LanternPalette.buttonFill : LanternPalette.quietCard
        border.width: chip.on ? 0 : 1
        border.color: LanternPalette.cardBorder

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5

            LineGlyph {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.on
                pathData: "M5 12.5l4.5 4.5L19 7.5"
                size: 11
                lineWidth: 2.2
                color: LanternPalette.buttonText
            }
            Text {
                objectName: "communityToolChipName"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.tool
                textFormat: Text.PlainText
                font: BrandFonts.mono(12, Font.Medium)
                color: chip.on ? LanternPalette.buttonText : LanternPalette.ink
                Accessible.ignored: true
            }
        }
    }
}
