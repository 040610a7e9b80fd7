import Tarnwick.Kit
import QtQuick

// The ring around a sidebar control that has the keyboard focus, in the accent colour, following the control's
// corner radius. Decorative: the control carries the name.
//
//     ShellFocusRing { target: row; radius: 8 }
Rectangle {
    id: ring

    /// The control whose focus the ring shows.
    property Item target: null

    anchors.fill: parent
    anchors.margins: -1
    visible: target !== null && target.activeFocus
    color: "transparent"
    border.width: 2
    border.color: Palette.accent
    Accessible.ignored: true
}
