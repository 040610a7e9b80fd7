import QtQuick
import QtQuick.Controls

// The kit's combo box: the style's own, its open list read out by what it chooses. The stock list is an unnamed
// dialog to a screen reader, with an unnamed scroll bar beside its entries: the list and its scroll bar carry
// `name`, the box's label.
//
//     LanternComboBox { name: page.texts.thinksWith; model: ...; Accessible.name: name + ", " + displayText }
ComboBox {
    id: box

    /// What a screen reader calls the open list and its scroll bar: the box's label ("Thinks with"). Plain text.
    required property string name

    // Qt 6.4 takes no Accessible attached to a popup: the name goes on the item that stands for the list in the
    // tree, a page, which a screen reader names by its title.
    Binding {
        target: box.popup && box.popup.contentItem ? box.popup.contentItem.parent : null
        property: "title"
        value: box.name
    }

    function nameTheScrollBar() {
        const list = box.popup ? box.popup.contentItem : null;
        const bar = list ? list.ScrollBar.vertical : null;
        if (bar)
            bar.Accessible.name = box.name;
    }
    Component.onCompleted: box.nameTheScrollBar()
    onNameChanged: box.nameTheScrollBar()
}
