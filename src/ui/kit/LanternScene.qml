import QtQuick

// The backdrop every window and popover draws its content on.
Item {
    id: scene
    property color backgroundColor: "#f7f5f0"

    Rectangle {
        anchors.fill: parent
        color: scene.backgroundColor
    }
}
