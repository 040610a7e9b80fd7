import Tarnwick.Settings
import QtQuick

// The pill other views use: exactly a PillButton with the same title, prominence and action.
//
//     SettingsPill { title: "Run the setup guide again"; action: () => guide.run() }
PillButton {
    objectName: "settingsPill"
}
