import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Controls.Basic

// The Awake pages' switch, small, in the accent colour when on. The label is not drawn: it is the switch's
// accessible name. It always shows what its binding reads, and flipping it (a click, Space or Enter) writes the
// new value through the binding at once.
//
//     AwakeSwitch { label: "Stay awake while agents work"; binding: AwakeSettingBinding { model: awake; field: "agents" } }
Switch {
    id: control

    /// The hidden label: the accessible name.
    property string label
    /// Any object with a Boolean `value`: an AwakeSettingBinding, or a page's own QtObject.
    property var binding: null
    readonly property bool bound: binding !== null && binding.value === true

    function flip() {
        toggle();
        toggled();
    }

    objectName: "awakeSwitch"
    padding: 0
    spacing: 0
    implicitWidth: 34
    implicitHeight: 20
    focusPolicy: Qt.StrongFocus
    checked: bound
    Accessible.name: label
    // Qt 6.4 passes on no disabled state: a disabled switch leaves the tree rather than be offered as working.
    Accessible.ignored: !enabled

    onToggled: {
        if (binding !== null) {
            binding.value = checked;
        }
        // Show the binding again, whatever the click did to `checked`.
        checked = Qt.binding(() => control.bound);
    }
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()

    indicator: Rectangle {
        objectName: "awakeSwitchTrack"
        width: 34
        height: 20
        radius: 10
        color: control.checked ? Kit.Palette.accent : Kit.Palette.track

        Rectangle {
            objectName: "awakeSwitchKnob"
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
