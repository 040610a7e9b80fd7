import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The pale capsule tray that holds a scene's buttons side by side, close together.
//
//     LanternActions {
//         LanternButton { title: "Start"; primary: true }
//         LanternButton { title: "Settings" }
//     }
Rectangle {
    id: tray

    /// The buttons: declare them as children.
    default property alias content: row.data

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: LanternPalette.tray

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 2
    }
}
