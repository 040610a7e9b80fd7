import Tarnwick.Kit
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// Letting a member go, confirmed: the question, "Keep" (the prompt closes) and "Let go" in the danger colour.
//
//     TeamRemovalConfirmation { row: rowModel }
RowLayout {
    id: prompt

    required property TeamMemberRowModel row
    readonly property var texts: prompt.row.controlTexts

    objectName: "removalConfirmation"
    spacing: 12

    Text {
        objectName: "removalQuestion"
        Layout.fillWidth: true
        text: prompt.row.letGoText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12.5)
        color: Palette.secondaryText
    }
    LanternPress {
        objectName: "keepMemberButton"
        depth: 0.97
        focusInset: -2
        action: () => prompt.row.keepMember()
        Accessible.name: prompt.texts.keepMember
        Text {
            text: prompt.texts.keepMember
            textFormat: Text.PlainText
            font: BrandFonts.sans(12.5, Font.DemiBold)
            color: Palette.ink
            Accessible.ignored: true
        }
    }
    LanternPress {
        objectName: "letGoButton"
        depth: 0.97
        focusInset: -2
        action: () => prompt.row.letGo()
        Accessible.name: prompt.texts.letGo
        Text {
            text: prompt.texts.letGo
            textFormat: Text.PlainText
            font: BrandFonts.sans(12.5, Font.DemiBold)
            color: Palette.danger
            Accessible.ignored: true
        }
    }
}
