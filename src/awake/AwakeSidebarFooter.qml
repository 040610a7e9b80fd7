import Tarnwick.Awake
import Tarnwick.Kit
import QtQuick

// The sidebar's footer while Awake is open: the power source and the battery percentage over the battery bar,
// read as one element ("On battery, 20%").
//
//     AwakeSidebarFooter { awake: awakeModel }
Item {
    id: footer

    /// The shell window's model, when the shell makes the footer.
    property QtObject shell: null
    /// The AwakeModel.
    property QtObject awake: null
    readonly property AwakeSidebarFooterModel model: footerModel

    objectName: "awakeSidebarFooter"
    implicitWidth: 10 + powerLabel.implicitWidth + 12 + batteryLabel.implicitWidth + 10
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: footerModel.accessibleText

    AwakeSidebarFooterModel {
        id: footerModel
        model: footer.awake
    }

    Column {
        id: column
        x: 10
        width: Math.max(0, footer.width - 20)
        spacing: 6

        Item {
            width: column.width
            height: Math.max(powerLabel.implicitHeight, batteryLabel.implicitHeight)

            Text {
                id: powerLabel
                objectName: "awakeFooterPower"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: footerModel.powerText
                textFormat: Text.PlainText
                font: BrandFonts.sans(12, Font.Normal)
                color: Palette.secondaryText
                Accessible.ignored: true
            }

            Text {
                id: batteryLabel
                objectName: "awakeFooterBattery"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: footerModel.batteryText
                textFormat: Text.PlainText
                font: BrandFonts.mono(12, Font.Normal)
                color: Palette.secondaryText
                Accessible.ignored: true
            }
        }

        Rectangle {
            objectName: "awakeFooterTrack"
            width: column.width
            height: 4
            radius: 2
            color: LanternPalette.rule
            Accessible.ignored: true

            Rectangle {
                objectName: "awakeFooterFill"
                width: parent.width * footerModel.fillFraction
                height: parent.height
                radius: 2
                visible: width > 0
                color: footerModel.fillColor
            }
        }
    }
}
