import Tarnwick.Kit as Kit
import QtQuick

// A figure at the end of a keep-fast row: the text in the mono face, right-aligned in 110, or the waiting dots
// while there is none.
//
//     SpeedFigure { text: row.countText }
Item {
    id: figure

    /// Empty: the dots.
    property string text

    objectName: "speedFigure"
    implicitWidth: 110
    implicitHeight: 20

    Text {
        objectName: "speedFigureText"
        visible: figure.text.length > 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: figure.text
        textFormat: Text.PlainText
        font: Kit.BrandFonts.mono(12.5, Font.Normal)
        color: Kit.Palette.secondaryText
    }

    Kit.LanternLoader {
        objectName: "speedFigureLoader"
        visible: figure.text.length === 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        dots: 5
    }
}
