import Tarnwick.Kit
import QtQuick

// A small monospaced capsule label, neutral or good. It stays on one line however long the text; a tag
// given less width than it needs cuts the text with an ellipsis.
//
//     LanternTag { text: "ON"; good: true }
Rectangle {
    id: tag

    /// The label, shown as plain text.
    property string text
    /// Success colours instead of neutral ones.
    property bool good: false

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: good ? Palette.goodTint : LanternPalette.page
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        objectName: "lanternTagText"
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: Math.max(0, tag.width - 16)
        text: tag.text
        textFormat: Text.PlainText
        font: BrandFonts.mono(11, Font.Medium)
        color: tag.good ? Palette.good : LanternPalette.secondaryText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
