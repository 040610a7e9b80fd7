pragma ComponentBehavior: Bound

import Tarnwick.Costs as Costs
import Tarnwick.Kit as Kit
import Tarnwick.Settings as Settings
import Tarnwick.Setup as Setup
import QtQuick
import QtQuick.Layouts

// A made-up Infra page for the AWS step: three fixed accounts with their rows, the total, the trend pill and the
// spend bar, on the page colour. It takes no clicks or hover and reads as one element.
//
//     AWSExample { Layout.preferredWidth: 330 }
Rectangle {
    id: example

    readonly property Costs.AWSExampleModel model: Costs.AWSExampleModel {}

    objectName: "awsExample"
    implicitWidth: 330
    implicitHeight: content.implicitHeight
    radius: 14
    clip: true
    color: Kit.Palette.page
    Accessible.role: Accessible.Graphic
    Accessible.name: example.model.accessibleName

    ColumnLayout {
        id: content
        width: example.width
        spacing: 0
        // Inert: nothing inside reacts to the pointer or the keyboard.
        enabled: false

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "awsExampleHeader"
                    Layout.fillWidth: true
                    text: example.model.headerText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Kit.BrandFonts.sans(13)
                    color: Kit.Palette.secondaryText
                    Accessible.ignored: true
                }
                Settings.Chip {
                    objectName: "awsExampleChip"
                    text: example.model.chipText
                    tone: Settings.SettingsStyle.Brand
                    // Part of the picture, which is read out as one element.
                    Accessible.ignored: true
                }
            }
            RowLayout {
                spacing: 10

                Text {
                    objectName: "awsExampleTotal"
                    text: example.model.totalText
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(22, Font.DemiBold)
                    color: Kit.Palette.ink
                    Accessible.ignored: true
                }
                Costs.CostTrendPill {
                    objectName: "awsExamplePill"
                    visible: example.model.showsPill
                    change: example.model.pillChange
                    rising: example.model.pillRising
                    suffix: example.model.pillSuffix
                    Accessible.ignored: true
                }
            }
            Costs.CostSpendBar {
                Layout.fillWidth: true
                trend: example.model.trend
                barHeight: 7
                spent: Kit.Palette.accent
            }
        }

        Repeater {
            model: example.model.rows.length

            ColumnLayout {
                id: entry
                required property int index
                readonly property var modelData: example.model.rows[index] ?? ({})
                Layout.fillWidth: true
                spacing: 0

                Setup.GuideDivider {}
                Costs.AccountCostRow {
                    objectName: "awsExampleRow"
                    Layout.fillWidth: true
                    row: entry.modelData
                }
            }
        }
    }
}
