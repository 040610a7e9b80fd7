import QtQuick
import QtQuick.Controls.Basic

// The kit's menu: the stock one, read out by what it chooses. A bare Menu is an unnamed popup menu to a screen
// reader, with an unnamed object beside its entries (the scroll indicator, which shows only while the list
// scrolls and does nothing itself): the menu carries the name of the button that opens it, and the indicator stays
// out of the tree.
//
//     LanternMenu { name: button.label; y: button.height + 2; Instantiator { ... } }
Menu {
    id: menu

    /// What a screen reader calls the menu: the label of the button that opens it ("Days without use"). Plain text.
    required property string name

    // Qt 6.4 takes no Accessible attached to a popup: the name goes on the item that stands for the menu in the
    // tree, a page, which a screen reader names by its title.
    Binding {
        target: menu.contentItem ? menu.contentItem.parent : null
        property: "title"
        value: menu.name
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: menu.currentIndex

        ScrollIndicator.vertical: ScrollIndicator {
            Accessible.ignored: true
        }
    }
}
