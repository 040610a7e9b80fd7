import Tarnwick.Kit
import QtQuick

// The kit's one focus ring: a 2-pt accent line just inside the edge of the control that holds the keyboard
// focus, with a 1-pt line in the card colour inside it so it also shows on accent-filled controls. It
// follows the control's corners and fills its parent; put it last in the control so it lies on top. It
// takes no input and is hidden from accessibility.
//
//     LanternFocusRing { target: button; radius: button.height / 2 }
Item {
    id: ring

    /// The control whose focus the ring shows.
    property Item target: parent
    /// The corner radius of the control's shape.
    property real radius: 0
    /// How far inside the parent's edge the ring lies.
    property real inset: 0
    /// Whether the ring shows: while the target has the keyboard focus.
    property bool shown: target !== null && target.activeFocus

    objectName: "lanternFocusRing"
    anchors.fill: parent
    anchors.margins: inset
    visible: shown
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: ring.radius
        color: "transparent"
        border.width: 2
        border.color: Palette.accent
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: Math.max(0, ring.radius - 2)
        color: "transparent"
        border.width: 1
        border.color: LanternPalette.card
    }
}
