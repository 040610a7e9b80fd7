import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The Account page: who is signed in with the plan and tools chips and "Manage account", this computer's
// reporting key and the dashboard, and signing out.
SettingsPageFrame {
    id: page

    required property SettingsView view
    // Hidden while another tab shows, so the current heading is this page's.
    title: view.heading
    readonly property SettingsAccountPage account: view.account
    readonly property var texts: account.texts

    objectName: "settingsAccountPage"

    // A title over a wrapped detail line.
    component TitleDetail: ColumnLayout {
        property string title
        property string detail
        Layout.fillWidth: true
        spacing: 2

        Text {
            Layout.fillWidth: true
            text: parent.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(14.5, Font.DemiBold)
            color: Palette.ink
        }
        Text {
            Layout.fillWidth: true
            text: parent.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5)
            color: Palette.secondaryText
        }
    }

    CardBackground {
        objectName: "accountHeaderCard"
        width: parent.width
        height: implicitHeight
        radius: 14

        Item {
            width: parent.width
            height: header.implicitHeight + 32

            RowLayout {
                id: header
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 14

                Rectangle {
                    objectName: "accountAvatar"
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 52
                    radius: 26
                    color: Palette.accentTint
                    Accessible.ignored: true

                    Text {
                        objectName: "accountAvatarText"
                        anchors.centerIn: parent
                        text: page.account.avatarText
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(22, Font.DemiBold)
                        color: Palette.accentText
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 4

                    TextInput {
                        objectName: "accountName"
                        Layout.fillWidth: true
                        text: page.account.nameText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        clip: true
                        font: BrandFonts.sans(17, Font.DemiBold)
                        color: Palette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Row {
                        spacing: 6

                        Chip {
                            objectName: "accountPlanChip"
                            visible: page.account.hasPlan
                            text: page.account.planText
                            tone: SettingsStyle.Brand
                        }
                        Chip {
                            objectName: "accountToolsChip"
                            text: page.account.toolsText
                            tone: SettingsStyle.Quiet
                        }
                    }
                }
                Item {
                    Layout.minimumWidth: 8
                    Layout.fillWidth: true
                    Layout.maximumWidth: 8
                }
                PillButton {
                    objectName: "manageAccountButton"
                    title: page.texts.manageAccount
                    action: () => page.account.manageAccount()
                }
            }
        }
    }

    SettingsSection {
        objectName: "accountMacSection"
        width: parent.width
        title: page.texts.thisMacSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Column {
            width: parent.width

            Item {
                objectName: "accountKeyRow"
                width: parent.width
                height: keyLine.implicitHeight + 24

                RowLayout {
                    id: keyLine
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 12

                    Text {
                        text: page.texts.keyLabel
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13.5, Font.Medium)
                        color: Palette.secondaryText
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    TextInput {
                        objectName: "accountKey"
                        Layout.maximumWidth: keyLine.width / 2
                        text: page.account.keyText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        clip: true
                        font: BrandFonts.mono(12.5)
                        color: Palette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: page.texts.keyLabel + " " + text
                    }
                }
            }
            SettingsDivider {
                width: parent.width
            }
            Item {
                objectName: "accountDashboardRow"
                width: parent.width
                height: dashboardLine.implicitHeight + 24

                RowLayout {
                    id: dashboardLine
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 12

                    TitleDetail {
                        title: page.texts.dashboardTitle
                        detail: page.texts.dashboardDetail
                    }
                    PillButton {
                        objectName: "openDashboardButton"
                        title: page.texts.openDashboard
                        prominent: true
                        action: () => page.account.openDashboard()
                    }
                }
            }
        }
    }

    SettingsSection {
        objectName: "accountSignOutSection"
        width: parent.width
        title: page.texts.signOutSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Item {
            width: parent.width
            height: signOutLine.implicitHeight + 24

            RowLayout {
                id: signOutLine
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 12

                TitleDetail {
                    title: page.texts.signOutTitle
                    detail: page.account.signOutDetail
                }
                PillButton {
                    objectName: "signOutButton"
                    title: page.texts.signOut
                    action: () => page.account.signOut()
                }
            }
        }
    }
}
