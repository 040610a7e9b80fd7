import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Layouts

// A line of small text under a card, in the colour given (a palette role), wrapping as it needs.
//
//     GuideNote { text: "Add tools later in Settings, Tools."; role: "tertiaryText" }
Text {
    /// A palette role.
    property string role: "secondaryText"

    objectName: "guideNote"
    Layout.fillWidth: true
    leftPadding: 2
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: Kit.BrandFonts.sans(12)
    color: Kit.Palette[role]
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
