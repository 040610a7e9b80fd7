import Tarnwick.Kit
import QtQuick

// One feature in the expanded sidebar: its icon and title on one line, the whole rounded row clickable. Only
// the pointer fills it; the open feature shows through its accent icon and bold title alone.
//
//     ShellFeatureRow { title: "Clean up"; glyph: modelData.glyph; open: true; action: () => shell.open(3) }
LanternPress {
    id: row

    property string title
    /// Its icon, as the sidebar entry was registered with it: {box, outline, accentFill, accentLine}.
    property var glyph: ({})
    property bool open: false
    readonly property bool hovering: hovered

    objectName: "shellFeatureRow"
    depth: 1
    implicitWidth: 10 + 16 + 11 + label.implicitWidth + 10
    implicitHeight: 34
    hitShape: LanternHitShape {
        width: row.width
        height: row.height
        radius: 8
    }
    // A screen reader hears the row as a page tab, the open feature's checked.
    chosen: open
    Accessible.role: Accessible.PageTab
    Accessible.name: title

    Item {
        Rectangle {
            objectName: "shellFeatureRowFill"
            anchors.fill: parent
            radius: 8
            color: row.hovering ? LanternPalette.pageHover : "transparent"
        }

        LanternFocusRing {
            target: row
            radius: 9
        }

        AccentGlyph {
            id: icon
            objectName: "shellFeatureRowIcon"
            anchors.left: parent.left
            anchors.leftMargin: 10 + (16 - size) / 2
            anchors.verticalCenter: parent.verticalCenter
            // One colour for the whole icon, its accent parts too.
            readonly property color color: row.open ? Palette.accent : Palette.secondaryText
            size: 15
            strokeWidth: 1.9 * size / 24
            shape: row.glyph
            outline: color
            accent: color
        }

        Text {
            id: label
            objectName: "shellFeatureRowTitle"
            anchors.left: parent.left
            anchors.leftMargin: 10 + 16 + 11
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(14, row.open ? Font.Bold : Font.Normal)
            color: LanternPalette.ink
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
}
