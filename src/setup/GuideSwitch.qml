import Tarnwick.Settings as Settings
import QtQuick

// The guide's small switch in the accent colour; the label is not drawn but is the switch's accessible name.
// It shows `isOn` and hands a flip to `flipped` with the new value; the owner writes it back. Space (or a click)
// flips it; Return and Enter go on to the guide's window, which goes on to the next step with the switch as it
// stands, so a user who accepts the step's defaults with Return never turns one off by it.
//
//     GuideSwitch { label: "Usage cap alerts"; isOn: model.paceAlertsOn; flipped: on => model.setPaceAlertsOn(on) }
Settings.SettingsSwitch {
    property bool isOn: false

    objectName: "guideSwitch"
    on: isOn
    returnFlips: false
}
