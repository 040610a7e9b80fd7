import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick

// The top of an Awake settings page: the page title and its about text over the free width, and 16 to their
// right a 124 by 88 frame holding the page's illustration (no glow) against its trailing edge, centred
// vertically, at the width the kind asks for beside a header.
//
//     AwakeHeader { width: 620; title: "While agents work"; about: "…"; art: "lighthouse" }
Item {
    id: header

    property string title
    property string about
    /// The illustration's kind.
    property string art

    objectName: "awakeHeader"
    implicitWidth: pane.implicitWidth + 16 + 124
    implicitHeight: Math.max(pane.implicitHeight, 88)

    DiskPaneHeader {
        id: pane
        anchors.left: parent.left
        anchors.top: parent.top
        width: Math.max(0, header.width - 16 - 124)
        title: header.title
        about: header.about
    }

    Item {
        id: frame
        objectName: "awakeHeaderArtFrame"
        anchors.right: parent.right
        anchors.top: parent.top
        width: 124
        height: 88

        AwakeArt {
            objectName: "awakeHeaderArt"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: header.art
            artWidth: AwakeStyle.headerArtWidth(header.art)
            glow: false
        }
    }
}
