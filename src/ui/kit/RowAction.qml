import Tarnwick.Kit
import QtQuick

// A small capsule button with a line glyph and a one-line title, at its natural width: a long title widens
// the capsule instead of wrapping. The page colour fills it while the pointer is over it.
//
//     RowAction { title: "Read the digest"; glyph: Glyphs.open; action: () => page.read() }
LanternPress {
    id: rowAction

    property string title
    property string glyph
    readonly property bool hovering: rowAction.hovered

    objectName: "rowAction"
    depth: 0.97
    focusRadius: height / 2
    implicitHeight: 30
    implicitWidth: fill.implicitWidth
    Accessible.name: rowAction.title

    Rectangle {
        id: fill
        objectName: "rowActionFill"
        implicitWidth: label.implicitWidth + 24
        implicitHeight: 30
        radius: height / 2
        color: rowAction.hovering ? Palette.page : Palette.surface

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            LineGlyph {
                anchors.verticalCenter: parent.verticalCenter
                pathData: rowAction.glyph
                size: 13
                lineWidth: 2
                color: Palette.ink
            }
            Text {
                objectName: "rowActionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: rowAction.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: Palette.ink
                Accessible.ignored: true
            }
        }
    }
}
