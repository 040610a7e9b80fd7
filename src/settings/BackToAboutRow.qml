import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// The way back from Diagnostics and Logs: a chevron and "About" at the leading edge; it sets the router's tab
// to About.
Item {
    id: back

    required property SettingsView view

    objectName: "backToAboutRow"
    implicitHeight: press.implicitHeight

    LanternPress {
        id: press
        objectName: "backToAboutButton"
        focusRadius: 4
        // Around the words, not over their last letter: the row has no shape of its own.
        focusInset: -3
        Accessible.name: back.view.texts.backName
        action: () => back.view.backToAbout()

        Row {
            id: label
            spacing: 4

            LineGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                size: 14
                lineWidth: 2
                rotation: 90
                pathData: back.view.texts.backChevron
                color: Palette.secondaryText
            }
            Text {
                text: back.view.texts.backTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(13, Font.DemiBold)
                color: Palette.secondaryText
            }
        }
    }
}
