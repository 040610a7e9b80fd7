import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The tab bar of the settings in a window of their own: a button per tab, About apart at the end behind a
// divider. Ctrl+1 … Ctrl+8 choose the tabs in order; About stays marked while Diagnostics or Logs shows.
//
//     SettingsTabBar { selection: router.tabName; onSelect: name => router.select(name) }
Item {
    id: bar

    /// The raw value of the tab on show.
    property string selection: "preferences"
    /// Asks for a tab by its raw value; the owner moves the router, which comes back as `selection`.
    signal select(string tab)

    objectName: "settingsTabBar"
    implicitWidth: row.implicitWidth
    implicitHeight: 56

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 2

        Repeater {
            model: SettingsStyle.tabBarTabs.filter(entry => entry.name !== "about")

            SettingsTabButton {
                required property var modelData
                tab: modelData.name
                selected: SettingsStyle.tabSelected(modelData.name, bar.selection)
                action: () => bar.select(modelData.name)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 10
        }

        Rectangle {
            objectName: "settingsTabBarDivider"
            Layout.preferredWidth: 1
            Layout.preferredHeight: 30
            color: Palette.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 10
        }

        SettingsTabButton {
            tab: "about"
            selected: SettingsStyle.tabSelected("about", bar.selection)
            action: () => bar.select("about")
        }
    }

    Repeater {
        model: SettingsStyle.tabBarTabs.filter(entry => entry.digit > 0)

        Item {
            id: holder
            required property var modelData

            Shortcut {
                sequence: "Ctrl+" + holder.modelData.digit
                onActivated: bar.select(holder.modelData.name)
            }
        }
    }
}
