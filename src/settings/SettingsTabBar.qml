import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The tab bar of the settings in a window of their own: a button per tab the view lists for it, About apart at
// the end behind a divider. Ctrl+1 … Ctrl+9 choose the tabs in order; About stays marked while Diagnostics or
// Logs shows.
//
//     SettingsTabBar { tabs: view.tabBarTabs; selection: view.tab; onSelect: name => view.select(name) }
Item {
    id: bar

    /// The tabs, in order: maps of "name", "title", "digit" (0: no shortcut), "toolTip" and "icon", as
    /// SettingsView.tabBarTabs gives them.
    property var tabs: []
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
            model: bar.tabs.filter(entry => entry.name !== "about")

            SettingsTabButton {
                required property var modelData
                tab: modelData.name
                title: modelData.title
                toolTip: modelData.toolTip
                icon: modelData.icon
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
            readonly property var entry: bar.tabs.find(entry => entry.name === "about")
            visible: entry !== undefined
            tab: "about"
            title: entry !== undefined ? entry.title : ""
            toolTip: entry !== undefined ? entry.toolTip : ""
            icon: entry !== undefined ? entry.icon : ({})
            selected: SettingsStyle.tabSelected("about", bar.selection)
            action: () => bar.select("about")
        }
    }

    Repeater {
        model: bar.tabs.filter(entry => entry.digit > 0)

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
