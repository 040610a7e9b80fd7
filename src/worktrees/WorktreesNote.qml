import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// A banner above the worktree list: a line of text and an optional pill, 56 high on a tinted rounded card.
//
//     WorktreesNote { text: model.uncheckedNote; tint: Kit.Palette.accentTint; pillTitle: "Check" }
Rectangle {
    id: note

    property string text
    property color textColor: Kit.Palette.ink
    property color tint: Kit.Palette.accentTint
    /// Empty: no pill.
    property string pillTitle
    property bool busy: false
    property string help
    property var action: null

    objectName: "worktreesNote"
    implicitHeight: 56
    radius: 14
    color: note.tint
    Accessible.role: Accessible.StaticText
    Accessible.name: note.text
    Accessible.description: note.help

    HoverHandler {
        id: hover
    }

    Kit.LanternToolTip {
        shown: hover.hovered
        text: note.help
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 12

        Text {
            objectName: "worktreesNoteText"
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            text: note.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Kit.BrandFonts.sans(15.5, Font.Medium)
            color: note.textColor
        }

        DiskPill {
            objectName: "worktreesNotePill"
            visible: note.pillTitle.length > 0
            title: note.pillTitle
            busy: note.busy
            action: note.action
        }
    }
}
