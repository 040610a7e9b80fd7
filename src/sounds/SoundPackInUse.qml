import Tarnwick.Kit
import Tarnwick.Sounds
import QtQuick

// The green capsule with a check and a short caption that marks the pack in use. One element to
// accessibility.
//
//     SoundPackInUse { title: "In use" }
Rectangle {
    id: chip

    property string title

    objectName: "soundPackInUse"
    implicitWidth: row.implicitWidth + 28
    implicitHeight: 34
    radius: height / 2
    color: Palette.goodTint
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            pathData: SoundPackStyle.checkPath
            size: 13
            lineWidth: 2.4
            color: Palette.good
        }

        Text {
            objectName: "soundPackInUseTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(13.5, Font.DemiBold)
            color: Palette.good
            Accessible.ignored: true
        }
    }
}
