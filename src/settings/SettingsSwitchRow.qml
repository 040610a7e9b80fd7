import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// A switch row of a settings card: the title over its note on the left, the switch on the right, inset 14 left
// and right and 12 above and below (`bottomInset` when a line follows inside the row).
//
//     SettingsSwitchRow { title: "Town invites"; note: "..."; on: view.townInvites; flipped: v => view.setTownInvites(v) }
Item {
    id: row

    property string title
    property string note
    /// The switch's hidden label; the title unless given.
    property string label: title
    property bool on: false
    property var flipped: null
    property real bottomInset: 12
    readonly property alias control: toggle

    objectName: "settingsSwitchRow"
    implicitWidth: line.implicitWidth + 28
    implicitHeight: line.implicitHeight + 12 + bottomInset

    RowLayout {
        id: line
        x: 14
        y: 12
        width: row.width - 28
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "settingsSwitchRowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(14.5, Font.DemiBold)
                color: Palette.ink
            }
            Text {
                objectName: "settingsSwitchRowNote"
                Layout.fillWidth: true
                text: row.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
            }
        }

        SettingsSwitch {
            id: toggle
            Layout.alignment: Qt.AlignVCenter
            label: row.label
            on: row.on
            flipped: row.flipped
            // The note is heard with the switch, whose name is already the title.
            Accessible.description: row.note
        }
    }
}
