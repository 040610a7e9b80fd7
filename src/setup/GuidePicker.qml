pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import QtQuick
import QtQml
import QtQuick.Controls.Basic

// The guide's small pop-up menu button, at its own size: the closed button shows the chosen item's text; the
// menu lists the items (a divider where an item says so), the chosen one marked, and choosing one calls
// `chosen` with its value. The label is not drawn: it is the button's accessible name.
//
//     GuidePicker { label: "Microphone"; items: model.microphoneItems; selectedIndex: model.microphoneIndex
//                   chosen: value => model.chooseMicrophone(value) }
Button {
    id: button

    /// The hidden label: the accessible name.
    property string label
    /// {value, text, divider} maps.
    property var items: []
    property int selectedIndex: -1
    /// A function taking the chosen item's value.
    property var chosen: null
    readonly property string selectedText: selectedIndex >= 0 && selectedIndex < items.length
                                           ? items[selectedIndex].text : ""
    /// The menu, for tests and tools.
    readonly property alias popup: menu

    objectName: "guidePicker"
    padding: 0
    leftPadding: 10
    rightPadding: 8
    implicitHeight: 24
    implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
    focusPolicy: Qt.StrongFocus
    // The label and the choice it shows, as the closed button is read out; a disabled menu leaves the tree, since
    // Qt 6.4 passes on no disabled state.
    Accessible.name: selectedText.length > 0 ? label + ", " + selectedText : label
    Accessible.role: Accessible.ButtonMenu
    Accessible.ignored: !enabled

    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()

    contentItem: Row {
        spacing: 6

        Text {
            objectName: "guidePickerText"
            anchors.verticalCenter: parent.verticalCenter
            text: button.selectedText
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(12.5, Font.Medium)
            color: Kit.Palette.ink
        }

        Kit.LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            pathData: Kit.Glyphs.chevron
            size: 11
            lineWidth: 2
            color: Kit.Palette.secondaryText
        }
    }

    background: Rectangle {
        radius: 7
        color: button.hovered ? Kit.Palette.controlHover : Kit.LanternPalette.card
        border.width: 1
        border.color: Kit.LanternPalette.cardBorder

        Kit.LanternFocusRing {
            target: button
            radius: 7
        }
    }

    Kit.LanternMenu {
        id: menu
        name: button.label
        objectName: "guidePickerMenu"
        y: button.height + 2
        // The menu opens on the current choice, so the arrow keys go on from it.
        onOpened: currentIndex = button.selectedIndex

        Instantiator {
            model: button.items
            delegate: MenuItem {
                id: entry
                required property int index
                required property var modelData
                readonly property bool divider: modelData.divider === true
                objectName: divider ? "guidePickerDivider" : "guidePickerItem"
                text: modelData.text
                enabled: !divider
                implicitHeight: divider ? 9 : 28
                checkable: !divider
                checked: entry.index === button.selectedIndex
                Accessible.name: modelData.text
                Accessible.ignored: divider
                onTriggered: {
                    if (button.chosen !== null) {
                        button.chosen(entry.modelData.value);
                    }
                    // The mark follows the binding, not the click.
                    checked = Qt.binding(() => entry.index === button.selectedIndex);
                }

                Rectangle {
                    visible: entry.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    width: parent.width - 16
                    height: 1
                    color: Kit.Palette.divider
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
