import Tarnwick.Kit
import QtQuick
import QtQuick.Controls

// The scrolling frame of an ordinary settings page: the content spans the width, 32 in from either side,
// 18 below the top and 26 above the end; it bounces only when taller than the frame. `margins` false gives
// the frame without them (the Sounds page).
Flickable {
    id: frame

    default property alias content: column.data
    property bool margins: true
    property real spacing: 22
    property real extraTop: 0
    readonly property real side: margins ? 32 : 0
    /// What the scroll bar is named by: the page's title.
    property string title

    objectName: "settingsPageFrame"
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + (margins ? 18 + 26 : 0) + extraTop
    boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    // The control that takes the focus, by Tab or otherwise, is scrolled into view (a page's last switch too).
    LanternFocusReveal { flickable: frame }
    ScrollBar.vertical: LanternScrollBar {
        name: frame.title
    }

    // Wrapped notes change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(column);
    }
    onWidthChanged: Qt.callLater(frame.settleRows)
    Component.onCompleted: Qt.callLater(frame.settleRows)

    Column {
        id: column
        objectName: "settingsPageColumn"
        x: frame.side
        y: (frame.margins ? 18 : 0) + frame.extraTop
        width: frame.width - 2 * frame.side
        spacing: frame.spacing
    }
}
