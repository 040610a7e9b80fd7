import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// One leftover on its kind's page: title and detail, the reason it stays, its size and its link; dimmed while
// it is being cleared. The row's map comes from DiskItemsPageModel.
Item {
    id: itemRow

    property var row: ({})
    property DiskItemsPageModel pageModel: null

    objectName: "diskItemRow"
    implicitHeight: 62
    height: 62
    opacity: itemRow.row.dimmed === true ? 0.55 : 1
    Accessible.role: Accessible.Grouping
    Accessible.name: itemRow.row.title !== undefined ? itemRow.row.title : ""

    HoverHandler {
        id: hover
    }

    Kit.LanternToolTip {
        shown: hover.hovered
        text: itemRow.row.tooltip !== undefined ? itemRow.row.tooltip : ""
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "diskItemTitle"
                width: parent.width
                text: itemRow.row.title !== undefined ? itemRow.row.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Kit.BrandFonts.sans(15.5, Font.Medium)
                color: Kit.Palette.ink
            }

            Text {
                objectName: "diskItemDetail"
                width: parent.width
                // An empty detail still takes its line, so every row keeps its height.
                height: Math.max(implicitHeight, fontMetrics.height)
                text: itemRow.row.detail !== undefined ? itemRow.row.detail : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                color: Kit.Palette.secondaryText

                FontMetrics {
                    id: fontMetrics
                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                }
            }
        }

        DiskChip {
            objectName: "diskItemChip"
            visible: itemRow.row.chip !== undefined && itemRow.row.chip.length > 0
            text: itemRow.row.chip !== undefined ? itemRow.row.chip : ""
            tone: itemRow.row.chipTone !== undefined ? itemRow.row.chipTone : DiskStyle.Plain
        }

        Item {
            Layout.preferredWidth: 86
            Layout.fillHeight: true

            Text {
                objectName: "diskItemSize"
                visible: text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: itemRow.row.sizeText !== undefined ? itemRow.row.sizeText : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(15, Font.Normal)
                color: Kit.Palette.secondaryText
            }

            Kit.LanternLoader {
                objectName: "diskItemSizeLoader"
                visible: itemRow.row.sizeText === undefined || itemRow.row.sizeText.length === 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                dots: 5
            }
        }

        Item {
            Layout.preferredWidth: 54
            Layout.fillHeight: true

            DiskLink {
                objectName: "diskItemClear"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: itemRow.row.action === "clear"
                enabled: itemRow.pageModel !== null && !itemRow.pageModel.isClearing
                title: itemRow.pageModel !== null ? itemRow.pageModel.texts.clearLink : ""
                busy: itemRow.row.busy === true
                action: () => itemRow.pageModel.clearItem(itemRow.row.path)
            }

            DiskLink {
                objectName: "diskItemShow"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: itemRow.row.action === "show"
                title: itemRow.pageModel !== null ? itemRow.pageModel.texts.showLink : ""
                action: () => itemRow.pageModel.reveal(itemRow.row.path)
            }
        }
    }
}
