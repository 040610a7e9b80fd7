import Tarnwick.Kit
import QtQuick

// A small heading over a group of controls.
//
//     LanternGroupTitle { text: "Sounds" }
Text {
    id: title
    textFormat: Text.PlainText
    font: BrandFonts.sans(14, Font.Bold)
    color: LanternPalette.ink
    leftPadding: 2
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
