import Tarnwick.Costs
import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The AWS settings page's "Show GitHub Actions usage" row: the title over its detail (the latest failure in
// the warning colour while the switch is on, else what the feature reads), and the switch.
//
//     ActionsSettingsRow { monitor: pane.actions }
Item {
    id: row

    /// The ActionsMonitor.
    property QtObject monitor: null
    readonly property alias model: rowModel
    readonly property alias control: toggle

    objectName: "actionsSettingsRow"
    implicitWidth: line.implicitWidth + 28
    implicitHeight: line.implicitHeight + 24

    ActionsSettingsRowModel {
        id: rowModel
        monitor: row.monitor
    }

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
                objectName: "actionsSettingsTitle"
                Layout.fillWidth: true
                text: rowModel.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(14.5, Font.DemiBold)
                color: Palette.ink
            }
            Text {
                objectName: "actionsSettingsDetail"
                Layout.fillWidth: true
                text: rowModel.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: rowModel.detailIsProblem ? Palette.warn : Palette.secondaryText
            }
        }

        SettingsSwitch {
            id: toggle
            Layout.alignment: Qt.AlignVCenter
            label: rowModel.title
            on: rowModel.isEnabled
            flipped: value => rowModel.setEnabled(value)
        }
    }
}
