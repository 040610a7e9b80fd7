import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// One repository of an organization card: its name (cut in the middle when long), its runner and "public"
// tags, then its amount over its minutes. Read as one element.
Item {
    id: repoRow

    /// One entry of a card's `repos`.
    property var repo: ({})

    objectName: "actionsRepoRow"
    implicitHeight: line.implicitHeight + 14 + (rule.visible ? 1 : 0)
    Accessible.role: Accessible.StaticText
    Accessible.name: repo.accessibleName ?? ""

    Rectangle {
        id: rule
        visible: repoRow.repo.ruleAbove === true
        width: parent.width
        height: 1
        color: Palette.divider
    }

    RowLayout {
        id: line
        x: 14
        y: 7 + (rule.visible ? 1 : 0)
        width: parent.width - 28
        spacing: 8

        Text {
            objectName: "actionsRepoName"
            Layout.fillWidth: true
            // Whole pixels: the layout gives whole widths, and a fraction short would cut a short name.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: repoRow.repo.name ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: BrandFonts.sans(13.5, Font.DemiBold)
            color: Palette.ink
            Accessible.ignored: true
        }
        ActionsRepoTag {
            visible: (repoRow.repo.runner ?? "").length > 0
            text: repoRow.repo.runner ?? ""
        }
        ActionsRepoTag {
            objectName: "actionsRepoPublic"
            visible: repoRow.repo.isPublic === true
            text: "public"
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        Column {
            spacing: 1
            Accessible.ignored: true

            Text {
                objectName: "actionsRepoAmount"
                anchors.right: parent.right
                text: repoRow.repo.amount ?? ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(13.5, Font.DemiBold)
                color: repoRow.repo.free === true ? Palette.good : Palette.ink
            }
            Text {
                anchors.right: parent.right
                text: repoRow.repo.minutes ?? ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(12)
                color: Palette.secondaryText
            }
        }
    }
}
