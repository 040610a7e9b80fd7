import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The Notifications page: the alert switches, the app's and then the features' (with the permission note under
// the usage cap alerts), an example alert with the test button, and the desktop's notification permission.
SettingsPageFrame {
    id: page

    required property SettingsView view
    // Hidden while another tab shows, so the current heading is this page's.
    title: view.heading
    readonly property var texts: view.texts
    readonly property SettingsPageState pageState: view.pageState

    objectName: "settingsNotificationsPage"

    SettingsSection {
        objectName: "settingsAlertsSection"
        width: parent.width
        title: page.texts.alertsSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Column {
            width: parent.width

            SettingsSwitchRow {
                objectName: "paceAlertsRow"
                width: parent.width
                title: page.texts.paceTitle
                note: page.texts.paceNote
                on: page.view.paceAlerts
                bottomInset: hint.shown ? 8 : 12
                flipped: value => page.view.setPaceAlerts(value)
            }
            NotificationPermissionNote {
                id: hint
                width: parent.width
                pageState: page.pageState
                alertsOn: page.view.paceAlerts
            }
            SettingsDivider { width: parent.width }
            SettingsSwitchRow {
                objectName: "townInvitesRow"
                width: parent.width
                title: page.texts.townTitle
                note: page.texts.townNote
                on: page.view.townInvites
                flipped: value => page.view.setTownInvites(value)
            }
            // The features' switches, each kept by its feature's preference.
            Repeater {
                model: page.view.alertSwitches

                Column {
                    id: featureSwitch
                    required property var modelData
                    width: parent.width

                    SettingsDivider { width: parent.width }
                    SettingsSwitchRow {
                        objectName: featureSwitch.modelData.name
                        width: parent.width
                        title: featureSwitch.modelData.title
                        note: featureSwitch.modelData.note
                        on: featureSwitch.modelData.on
                        flipped: value => featureSwitch.modelData.set(value)
                    }
                }
            }
            SettingsDivider { width: parent.width }
            SettingsSwitchRow {
                objectName: "claudeSignInAlertsRow"
                width: parent.width
                title: page.texts.signInTitle
                note: page.texts.signInNote
                on: page.view.claudeSignInAlerts
                flipped: value => page.view.setClaudeSignInAlerts(value)
            }
        }
    }

    SettingsSection {
        objectName: "settingsExampleSection"
        width: parent.width
        title: page.texts.exampleSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Item {
            width: parent.width
            height: example.implicitHeight + 28

            RowLayout {
                id: example
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 16

                AlertPreview {
                    Layout.alignment: Qt.AlignVCenter
                    Layout.maximumWidth: 380
                    Layout.fillWidth: true
                    lifted: true
                }
                ColumnLayout {
                    objectName: "testAlertRow"
                    Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                    spacing: 8

                    PillButton {
                        objectName: "sendTestButton"
                        Layout.alignment: Qt.AlignRight
                        title: page.view.sendTestTitle
                        enabled: !page.view.isSendingTest
                        action: () => page.view.sendTestAlert()
                    }
                    LanternText {
                        objectName: "testResultText"
                        Layout.alignment: Qt.AlignRight
                        Layout.maximumWidth: 170
                        visible: page.view.hasTestResult
                        text: page.view.testResult
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignRight
                        font: BrandFonts.sans(12.5)
                        color: Palette[page.view.testResultColour]
                    }
                }
            }
        }
    }

    SettingsSection {
        objectName: "settingsDesktopSection"
        width: parent.width
        title: page.texts.desktopSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Item {
            objectName: "permissionRow"
            width: parent.width
            height: permission.implicitHeight + 24

            RowLayout {
                id: permission
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    LanternText {
                        Layout.fillWidth: true
                        text: page.texts.permissionTitle
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(14.5, Font.DemiBold)
                        color: Palette.ink
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        Rectangle {
                            objectName: "permissionDot"
                            Layout.alignment: Qt.AlignVCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: Palette[page.view.permissionDotColour]
                        }
                        LanternText {
                            objectName: "permissionMessage"
                            Layout.fillWidth: true
                            text: page.view.permissionMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                        }
                    }
                }
                PillButton {
                    objectName: "openNotificationSettingsButton"
                    title: page.texts.openSettings
                    action: () => page.view.openNotificationSettings()
                }
            }
        }
    }
}
