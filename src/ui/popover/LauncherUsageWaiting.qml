import Tarnwick.Kit
import QtQuick

// Stands in for the usage card until the first poll has answered: the waiting dots and "Reading your usage" on
// a card, the full width given, at least 92 high.
CardBackground {
    id: waiting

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
        label: "Reading your usage"
        style: LanternLoader.Inline
        dots: 6
    }
}
