import Tarnwick.Kit
import QtQuick
import QtQuick.Controls.Basic

// The settings pages' small switch, in the accent colour when on. The label is not drawn: it is the switch's
// accessible name. It always shows `on`; flipping it (a click, Space, Return or Enter while `returnFlips`, or a screen
// reader's Press or Toggle) calls `flipped` with the new value, and the owner passes the value back in. Nothing runs
// when the page first shows it.
//
//     SettingsSwitch { label: "Usage cap alerts"; on: view.paceAlerts; flipped: value => view.setPaceAlerts(value) }
Switch {
    id: control

    property string label
    property bool on: false
    /// A function taking the new Boolean.
    property var flipped: null
    /// Whether Return and Enter flip the switch as Space does (the default, as in the settings window). False passes
    /// them on to the page: the setup guide's Return goes on with the switch as it stands.
    property bool returnFlips: true

    function flip() {
        toggle();
        toggled();
    }

    function flipByReturn(event) {
        if (returnFlips) {
            flip();
        } else {
            event.accepted = false;
        }
    }

    objectName: "settingsSwitch"
    padding: 0
    spacing: 0
    implicitWidth: 34
    implicitHeight: 20
    focusPolicy: Qt.StrongFocus
    checked: on
    Accessible.name: label
    // Qt 6.4 passes on no disabled state: a disabled switch leaves the tree rather than be offered as working.
    Accessible.ignored: !enabled
    // A screen reader's Press or Toggle is a click: without these the switch would flip its drawn state alone,
    // and the setting would be neither stored nor shown.
    Accessible.onPressAction: control.flip()
    Accessible.onToggleAction: control.flip()

    onToggled: {
        const value = checked;
        checked = Qt.binding(() => control.on);
        if (flipped !== null) {
            flipped(value);
        }
    }
    Keys.onReturnPressed: event => control.flipByReturn(event)
    Keys.onEnterPressed: event => control.flipByReturn(event)

    indicator: Rectangle {
        objectName: "settingsSwitchTrack"
        width: 34
        height: 20
        radius: 10
        color: control.checked ? Palette.accent : Palette.track

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: "#ffffff"
        }

        LanternFocusRing {
            target: control
            radius: 10
        }
    }
    contentItem: Item {}
    background: Item {}
}
