import Tarnwick.Kit as Kit
import QtQuick

// The 1-pt line between two rows of an AwakeRows card, as wide as the card, without an inset.
Rectangle {
    objectName: "awakeDivider"
    width: parent !== null ? parent.width : 0
    height: 1
    implicitHeight: 1
    color: Kit.Palette.divider
    Accessible.ignored: true
}
