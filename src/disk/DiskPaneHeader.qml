import Tarnwick.Kit
import QtQuick

// A page header: the title and about line over all the free width, the trailing item at the top right, 16
// between them (none without a trailing item), and 8 below.
//
//     DiskPaneHeader { title: "Worktrees"; about: "…"; trailing: DiskPill { title: "Remove all" } }
Item {
    id: header

    property string title
    property string about
    /// The right-hand content, or null.
    property Item trailing: null
    readonly property real trailingWidth: trailing !== null && trailing.visible ? trailing.width : 0

    objectName: "diskPaneHeader"
    implicitWidth: heading.implicitWidth + (trailingWidth > 0 ? 16 + trailingWidth : 0)
    implicitHeight: Math.max(heading.implicitHeight, trailing !== null ? trailing.height : 0) + 8

    onTrailingChanged: {
        if (trailing !== null) {
            trailing.parent = header;
            trailing.anchors.top = header.top;
            trailing.anchors.right = header.right;
        }
    }

    LanternPageTitle {
        id: heading
        objectName: "diskPaneHeaderTitle"
        width: Math.max(0, header.width - (header.trailingWidth > 0 ? 16 + header.trailingWidth : 0))
        title: header.title
        about: header.about
    }
}
