import Tarnwick.Kit
import QtQuick

// The role under a member's name, a link to the member's profile: secondary text at rest, the ink colour and
// an underline while the pointer is over it. Its help text and accessible name say whose profile it opens.
//
//     ProfileLink { role: row.title; help: row.titleHelp; action: () => row.readCharter() }
LanternPress {
    id: link

    property string role
    property string help
    readonly property bool hovering: link.hovered

    objectName: "profileLink"
    depth: 1
    focusInset: -2
    implicitWidth: label.implicitWidth
    // Two points of padding above and below the text, taken back by the link itself.
    implicitHeight: label.implicitHeight
    Accessible.name: link.help

    Text {
        id: label
        objectName: "profileLinkText"
        text: link.role
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: {
            const roleFont = BrandFonts.sans(12);
            roleFont.underline = link.hovering;
            return roleFont;
        }
        color: link.hovering ? Palette.ink : Palette.secondaryText
        Accessible.ignored: true

        LanternToolTip {
            shown: link.hovering
            text: link.help
        }
    }
}
