import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// One town invite: two speech bubbles, "<name> wants to chat in town · Join", on a small card; a click joins.
// The name comes from another user and is shown as plain text, on at most two lines.
//
//     TownInviteRow { text: invite.text; joinTitle: invite.joinTitle; accessibleName: invite.accessibleName
//                     helpText: invite.help; onClicked: ... }
LanternPress {
    id: invite

    /// The sentence ("<name> wants to chat in town": the name is another user's, shown as plain text), the
    /// action's title and the name the row is read out by; from the popover's model.
    property string text
    property string joinTitle
    property string accessibleName
    /// The tooltip: the invite as one sentence, with the place when there is one.
    property string helpText

    depth: 0.985
    focusRadius: 12
    implicitHeight: card.implicitHeight
    Accessible.name: accessibleName
    // A press item takes one content item; the tip is held as a value, parented to the item.
    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: invite
        shown: invite.hovered
        delay: 600
        text: invite.helpText
    }

    CardBackground {
        id: card
        radius: 12
        implicitHeight: row.implicitHeight + 20

        RowLayout {
            id: row
            x: 12
            y: 10
            width: card.width - 24
            spacing: 10

            LineGlyph {
                objectName: "inviteGlyph"
                size: 15
                lineWidth: 1.8
                pathData: Glyphs.chatBubbles
                color: Palette.accentText
            }

            // The name's sentence takes the room it needs, up to what is left beside the glyph and "· Join".
            Text {
                objectName: "inviteText"
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: invite.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: BrandFonts.sans(13, Font.Medium)
                color: LanternPalette.ink
            }

            Row {
                Layout.alignment: Qt.AlignVCenter
                spacing: 4

                Text {
                    objectName: "inviteSeparator"
                    text: "\u00B7"
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.Medium)
                    color: LanternPalette.secondaryText
                }

                Text {
                    objectName: "inviteJoin"
                    text: invite.joinTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.Bold)
                    color: Palette.accentText
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
        }
    }
}
