import Tarnwick.Kit
import QtQuick

// A checkbox with its label; Space or Return toggles it when it has the focus.
LanternPress {
    id: check

    property string label
    property bool checked: false
    property real fontSize: 13

    signal toggled(bool checked)

    objectName: "communityCheck"
    depth: 0.985
    focusRadius: 4
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    action: () => check.toggled(!check.checked)

    Row {
        spacing: 7

        Rectangle {
            objectName: "communityCheckBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 4
            color: check.checked ? LanternPalette.buttonFill : LanternPalette.quietCard
            border.width: check.checked ? 0 : 1
            border.color: LanternPalette.cardBorder

            LineGlyph {
                anchors.centerIn: parent
                visible: check.checked
                pathData: "M5 12.5l4.5 4.5L19 7.5"
                size: 12
                lineWidth: 2.6
                color: LanternPalette.buttonText
            }
        }

        Text {
            objectName: "communityCheckLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: check.label
            textFormat: Text.PlainText
            font: BrandFonts.sans(check.fontSize)
            color: LanternPalette.ink
            Accessible.ignored: true
        }
    }
}
