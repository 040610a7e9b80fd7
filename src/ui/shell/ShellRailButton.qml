import Tarnwick.Kit
import QtQuick

// One feature in the collapsed rail: its icon on a rounded fill, the selected fill while open (also under the
// pointer), the hover fill otherwise; the title is its tooltip and its accessible name.
//
//     ShellRailButton { title: "Awake"; glyph: modelData.glyph; open: false; action: () => shell.open(2) }
LanternPress {
    id: button

    property string title
    /// Its icon, as the sidebar entry was registered with it: {box, outline, accentFill, accentLine}.
    property var glyph: ({})
    property bool open: false
    readonly property bool hovering: hovered

    objectName: "shellRailButton"
    depth: 0.94
    implicitWidth: 40
    implicitHeight: 36
    hitShape: LanternHitShape {
        width: button.width
        height: button.height
        radius: 9
    }
    // A screen reader hears the button as a page tab, the open feature's checked.
    chosen: open
    Accessible.role: Accessible.PageTab
    Accessible.name: title

    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: button
        shown: button.hovered
        text: button.title
    }

    Item {
        Rectangle {
            objectName: "shellRailButtonFill"
            anchors.fill: parent
            radius: 9
            color: button.open ? LanternPalette.selected
                               : (button.hovering ? LanternPalette.pageHover : "transparent")
        }

        LanternFocusRing {
            target: button
            radius: 10
        }

        AccentGlyph {
            objectName: "shellRailButtonIcon"
            anchors.centerIn: parent
            // One colour for the whole icon, its accent parts too.
            readonly property color color: button.open ? Palette.accent : Palette.secondaryText
            size: 17
            strokeWidth: 1.9 * size / 24
            shape: button.glyph
            outline: color
            accent: color
        }
    }
}
