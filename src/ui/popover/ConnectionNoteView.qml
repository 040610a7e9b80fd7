import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick
import QtQuick.Layouts

// The note about the connection under the tabs: a sentence in a tinted rounded box, and a link-style
// button at the right of its first line when the note has one. Critical notes use the danger colours.
//
//     ConnectionNoteView { text: model.noteText; actionTitle: model.noteActionTitle
//                          critical: model.noteCritical; onActivated: model.activateNote() }
Rectangle {
    id: note

    /// The sentence (plain text; an offline reason comes from outside).
    property string text
    /// The button's title; empty shows no button.
    property string actionTitle
    property bool critical: false
    /// The colour of a calm note's text.
    readonly property color hot: LauncherPalette.hot

    signal activated()

    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: critical ? Palette.dangerTint : Palette.accentTint

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        spacing: 10

        Text {
            objectName: "noteText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: note.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5, Font.Normal)
            color: note.critical ? Palette.dangerText : note.hot
        }

        LanternPress {
            objectName: "noteButton"
            visible: note.actionTitle.length > 0
            Layout.alignment: Qt.AlignTop
            depth: 1
            focusRadius: 4
            focusInset: -3
            Accessible.name: note.actionTitle
            onClicked: note.activated()

            Text {
                objectName: "noteButtonTitle"
                text: note.actionTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.Bold)
                color: note.critical ? Palette.dangerText : Palette.accentText
            }
        }
    }
}
