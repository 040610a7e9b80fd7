import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import QtQuick

// "Open " and a finding's file name, with the open glyph: opens the file in the user's editor, else shows it in
// the file manager.
//
//     CrewOpenButton { file: finding.path }
LanternPress {
    id: button

    /// The file's absolute path.
    property string file

    objectName: "crewOpenButton"
    // From the parts' own sizes: the title's width follows the button's, so it cannot size the button.
    implicitWidth: title.implicitWidth + label.spacing + glyph.size
    implicitHeight: Math.max(title.implicitHeight, glyph.size)
    depth: 1
    focusRadius: 4
    Accessible.name: title.text
    Accessible.description: CrewKit.openHelp(button.file)
    onClicked: CrewKit.openSourceFile(button.file)

    // A press item takes one content item; the tip is held as a value, parented to the button.
    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: button
        shown: button.hovered
        text: CrewKit.openHelp(button.file)
    }

    Row {
        id: label
        spacing: 5
        Text {
            id: title
            objectName: "crewOpenTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, button.width - label.spacing - glyph.size))
            text: CrewKit.openTitle(button.file)
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: BrandFonts.sans(12.5, Font.DemiBold)
            color: Kit.Palette.accentText
        }
        LineGlyph {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            pathData: "M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-4M13 5h6v6M19 5l-8 8"
            size: 11
            lineWidth: 2
            color: Kit.Palette.accentText
        }
    }
}
