import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Controls.Basic

// The days menu of an automation row: one entry per choice ("After 30 days"), showing `current`. Choosing an
// entry calls `chosen` with its index and leaves showing it to the owner of `current`.
//
//     DiskDaysMenu { label: "Days without use"; entries: row.choices; current: row.dayIndex; chosen: i => … }
ComboBox {
    id: menu

    property string label
    /// Maps of {days, text}.
    property var entries: []
    property int current: 0
    /// A function taking the chosen index, or null.
    property var chosen: null

    objectName: "diskDaysMenu"
    model: entries
    textRole: "text"
    currentIndex: current
    implicitHeight: 26
    implicitWidth: 132
    focusPolicy: Qt.StrongFocus
    font: Kit.BrandFonts.sans(12.5)
    // The content item is a plain text, which is not read out: the name carries the choice shown. A disabled menu
    // leaves the tree, since Qt 6.4 passes on no disabled state.
    Accessible.name: displayText.length > 0 ? label + ", " + displayText : label
    Accessible.ignored: !enabled
    onActivated: index => {
        currentIndex = Qt.binding(() => menu.current);
        if (menu.chosen !== null) {
            menu.chosen(index);
        }
    }

    delegate: ItemDelegate {
        id: entry
        required property var modelData
        required property int index
        width: menu.popup.width
        contentItem: Text {
            text: entry.modelData.text
            textFormat: Text.PlainText
            font: menu.font
            color: Kit.Palette.ink
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.highlighted ? Kit.Palette.rowHover : Kit.Palette.surface
        }
        highlighted: menu.highlightedIndex === index
    }
    contentItem: Text {
        leftPadding: 10
        rightPadding: 22
        text: menu.displayText
        textFormat: Text.PlainText
        font: menu.font
        color: Kit.Palette.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Text {
        x: menu.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2304"
        textFormat: Text.PlainText
        font: menu.font
        color: Kit.Palette.secondaryText
    }
    background: Rectangle {
        radius: 6
        color: Kit.Palette.surface
        border.width: 1
        border.color: Kit.Palette.border

        Kit.LanternFocusRing {
            target: menu
            radius: 6
        }
    }
}
