import Tarnwick.Kit as Kit
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// "What counts as done": the timeline of one agent's turn over a legend with the token sign, on a card. One
// element to accessibility, with the whole story as its name.
//
//     AwakeDonePicture { width: 620; quietMinutes: 10 }
Kit.CardBackground {
    id: picture

    property int quietMinutes: 10
    readonly property AwakeDonePictureModel layout: AwakeDonePictureModel {
        quietMinutes: picture.quietMinutes
    }

    objectName: "awakeDonePicture"
    radius: 14
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.StaticText
    Accessible.name: layout.accessibleText

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: picture.width - 32
        spacing: 12

        AwakeTimeline {
            Layout.fillWidth: true
            layout: picture.layout
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: "awakeDonePictureLegend"
                Layout.fillWidth: true
                text: picture.layout.legend
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(14, Font.Normal)
                color: Kit.Palette.secondaryText
                Accessible.ignored: true
            }

            Item {
                Layout.minimumWidth: 8
                Layout.preferredWidth: 8
            }

            Rectangle {
                objectName: "awakeDonePictureTokenSign"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 16
                implicitHeight: 10
                radius: 3
                color: Kit.Palette.accent

                Rectangle {
                    anchors.centerIn: parent
                    width: 1.5
                    height: 6
                    radius: 0.75
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
            }

            Text {
                text: picture.layout.tokenName
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13, Font.Normal)
                color: Kit.Palette.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
