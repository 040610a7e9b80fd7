import Tarnwick.Kit
import QtQuick

// The 1-point line between the rows of a settings card.
Rectangle {
    objectName: "settingsDivider"
    implicitHeight: 1
    height: 1
    color: Palette.divider
}
