import Tarnwick.Disk
import Tarnwick.Kit
import QtQuick

// The sidebar's footer while Clean up is open: what the disk monitor is doing (with the dots) or when it last
// checked, and the check-again button, dimmed and inert while the monitor is busy.
//
//     DiskSidebarFooter { monitor: diskMonitor }
Item {
    id: footer

    /// The shell window's model, when the shell makes the footer.
    property QtObject shell: null
    /// The DiskMonitor.
    property QtObject monitor: null
    readonly property DiskSidebarFooterModel model: footerModel

    objectName: "diskSidebarFooter"
    implicitWidth: 10 + status.implicitWidth + 8 + button.implicitWidth
    implicitHeight: Math.max(status.implicitHeight, button.implicitHeight)

    DiskSidebarFooterModel {
        id: footerModel
        monitor: footer.monitor
    }

    Row {
        id: status
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, footer.width - 10 - 8 - button.width)
        spacing: 8

        LanternDots {
            objectName: "diskFooterDots"
            anchors.verticalCenter: parent.verticalCenter
            size: 5
            visible: footerModel.showsDots
        }

        Text {
            objectName: "diskFooterStatus"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, status.width - (footerModel.showsDots ? 8 + 23 : 0))
            text: footerModel.statusText
            textFormat: Text.PlainText
            font: BrandFonts.sans(12, Font.Normal)
            color: Palette.secondaryText
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }

    LanternPress {
        id: button
        objectName: "diskFooterCheckAgain"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        depth: 1
        implicitWidth: 26
        implicitHeight: 26
        enabled: !footerModel.busy
        action: () => footerModel.checkAgain()
        Accessible.name: footerModel.buttonTitle

        readonly property LanternToolTip toolTip: LanternToolTip {
            parent: button
            shown: button.hovered
            text: footerModel.buttonTitle
        }

        Item {
            opacity: footerModel.buttonOpacity

            LanternFocusRing {
                target: button
                radius: 6
            }

            LineGlyph {
                anchors.centerIn: parent
                size: 14
                lineWidth: 1.8
                pathData: Glyphs.refresh
                color: Palette.secondaryText
            }
        }
    }
}
