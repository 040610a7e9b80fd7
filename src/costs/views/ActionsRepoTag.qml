import Tarnwick.Kit
import QtQuick

// A small outlined tag beside a repository's name: its runner, or "public".
Rectangle {
    id: tag

    property string text

    implicitWidth: label.implicitWidth + 10
    implicitHeight: 16
    radius: 4
    color: "transparent"
    border.width: 1
    border.color: Palette.border
    Accessible.ignored: true

    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font: BrandFonts.sans(11)
        color: Palette.secondaryText
    }
}
