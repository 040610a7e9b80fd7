pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Awake
import QtQuick
import QtQml
import QtQuick.Controls.Basic

// The Awake pages' pop-up menu button, small, at its own size. The closed button shows the name of the choice
// its binding holds (nothing when the value is none of the choices); the menu lists the choices in the order
// given, the current one marked, and choosing one writes it through the binding. The label is not drawn: it is
// the button's accessible name.
//
//     AwakeMenu { label: "Quiet time before sleep"; menuModel: quietChoices }   // an AwakeMenuModel
Button {
    id: button

    /// The hidden label: the accessible name.
    property string label
    /// The choices, their names and the binding.
    property AwakeMenuModel menuModel: null
    readonly property string selectedName: menuModel !== null ? menuModel.selectedName : ""
    /// The menu, for tests and tools.
    readonly property alias popup: menu

    objectName: "awakeMenu"
    padding: 0
    leftPadding: 10
    rightPadding: 8
    implicitHeight: 26
    implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
    focusPolicy: Qt.StrongFocus
    // The label and the choice it shows, as the closed button is read out; a disabled menu leaves the tree, since
    // Qt 6.4 passes on no disabled state.
    Accessible.name: selectedName.length > 0 ? label + ", " + selectedName : label
    Accessible.role: Accessible.ButtonMenu
    Accessible.ignored: !enabled

    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()

    contentItem: Row {
        spacing: 6

        Text {
            objectName: "awakeMenuName"
            anchors.verticalCenter: parent.verticalCenter
            text: button.selectedName
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(13, Font.Medium)
            color: Kit.Palette.ink
        }

        Kit.LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            pathData: Kit.Glyphs.chevron
            size: 12
            lineWidth: 2
            color: Kit.Palette.secondaryText
        }
    }

    background: Rectangle {
        objectName: "awakeMenuBackground"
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
        objectName: "awakeMenuPopup"
        y: button.height + 2
        // Closed by Escape or by a choice, the menu hands the focus back to its button; left to itself it would
        // give it to the window, where nothing holds it.
        onClosed: {
            if (Kit.LanternFocus.isDropped(button.Window.window))
                button.forceActiveFocus(Qt.TabFocusReason);
        }
        // The menu opens on the current choice, so the arrow keys go on from it.
        onOpened: currentIndex = button.menuModel !== null ? button.menuModel.selectedIndex : -1

        Instantiator {
            model: button.menuModel !== null ? button.menuModel.names : []
            delegate: MenuItem {
                required property int index
                required property string modelData
                objectName: "awakeMenuItem"
                text: modelData
                checkable: true
                checked: button.menuModel !== null && index === button.menuModel.selectedIndex
                Accessible.name: modelData
                onTriggered: {
                    if (button.menuModel !== null) {
                        button.menuModel.choose(index);
                    }
                    // The mark follows the binding, not the click.
                    checked = Qt.binding(() => button.menuModel !== null && index === button.menuModel.selectedIndex);
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
