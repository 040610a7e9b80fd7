import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// A small capsule label, 20 high, 8 either side: brand, success or quiet.
//
//     Chip { text: "Recommended"; tone: SettingsStyle.Brand }
Rectangle {
    id: chip

    property string text
    property int tone: SettingsStyle.Brand

    objectName: "chip"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 20
    radius: height / 2
    color: Palette[SettingsStyle.chipFillColour(tone)]
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        objectName: "chipText"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font: BrandFonts.sans(11.5, Font.DemiBold)
        color: Palette[SettingsStyle.chipTextColour(chip.tone)]
        Accessible.ignored: true
    }
}
