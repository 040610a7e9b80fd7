import Tarnwick.Kit
import QtQuick

// A note across the form's width: its text at 13 pt on a rounded tint, in the accent or the danger style.
Rectangle {
    id: note

    property string text
    property bool danger: false

    objectName: "communityNote"
    implicitHeight: label.implicitHeight + 20
    radius: 12
    color: danger ? Palette.dangerTint : Palette.accentTint
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        objectName: "communityNoteText"
        x: 12
        y: 10
        width: note.width - 24
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(13)
        color: note.danger ? Palette.danger : Palette.accentText
        Accessible.ignored: true
    }
}
