import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The footer's round "More" button: three dots on a card-coloured circle; a click anywhere on it, or Space or
// Return while it has the focus, opens the menu of app commands just below it. It has no hover or pressed look
// of its own: the menu is the feedback.
//
//     MoreMenuButton { title: model.moreTitle; helpText: model.moreHelp; items: model.moreMenuItems
//                      onChosen: (action) => model.send(action) }
Item {
    id: button

    /// The menu's entries for PopUpMenuArea: {title, action}, a separator with both empty.
    property var items: []
    /// The button's name and its tooltip.
    property string title
    property string helpText

    signal chosen(string action)

    function activate() {
        menuArea.popUp();
    }

    implicitWidth: 36
    implicitHeight: 36
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.focusable: true
    Accessible.onPressAction: button.activate()
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()
    Keys.onEnterPressed: button.activate()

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
        id: menuArea
        objectName: "moreMenuArea"
        anchors.fill: parent
        items: button.items
        onChosen: (action) => button.chosen(action)
        Accessible.ignored: true
    }

    LanternFocusRing {
        target: button
        radius: width / 2
    }
}
