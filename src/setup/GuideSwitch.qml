import Tarnwick.Settings as Settings
import QtQuick

// The guide's small switch in the accent colour; the label is not drawn but is the switch's accessible name.
// It shows `isOn` and hands a flip to `flipped` with the new value; the owner writes it back.
//
//     GuideSwitch { label: "Usage cap alerts"; isOn: model.paceAlertsOn; flipped: on => model.setPaceAlertsOn(on) }
Settings.SettingsSwitch {
    property bool isOn: false

    objectName: "guideSwitch"
    on: isOn
}
