import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Layouts

// The 1-point line between the rows of a guide card, across its full width.
Rectangle {
    objectName: "guideDivider"
    Layout.fillWidth: true
    implicitHeight: 1
    color: Kit.Palette.divider
}
