import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The red-tinted box in which the Claude Code screen shows why the band was not added: a warning triangle,
// the fixed title and the problem's own text. One element to accessibility.
//
//     ClaudeCodeProblem { title: model.problemTitle; text: model.problem }
Rectangle {
    id: box

    property string title
    property string text

    objectName: "claudeCodeProblem"
    Layout.fillWidth: true
    implicitWidth: 400
    implicitHeight: layout.implicitHeight + 22
    radius: 12
    color: Kit.Palette.dangerTint
    Accessible.role: Accessible.StaticText
    Accessible.name: box.title + ". " + box.text

    RowLayout {
        id: layout
        x: 14
        y: 11
        width: box.width - 28
        spacing: 10

        Kit.LineGlyph {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            pathData: GuideKitStyle.warningPath
            size: 14
            lineWidth: 2
            color: Kit.Palette.danger
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "claudeCodeProblemTitle"
                Layout.fillWidth: true
                text: box.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(13, Font.DemiBold)
                color: Kit.Palette.ink
                Accessible.ignored: true
            }

            Text {
                objectName: "claudeCodeProblemText"
                Layout.fillWidth: true
                text: box.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(12.5)
                color: Kit.Palette.ink
                Accessible.ignored: true
            }
        }
    }
}
