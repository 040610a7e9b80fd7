pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import QtQuick
import QtQml
import QtQuick.Controls.Basic

// The days menu of an automation row: a menu button showing the entry at `current` ("After 30 days"), whose menu
// lists one named entry per choice, the shown one checked and focused as the menu opens, so a screen reader says
// each entry as the arrow keys move. Choosing an entry calls `chosen` with its index and leaves showing it to the
// owner of `current`.
//
//     DiskDaysMenu { label: "Days without use"; entries: row.choices; current: row.dayIndex; chosen: i => … }
Button {
    id: button

    property string label
    /// Maps of {days, text}.
    property var entries: []
    property int current: 0
    /// A function taking the chosen index, or null.
    property var chosen: null
    /// The entry shown, and how many there are.
    readonly property string currentText: current >= 0 && current < count ? entries[current].text : ""
    readonly property int count: entries ? entries.length : 0
    /// The menu, for tests and tools.
    readonly property alias popup: menu

    objectName: "diskDaysMenu"
    padding: 0
    leftPadding: 10
    rightPadding: 8
    implicitHeight: 26
    implicitWidth: 132
    focusPolicy: Qt.StrongFocus
    font: Kit.BrandFonts.sans(12.5)
    // The label and the entry it shows, as the closed button is read out; a disabled menu leaves the tree, since
    // Qt 6.4 passes on no disabled state.
    Accessible.name: currentText.length > 0 ? label + ", " + currentText : label
    Accessible.role: Accessible.ButtonMenu
    Accessible.ignored: !enabled

    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()

    contentItem: Item {
        implicitHeight: shown.implicitHeight

        Text {
            id: shown
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: button.currentText
            textFormat: Text.PlainText
            font: button.font
            color: Kit.Palette.ink
            elide: Text.ElideRight
        }
        Kit.LineGlyph {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            pathData: Kit.Glyphs.chevron
            size: 12
            lineWidth: 2
            color: Kit.Palette.secondaryText
        }
    }
    background: Rectangle {
        radius: 6
        color: button.hovered ? Kit.Palette.controlHover : Kit.Palette.surface
        border.width: 1
        border.color: Kit.Palette.border

        Kit.LanternFocusRing {
            target: button
            radius: 6
        }
    }

    Kit.LanternMenu {
        id: menu
        name: button.label
        objectName: "diskDaysMenuPopup"
        y: button.height + 2
        // Closed by Escape or by a choice, the menu hands the focus back to its button; left to itself it would
        // give it to the window, where nothing holds it.
        onClosed: {
            if (Kit.LanternFocus.isDropped(button.Window.window))
                button.forceActiveFocus(Qt.TabFocusReason);
        }
        // The menu opens on the entry shown, focused, so the arrow keys go on from it. Focus moves the menu's
        // current entry along; setting that index here would loop through the menu's own list.
        onOpened: {
            const shown = menu.itemAt(button.current);
            if (shown !== null)
                shown.forceActiveFocus(Qt.TabFocusReason);
        }

        // By count, not by the list itself: the owner hands a new list each time its rows are read again (a choice
        // does that), and the entries are then renamed in place rather than made anew under an open menu.
        Instantiator {
            model: button.count
            delegate: MenuItem {
                required property int index
                readonly property string entryText: index < button.count ? button.entries[index].text : ""
                objectName: "diskDaysMenuItem"
                text: entryText
                font: button.font
                checkable: true
                checked: index === button.current
                Accessible.name: entryText
                onTriggered: {
                    if (button.chosen !== null) {
                        button.chosen(index);
                    }
                    // The mark follows `current`, not the click.
                    checked = Qt.binding(() => index === button.current);
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
