import Tarnwick.Kit
import QtQuick

// The window's one selection pill. It lies behind every page list of the window (put it in their common
// ancestor, before them) and takes the rectangle of the selected row, mapped into its parent; when the
// selection moves to another row, of the same list or another one, the pill glides there (0.3 s, ease in and
// out), except under reduced motion, where it jumps. With no selected row it is hidden, and it appears again
// where the next selected row is, without gliding.
//
//     ShellPill { id: pill }
//     ShellPages { pill: pill; rows: model.rows; onChosen: (index) => model.choose(index) }
Rectangle {
    id: pill

    /// The selected row that holds the pill; rows set it.
    property Item target: null
    /// The common ancestor of the pill and the rows: the pill follows every move of a row's ancestors below it.
    /// Its own parent unless that lies beside the rows (a frame that clips it, which moves it itself).
    property Item scope: parent
    /// Whether moves are animated: false under reduced motion and right after the pill (re)appears.
    readonly property bool glides: settled && !following && !Appearance.reduceMotion
    property bool settled: false
    // True while the pill follows its row through a change of layout, which it does without gliding.
    property bool following: false
    property var watched: []
    /// The glide in progress along each edge, for tools and tests to inspect.
    readonly property alias glideX: glideX
    readonly property alias glideY: glideY

    function remap() {
        if (target === null || parent === null) {
            return;
        }
        const rect = target.mapToItem(parent, 0, 0, target.width, target.height);
        x = rect.x;
        y = rect.y;
        width = rect.width;
        height = rect.height;
    }

    function follow() {
        following = true;
        remap();
        following = false;
    }

    function watch() {
        for (const item of watched) {
            // An ancestor already destroyed has let go of its connections; one held in the list reads as an
            // object without its signals.
            if (!item || item.xChanged === undefined) {
                continue;
            }
            item.xChanged.disconnect(follow);
            item.yChanged.disconnect(follow);
            item.widthChanged.disconnect(follow);
            item.heightChanged.disconnect(follow);
        }
        const items = [];
        for (let item = target; item !== null && item !== scope; item = item.parent) {
            item.xChanged.connect(follow);
            item.yChanged.connect(follow);
            item.widthChanged.connect(follow);
            item.heightChanged.connect(follow);
            items.push(item);
        }
        watched = items;
    }

    objectName: "shellPill"
    radius: 8
    color: LanternPalette.selected
    visible: target !== null
    Accessible.ignored: true

    // A selection that moves releases the old row and claims the new one in either order; the pill stays
    // settled (and glides) unless it is still without a row once that change is through.
    function unsettleIfEmpty() {
        if (target === null) {
            settled = false;
        }
    }

    onTargetChanged: {
        watch();
        remap();
        if (target === null) {
            Qt.callLater(unsettleIfEmpty);
        } else {
            settled = true;
        }
    }
    Component.onDestruction: {
        target = null;
    }

    Behavior on x {
        enabled: pill.glides
        NumberAnimation { id: glideX; duration: 300; easing.type: Easing.InOutCubic }
    }
    Behavior on y {
        enabled: pill.glides
        NumberAnimation { id: glideY; duration: 300; easing.type: Easing.InOutCubic }
    }
    Behavior on width {
        enabled: pill.glides
        NumberAnimation { duration: 300; easing.type: Easing.InOutCubic }
    }
    Behavior on height {
        enabled: pill.glides
        NumberAnimation { duration: 300; easing.type: Easing.InOutCubic }
    }
}
