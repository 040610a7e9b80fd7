import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Controls.Basic

// A keep-fast page's small switch in the accent colour when on. The label is not drawn: it is the switch's
// accessible name. It always shows `on`; flipping it (a click, Space or Enter) calls `flipped` with the new
// value and leaves showing it to the owner of `on`.
//
//     SpeedSwitch { label: "Skip new ones automatically"; on: model.autoSkip; flipped: value => model.setAutoSkip(value) }
Switch {
    id: control

    property string label
    property bool on: false
    property var flipped: null

    function flip() {
        toggle();
        toggled();
    }

    objectName: "speedSwitch"
    padding: 0
    spacing: 0
    implicitWidth: 34
    implicitHeight: 20
    focusPolicy: Qt.StrongFocus
    checked: on
    Accessible.name: label
    // Qt 6.4 passes on no disabled state: a disabled switch leaves the tree rather than be offered as working.
    Accessible.ignored: !enabled

    onToggled: {
        const value = checked;
        checked = Qt.binding(() => control.on);
        if (flipped !== null) {
            flipped(value);
        }
    }
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()

    indicator: Rectangle {
        width: 34
        height: 20
        radius: 10
        color: control.checked ? Kit.Palette.accent : Kit.Palette.track

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: "#ffffff"
        }

        Kit.LanternFocusRing {
            target: control
            radius: 10
        }
    }
    contentItem: Item {}
    background: Item {}
}
