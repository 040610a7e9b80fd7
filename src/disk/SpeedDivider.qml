import Tarnwick.Kit as Kit
import QtQuick

// The 1-pt line between two rows of a SpeedRows card.
Rectangle {
    objectName: "speedDivider"
    width: parent !== null ? parent.width : 0
    height: 1
    color: Kit.Palette.divider
    Accessible.ignored: true
}
