import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// A full-width row of the footer that asks for a look: an accent dot, a text of at most two lines and an
// action title at the right, on the card background.
//
//     PopoverBannerRow { text: model.bannerText; actionTitle: model.bannerActionTitle
//                        onClicked: model.send("banner") }
LanternPress {
    id: banner

    property string text
    property string actionTitle

    depth: 0.985
    focusRadius: 10
    implicitHeight: card.implicitHeight
    Accessible.name: text + ", " + actionTitle
    // A hidden row (no banner, no unread messages) is not left in the tree with half a name.
    Accessible.ignored: !visible || !enabled

    CardBackground {
        id: card
        radius: 10
        implicitHeight: row.implicitHeight + 18

        RowLayout {
            id: row
            x: 12
            y: 9
            width: card.width - 24
            spacing: 10

            Rectangle {
                width: 7
                height: 7
                radius: 3.5
                color: Palette.accent
            }

            Text {
                objectName: "bannerText"
                Layout.fillWidth: true
                text: banner.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: BrandFonts.sans(12.5, Font.Normal)
                color: LanternPalette.ink
            }

            Item {
                Layout.minimumWidth: 4
            }

            Text {
                objectName: "bannerActionTitle"
                text: banner.actionTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.Bold)
                color: Palette.accentText
            }
        }
    }
}
