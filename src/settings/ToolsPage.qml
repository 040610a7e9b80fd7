import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The Tools page: the connected tools with "Add tool", the Claude Code band, Claude Code in the cloud (when the
// app can make its key), the add-tool error line, the plug-ins of other agent apps and the session-details switch.
SettingsPageFrame {
    id: page

    required property SettingsView view
    // Hidden while another tab shows, so the current heading is this page's.
    title: view.heading
    readonly property var texts: view.texts
    readonly property SettingsPageState pageState: view.pageState

    objectName: "settingsToolsPage"

    SettingsSection {
        objectName: "settingsConnectedSection"
        width: parent.width
        title: page.texts.connectedSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Column {
            objectName: "connectedTools"
            width: parent.width

            Repeater {
                model: page.pageState.toolRows

                Column {
                    required property var modelData
                    width: parent.width

                    ConnectedToolRow {
                        width: parent.width
                        row: parent.modelData
                        onDisconnect: id => page.pageState.disconnectTool(id)
                    }
                    SettingsDivider { width: parent.width }
                }
            }

            Item {
                objectName: "connectedToolsEmpty"
                visible: page.pageState.toolRows.length === 0
                width: parent.width
                height: visible ? empty.implicitHeight + 44 : 0

                ColumnLayout {
                    id: empty
                    y: 22
                    x: 14
                    width: parent.width - 28
                    spacing: 8

                    PembleSprite {
                        Layout.alignment: Qt.AlignHCenter
                        walking: false
                        scaleFactor: 1
                    }
                    LanternText {
                        objectName: "connectedToolsEmptyTitle"
                        Layout.fillWidth: true
                        text: page.texts.emptyTitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(14.5, Font.DemiBold)
                        color: Palette.ink
                    }
                    LanternText {
                        objectName: "connectedToolsEmptyNote"
                        Layout.fillWidth: true
                        text: page.texts.emptyNote
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.secondaryText
                    }
                }
            }
            SettingsDivider {
                width: parent.width
                visible: page.pageState.toolRows.length === 0
            }

            SettingsRowButton {
                objectName: "addToolButton"
                width: parent.width
                accessibleName: page.texts.addTool
                action: () => page.pageState.openAddToolSheet()

                Item {
                    implicitHeight: addLabel.implicitHeight + 24

                    Row {
                        id: addLabel
                        anchors.centerIn: parent
                        spacing: 7

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "+"
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.bold: true
                            color: Palette.accent
                            Accessible.ignored: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.texts.addTool
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(14, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    // The band's rows come with the band section.
    SettingsSection {
        objectName: "settingsBandSection"
        width: parent.width
        title: page.texts.bandSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Loader {
            objectName: "bandSectionSlot"
            width: parent.width
            active: page.view.bandSectionUrl.length > 0
            source: page.view.bandSectionUrl
        }
    }

    // The cloud rows come with the cloud-sessions section; it stands while the app can make the key.
    SettingsSection {
        objectName: "settingsCloudSection"
        visible: page.view.hasCloudSection
        width: parent.width
        title: page.texts.cloudSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        CloudSessionsSection {
            objectName: "cloudSectionSlot"
            width: parent.width
            cloud: page.view.cloud
            // The page is kept while other tabs show; the watch asks the service only while this one shows.
            shown: page.view.hasCloudSection && page.view.tab === "tools"
        }
    }

    LanternText {
        objectName: "addToolErrorLine"
        visible: page.pageState.hasAddToolError
        text: page.pageState.addToolError
        textFormat: Text.PlainText
        // The focus goes back to "Add tool" as the sheet closes: as an alert the line is read out when it shows.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        font: BrandFonts.sans(12.5)
        color: Palette.danger
    }

    // The plug-ins of other agent apps bring their own section, which says in `hasContent` whether it has rows.
    // Not its `visible`: that reads false while this slot is hidden, so the two would keep each other hidden.
    Loader {
        objectName: "toolPluginsSlot"
        width: parent.width
        active: page.view.toolPluginsSectionUrl.length > 0
        source: page.view.toolPluginsSectionUrl
        visible: item !== null && item.hasContent === true
    }

    SettingsSection {
        objectName: "settingsSendsSection"
        width: parent.width
        title: page.texts.sendsSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        SettingsSwitchRow {
            objectName: "sessionDetailsRow"
            width: parent.width
            title: page.texts.detailsTitle
            label: page.texts.detailsSwitch
            note: page.view.sessionDetailsNote
            on: page.view.sendSessionDetails
            flipped: value => page.view.setSendSessionDetails(value)
        }
    }
}
