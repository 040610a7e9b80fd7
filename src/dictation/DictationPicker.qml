pragma ComponentBehavior: Bound

import Tarnwick.Kit
import QtQuick
import QtQuick.Controls.Basic

// A small menu picker of the dictation rows: entries are maps of "name" and "tag" ("divider" draws the rule
// after an entry); choosing one calls `chosen` with its index. Tab reaches it, Space opens it.
ComboBox {
    id: picker

    property string label
    property var entries: []
    /// A function taking the chosen index.
    property var chosen: null

    objectName: "dictationPicker"
    model: entries
    textRole: "name"
    implicitHeight: 26
    focusPolicy: Qt.StrongFocus
    font: BrandFonts.sans(12.5)
    // The content item is a plain text, which is not read out: the name carries the choice shown. A disabled menu
    // leaves the tree, since Qt 6.4 passes on no disabled state.
    Accessible.name: displayText.length > 0 ? label + ", " + displayText : label
    Accessible.ignored: !enabled
    onActivated: index => {
        if (picker.chosen !== null) {
            picker.chosen(index);
        }
    }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        width: picker.popup.width
        contentItem: Text {
            text: row.modelData.name
            textFormat: Text.PlainText
            font: picker.font
            color: Palette.ink
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: row.highlighted ? Palette.rowHover : Palette.surface
            Rectangle {
                visible: row.modelData.divider === true
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Palette.divider
            }
        }
        highlighted: picker.highlightedIndex === index
    }
    contentItem: Text {
        leftPadding: 10
        rightPadding: 22
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        color: Palette.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Text {
        x: picker.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2304"
        textFormat: Text.PlainText
        font: picker.font
        color: Palette.secondaryText
    }
    background: Rectangle {
        radius: 6
        color: Palette.surface
        border.width: 1
        border.color: Palette.border

        LanternFocusRing {
            target: picker
            radius: 6
        }
    }
}
