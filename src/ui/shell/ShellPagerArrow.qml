import Tarnwick.Kit
import QtQuick

// One arrow of the pager: a chevron in a 28-point circle that fills on hover while the arrow works. A disabled
// arrow (no page that way) is drawn at 30 %, shows no hover circle and takes neither clicks nor its shortcut.
LanternPress {
    id: arrow

    property string symbol
    property string title
    /// The key sequence that works the arrow while it is enabled ("Ctrl+[").
    property string shortcut
    readonly property bool hovering: hovered

    objectName: "shellPagerArrow"
    depth: 0.9
    implicitWidth: 28
    implicitHeight: 28
    hitShape: LanternHitShape {
        width: arrow.width
        height: arrow.height
        radius: arrow.height / 2
    }
    Accessible.name: title

    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: arrow
        shown: arrow.hovered
        text: arrow.title
    }
    readonly property Shortcut keys: Shortcut {
        sequence: arrow.shortcut
        enabled: arrow.enabled && arrow.shortcut.length > 0
        onActivated: arrow.activate()
    }

    Item {
        opacity: arrow.enabled ? 1 : 0.3

        Rectangle {
            objectName: "shellPagerArrowCircle"
            anchors.fill: parent
            radius: width / 2
            color: arrow.hovering && arrow.enabled ? LanternPalette.pageHover : "transparent"
        }

        LanternFocusRing {
            target: arrow
            radius: width / 2
        }

        LineGlyph {
            anchors.centerIn: parent
            size: 14
            lineWidth: 2.4
            pathData: Glyphs.symbol(arrow.symbol)
            color: LanternPalette.ink
        }
    }
}
