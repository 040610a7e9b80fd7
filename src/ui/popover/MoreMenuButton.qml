import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The footer's round "More" button: three dots on a card-coloured circle; a click anywhere on it opens the
// menu of app commands just below it. It has no hover or pressed look of its own: the menu is the feedback.
//
//     MoreMenuButton { items: model.moreMenuItems; onChosen: (action) => model.send(action) }
Item {
    id: button

    /// The menu's entries for PopUpMenuArea: {title, action}, a separator with both empty.
    property var items: []
    readonly property string helpText: "Settings, diagnostics, updates, sign out, quit"

    signal chosen(string action)

    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: "More"

    Rectangle {
        objectName: "moreCircle"
        anchors.fill: parent
        radius: width / 2
        color: LanternPalette.card
        border.width: 1
        border.color: LanternPalette.cardBorder
        Accessible.ignored: true

        LineGlyph {
            objectName: "moreIcon"
            anchors.centerIn: parent
            size: 17
            lineWidth: 1.8
            pathData: Glyphs.moreDots
            color: LanternPalette.ink
        }
    }

    HoverHandler {
        id: hover
    }
    LanternToolTip {
        shown: hover.hovered
        delay: 600
        text: button.helpText
    }

    PopUpMenuArea {
        objectName: "moreMenuArea"
        anchors.fill: parent
        items: button.items
        onChosen: (action) => button.chosen(action)
        Accessible.ignored: true
    }
}
