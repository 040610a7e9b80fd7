import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// A mock-up of the usage cap alert's banner, at most 380 wide. `lifted` raises it with a soft shadow.
// Reads to accessibility as one element.
//
//     AlertPreview { lifted: hovered }
Item {
    id: preview

    property bool lifted: false

    objectName: "alertPreview"
    implicitWidth: 380
    implicitHeight: body.implicitHeight + 24
    Accessible.role: Accessible.StaticText
    Accessible.name: SettingsStyle.alertName

    // The shadow: black at 8 %, 10 blur, 3 down, as stacked rings.
    Repeater {
        model: 5

        Rectangle {
            id: ring
            required property int index
            objectName: "alertPreviewShadow"
            x: -ring.index * 2
            y: 3 - ring.index * 2
            width: preview.width + ring.index * 4
            height: preview.height + ring.index * 4
            radius: 14 + ring.index * 2
            color: "black"
            opacity: SettingsStyle.alertShadowOpacity(preview.lifted) / 5
            visible: preview.lifted
        }
    }

    Rectangle {
        objectName: "alertPreviewCard"
        anchors.fill: parent
        radius: 14
        color: Palette.surface
        border.width: 1
        border.color: Palette.border
    }

    RowLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 12
        spacing: 11

        Image {
            objectName: "alertPreviewIcon"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            source: SettingsStyle.appIcon
            sourceSize: Qt.size(68, 68)
            smooth: true
            Accessible.ignored: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2

            RowLayout {
                Layout.fillWidth: true

                Text {
                    Layout.fillWidth: true
                    text: SettingsStyle.alertApp
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.DemiBold)
                    color: Palette.secondaryText
                    Accessible.ignored: true
                }

                Text {
                    text: SettingsStyle.alertTime
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5)
                    color: Palette.tertiaryText
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "alertPreviewTitle"
                Layout.fillWidth: true
                text: SettingsStyle.alertTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(13.5, Font.DemiBold)
                color: Palette.ink
                Accessible.ignored: true
            }

            Text {
                objectName: "alertPreviewBody"
                Layout.fillWidth: true
                text: SettingsStyle.alertBody
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
