import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// The banners over every clean-up page: the result of the last clean-up (with what still sits in the Trash)
// and the list of what a clean-up left as it was, each with its close button. Texts are the view model's.
//
//     DiskNotices { Layout.fillWidth: true; viewModel: diskView.viewModel }
ColumnLayout {
    id: notices

    property DiskViewModel viewModel: null
    readonly property var texts: viewModel !== null ? viewModel.texts : ({})

    objectName: "diskNotices"
    spacing: 16
    visible: viewModel !== null && (viewModel.noticeShown || viewModel.keptShown)

    component CloseButton: Kit.LanternPress {
        id: closeButton
        property color tint
        implicitWidth: 20
        implicitHeight: 20
        depth: 0.9
        focusRadius: 10
        Accessible.name: notices.texts.dismiss ?? ""
        Kit.LineGlyph {
            anchors.centerIn: parent
            pathData: Kit.Glyphs.symbol("xmark")
            size: 10
            lineWidth: 3
            color: closeButton.tint
        }
    }

    Rectangle {
        objectName: "diskNotice"
        visible: notices.viewModel !== null && notices.viewModel.noticeShown
        Layout.fillWidth: true
        implicitHeight: noticeRow.implicitHeight + 22
        radius: 12
        color: Kit.Palette.goodTint

        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 11
            anchors.bottomMargin: 11
            spacing: 10

            Kit.LineGlyph {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 3
                pathData: Kit.Glyphs.checkMark
                size: 13
                lineWidth: 2.6
                color: Kit.Palette.good
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "diskNoticeText"
                    Layout.fillWidth: true
                    text: notices.viewModel !== null ? notices.viewModel.noticeText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(15.5, Font.DemiBold)
                    color: Kit.Palette.good
                }
                Text {
                    objectName: "diskNoticeTrash"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: notices.viewModel !== null ? notices.viewModel.noticeTrashLine : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(14)
                    color: Kit.Palette.good
                }
            }
            DiskLink {
                objectName: "diskOpenTrash"
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 8
                visible: notices.viewModel !== null && notices.viewModel.noticeTrashLine !== ""
                title: notices.texts.openTrash ?? ""
                action: () => notices.viewModel.openTrash()
            }
            CloseButton {
                objectName: "diskNoticeClose"
                Layout.alignment: Qt.AlignTop
                tint: Kit.Palette.good
                action: () => notices.viewModel.dismissNotice()
            }
        }
    }

    Rectangle {
        objectName: "diskKept"
        visible: notices.viewModel !== null && notices.viewModel.keptShown
        Layout.fillWidth: true
        implicitHeight: keptRow.implicitHeight + 22
        radius: 12
        color: Kit.Palette.warnTint

        RowLayout {
            id: keptRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 11
            anchors.bottomMargin: 11
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Text {
                    objectName: "diskKeptHeading"
                    Layout.fillWidth: true
                    text: notices.viewModel !== null ? notices.viewModel.keptHeading : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(15, Font.DemiBold)
                    color: Kit.Palette.warn
                }
                Repeater {
                    model: notices.viewModel !== null ? notices.viewModel.keptLines : []
                    delegate: Text {
                        required property string modelData
                        objectName: "diskKeptLine"
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Kit.BrandFonts.sans(14)
                        color: Kit.Palette.warn
                    }
                }
            }
            CloseButton {
                objectName: "diskKeptClose"
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 8
                tint: Kit.Palette.warn
                action: () => notices.viewModel.dismissKept()
            }
        }
    }
}
