import Tarnwick.Kit
import QtQuick

// Press feedback for anything clickable: while pressed, the content shrinks about its centre to `depth`
// of its size, and grows back on release, with a 0.12 s ease-out both ways. Nothing else animates with it.
// The kit's depths: 0.9 for small round icon buttons, 0.97 for capsule buttons, 0.985 for cards and
// full-width rows.
//
//     LanternPress {
//         depth: 0.985
//         action: () => page.open()       // or onClicked: page.open()
//         RowLayout { ... }               // the content: fills the press, which takes its implicit size
//     }
//
// It is also a plain accessible button: Tab reaches it, Space or Return activates it when it has the focus
// (before any shortcut of the page on those keys; Return only while `returnActivates`), and the kit's focus ring
// shows around it then, with the corners of `focusRadius`.
Item {
    id: press

    /// Scale of the content while pressed (1 shows no press effect).
    property real depth: 0.97
    /// Runs on every click, before `clicked` is emitted; a function taking no arguments, or null.
    property var action: null
    /// The shape that takes the pointer (a LanternHitShape, or any object with contains(point)); null
    /// means the whole rectangle.
    property QtObject hitShape: null
    /// The corner radius of the focus ring: the control's own shape.
    property real focusRadius: 0
    /// How far inside the edge the focus ring lies; negative puts it around a control with no shape of its
    /// own, such as a link.
    property real focusInset: 0
    /// The content, declared as the only child. It is laid over the whole press.
    default property Item contentItem: null
    /// For a press that picks one of several (a tile, a segment, a tab): true on the picked one, false on the
    /// others. Such a press is read out as a choice with its state, a radio button (or a page tab, given
    /// `Accessible.role: Accessible.PageTab`), since a screen reader says nothing of a plain button's selection.
    /// Undefined (the default) for a plain button.
    property var chosen: undefined
    /// True when `chosen` is set: the press is one choice of several.
    readonly property bool isChoice: chosen !== undefined && chosen !== null
    /// For a choice in a row of tiles: the item that holds the row (the same for every tile of it). The row is then
    /// one Tab stop, on its chosen tile, as a group of radio buttons is; the arrow keys move the focus along it and
    /// Space or Return chooses. Null (the default) for a press Tab stops on by itself.
    property Item group: null
    /// Whether Return and Enter work the press as Space does (the default). False passes them on to whatever is around
    /// the press: in the setup guide, Return goes on to the next step with the choice as it stands, and only Space
    /// picks the focused tile.
    property bool returnActivates: true
    /// The control that takes the focus when this press turns itself off while it holds it: the other arrow of a
    /// pair of arrows (at the end of a strip, the arrow that goes back), so that the view stays where the user took
    /// it. Null (the default): the control beside it, as Tab goes (LanternFocus.focusNeighbour).
    property Item handsFocusTo: null

    /// True while the pointer holds the press down.
    readonly property bool pressed: area.pressed
    /// True while the pointer is over the press (its hit shape).
    readonly property bool hovered: area.containsMouse
    /// The animation of the press scale (ease-out, 0.12 s), for tools and tests to inspect.
    readonly property alias scaleAnimation: scaleAnimation

    signal clicked()

    function activate() {
        if (typeof press.action === "function") {
            press.action();
        }
        press.clicked();
    }

    // A key works a press the user can see and use; otherwise it goes on to whatever is around the press.
    function activateByKey(event) {
        if (press.visible && press.enabled) {
            press.activate();
        } else {
            event.accepted = false;
        }
    }

    // Return or Enter: the press's own key unless it leaves them to the page around it.
    function returnByKey(event) {
        if (press.returnActivates) {
            press.activateByKey(event);
        } else {
            event.accepted = false;
        }
    }

    // Hidden or disabled while it held the focus (it did its job, or its row went): the focus goes on to the control
    // beside it, once whatever the change brings has had its turn to place the focus itself. Disabling takes the
    // focus away from it; hiding leaves it on the hidden press.
    function handOnTheFocus() {
        const gone = press;
        const heir = press.handsFocusTo;
        Qt.callLater(() => {
            if (gone && !(heir && LanternFocus.focusInstead(gone, heir)))
                LanternFocus.focusNeighbour(gone);
        });
    }
    onActiveFocusChanged: {
        if (!activeFocus && (!visible || !enabled))
            press.handOnTheFocus();
        else if (activeFocus && press.group !== null)
            LanternFocus.enterGroup(press);
    }
    onVisibleChanged: {
        if (!visible && activeFocus)
            press.handOnTheFocus();
    }

    implicitWidth: contentItem ? contentItem.implicitWidth : 0
    implicitHeight: contentItem ? contentItem.implicitHeight : 0
    activeFocusOnTab: true

    Accessible.role: isChoice ? Accessible.RadioButton : Accessible.Button
    Accessible.checkable: isChoice
    Accessible.checked: isChoice && Boolean(chosen)
    Accessible.selectable: isChoice
    Accessible.selected: isChoice && Boolean(chosen)
    Accessible.focusable: true
    // Qt 6.4 does not tell a screen reader that an item is disabled: a disabled press leaves the tree rather than
    // be read out as one that works. (Its owner may still hide or show it otherwise.)
    Accessible.ignored: !enabled
    Accessible.onPressAction: press.activate()
    // A focused press takes its own keys: a page's or a window's shortcut on Return, Enter or Space waits
    // until the focus is on nothing that answers to them. Combinations with Ctrl, Alt or Meta stay the window's.
    // A press that has gone from view (or was turned off) while it kept the focus takes no key: the page's own
    // Return is then what the user meant.
    Keys.onShortcutOverride: event => event.accepted = press.visible && press.enabled
                             && (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0
                             && (event.key === Qt.Key_Space
                                 || (press.returnActivates
                                     && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)))
    Keys.onTabPressed: event => event.accepted = press.group !== null && LanternFocus.leaveGroup(press, true)
    Keys.onBacktabPressed: event => event.accepted = press.group !== null && LanternFocus.leaveGroup(press, false)
    Keys.onLeftPressed: event => event.accepted = press.group !== null && LanternFocus.moveInGroup(press, -1)
    Keys.onUpPressed: event => event.accepted = press.group !== null && LanternFocus.moveInGroup(press, -1)
    Keys.onRightPressed: event => event.accepted = press.group !== null && LanternFocus.moveInGroup(press, 1)
    Keys.onDownPressed: event => event.accepted = press.group !== null && LanternFocus.moveInGroup(press, 1)
    Keys.onSpacePressed: event => press.activateByKey(event)
    Keys.onReturnPressed: event => press.returnByKey(event)
    Keys.onEnterPressed: event => press.returnByKey(event)

    onContentItemChanged: {
        if (contentItem) {
            contentItem.parent = face;
            contentItem.anchors.fill = face;
        }
    }

    Item {
        id: face
        objectName: "lanternPressFace"
        anchors.fill: parent
        scale: area.pressed ? press.depth : 1.0

        Behavior on scale {
            // The standard ease-out curve, cubic-bezier(0, 0, 0.58, 1).
            NumberAnimation {
                id: scaleAnimation
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        containmentMask: press.hitShape
        onClicked: press.activate()
    }

    LanternFocusRing {
        target: press
        radius: press.focusRadius
        inset: press.focusInset
    }
}
