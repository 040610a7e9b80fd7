import Tarnwick.Kit as Kit
import QtQuick

// A keep-fast page's quiet note, wrapping.
//
//     SpeedNote { Layout.fillWidth: true; text: "Nothing is deleted." }
Text {
    objectName: "speedNote"
    leftPadding: 2
    rightPadding: 2
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font: Kit.BrandFonts.sans(13.5, Font.Normal)
    color: Kit.Palette.secondaryText
}
