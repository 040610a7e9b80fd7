import Tarnwick.Kit
import QtQuick

// Stands in for the usage card until the first poll has answered: the waiting dots and `text` ("Reading your
// usage", from the popover's model) on a card, the full width given, at least 92 high.
CardBackground {
    id: waiting

    property string text

    radius: 14
    implicitWidth: 316
    implicitHeight: Math.max(92, loader.implicitHeight + 2 * 14)

    LanternLoader {
        id: loader
        objectName: "usageWaitingLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        label: waiting.text
        style: LanternLoader.Inline
        dots: 6
    }
}
