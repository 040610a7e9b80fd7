import Tarnwick.Kit
import QtQuick

// The header's round refresh button: a circular arrow that makes one full turn per press (ease-in-out,
// 0.6 s; a press during a spin adds a turn), drawn in the ink colour on the hover fill while hovered.
//
//     HeaderRefreshButton { title: model.refreshTitle; helpText: model.refreshHelp; onRefresh: model.refresh() }
LanternPress {
    id: button

    /// Full turns made so far; only grows, so the arrow always rests as it started.
    property real turns: 0
    /// The button's name and its tooltip.
    property string title
    property string helpText
    readonly property bool hovering: hovered

    signal refresh()

    depth: 0.9
    focusRadius: height / 2
    implicitWidth: 22
    implicitHeight: 22
    hitShape: LanternHitShape {
        width: button.width
        height: button.height
        radius: button.height / 2
    }
    action: () => {
        button.turns += 1;
        button.refresh();
    }
    Accessible.name: title
    // A press item takes one content item; the tip is held as a value, parented to the item.
    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: button
        shown: button.hovered
        delay: 600
        text: button.helpText
    }

    Rectangle {
        objectName: "refreshCircle"
        radius: width / 2
        color: button.hovering ? LanternPalette.pageHover : "transparent"

        LineGlyph {
            id: arrow
            objectName: "refreshArrow"
            anchors.centerIn: parent
            size: 13
            lineWidth: 1.8
            pathData: Glyphs.refresh
            color: button.hovering ? LanternPalette.ink : LanternPalette.secondaryText
            rotation: button.turns * 360

            Behavior on rotation {
                NumberAnimation {
                    objectName: "spin"
                    duration: 600
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
