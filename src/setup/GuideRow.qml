import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// One row of a guide card: the title over an optional detail (with a coloured dot before it when both are
// given), and the trailing control declared as the row's child. The texts read to accessibility as one element.
//
//     GuideRow { title: "Alert me"; detail: "At most one per cap."; dot: "good"; GuideSwitch { ... } }
Item {
    id: row

    property string title
    /// Empty for none.
    property string detail
    /// A palette role ("good", "warn", ...), empty for no dot.
    property string dot
    default property alias trailing: trailingHolder.data

    objectName: "guideRow"
    Layout.fillWidth: true
    implicitWidth: 400
    implicitHeight: layout.implicitHeight + 22

    RowLayout {
        id: layout
        x: 14
        width: row.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ColumnLayout {
            objectName: "guideRowTexts"
            Layout.fillWidth: true
            spacing: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: row.detail.length > 0 ? row.title + ", " + row.detail : row.title

            Text {
                objectName: "guideRowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(14.5, Font.DemiBold)
                color: Kit.Palette.ink
                Accessible.ignored: true
            }

            RowLayout {
                Layout.fillWidth: true
                visible: row.detail.length > 0
                spacing: 6

                Rectangle {
                    objectName: "guideRowDot"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 5
                    visible: GuideKitStyle.rowShowsDot(row.detail, row.dot)
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: row.dot.length > 0 ? Kit.Palette[row.dot] : "transparent"
                    Accessible.ignored: true
                }

                Text {
                    objectName: "guideRowDetail"
                    Layout.fillWidth: true
                    text: row.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(12.5)
                    color: Kit.Palette.secondaryText
                    Accessible.ignored: true
                }
            }
        }

        Row {
            id: trailingHolder
            objectName: "guideRowTrailing"
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
