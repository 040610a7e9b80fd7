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
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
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
        width: Math.min(implicitWidth, button.width)
        spacing: 5
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, button.width - 16)
            text: CrewKit.openTitle(button.file)
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: BrandFonts.sans(12.5, Font.DemiBold)
            color: Kit.Palette.accentText
        }
        LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            pathData: "M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-4M13 5h6v6M19 5l-8 8"
            size: 11
            lineWidth: 2
            color: Kit.Palette.accentText
        }
    }
}
