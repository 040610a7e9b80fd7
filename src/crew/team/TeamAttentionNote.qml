import Tarnwick.Kit
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// Why a member needs the user's eye, in the attention's colours, with at most one link: "Open the memory" for
// a full notebook (only when there is one), else "See what changed".
//
//     TeamAttentionNote { row: rowModel }
Rectangle {
    id: note

    required property TeamMemberRowModel row

    objectName: "attentionNote"
    implicitHeight: noteColumn.implicitHeight + 20
    radius: 10
    color: Palette[note.row.attentionFill]

    ColumnLayout {
        id: noteColumn
        x: 12
        y: 10
        width: note.width - 24
        spacing: 4

        Text {
            objectName: "attentionMessage"
            Layout.fillWidth: true
            text: note.row.attentionMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5)
            color: Palette[note.row.attentionTint]
        }
        LanternPress {
            objectName: "attentionLink"
            visible: note.row.attentionLinkTitle.length > 0
            depth: 1
            focusInset: -2
            action: () => note.row.openAttentionLink()
            Accessible.name: note.row.attentionLinkTitle
            Text {
                text: note.row.attentionLinkTitle
                textFormat: Text.PlainText
                font: {
                    const linkFont = BrandFonts.sans(12.5, Font.DemiBold);
                    linkFont.underline = true;
                    return linkFont;
                }
                color: Palette[note.row.attentionTint]
                Accessible.ignored: true
            }
        }
    }
}
