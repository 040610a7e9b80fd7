import Tarnwick.Kit
import Tarnwick.Team
import QtQuick

// A plain menu button of the Team page's job box: a symbol, a text cut in the middle and a small chevron; a
// click, Space or Return opens its native menu just below it.
//
//     TeamMenuButton { symbol: "folder"; text: box.folderLabel; items: box.folderMenuItems
//                      onChosen: (action) => box.choose(action) }
Item {
    id: button

    property string symbol
    property string text
    property color textColor: Palette.secondaryText
    property string helpText
    property string accessibleName
    /// {title, action} entries, {title, section: true} titles and dividers with both empty.
    property var items: []

    signal chosen(string action)
    /// The menu is about to open: the last moment to change `items`.
    signal aboutToOpen()

    function activate() {
        menuArea.popUp();
    }

    objectName: "teamMenuButton"
    implicitWidth: Math.min(content.implicitWidth + 8, 180)
    implicitHeight: 24
    activeFocusOnTab: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: button.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: button.activate()
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()
    Keys.onEnterPressed: button.activate()

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        x: 4
        spacing: 4
        LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            lineWidth: 2
            pathData: Glyphs.symbol(button.symbol)
            color: button.textColor
        }
        Text {
            objectName: "teamMenuButtonText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 130)
            text: button.text
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: BrandFonts.sans(12, Font.DemiBold)
            color: button.textColor
            Accessible.ignored: true
        }
        LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            size: 9
            lineWidth: 3
            pathData: Glyphs.chevron
            color: Palette.tertiaryText
        }
    }

    HoverHandler {
        id: hover
    }
    LanternToolTip {
        shown: hover.hovered
        text: button.helpText
    }

    PopUpMenuArea {
        id: menuArea
        objectName: "teamMenuArea"
        anchors.fill: parent
        items: button.items
        onAboutToPopUp: button.aboutToOpen()
        onChosen: (action) => button.chosen(action)
        Accessible.ignored: true
    }

    LanternFocusRing {
        target: button
        radius: 6
    }
}
