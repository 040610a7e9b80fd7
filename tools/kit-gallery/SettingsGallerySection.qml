import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Sounds
import Tarnwick.KitGallery
import QtQuick
import QtQuick.Layouts

// The settings pages' building blocks and the sound pack views in the gallery: pills, the disconnect button,
// step marks, chips, the tab bar, the mascot, the example alert, sections in a window and in the shell, the
// connected tool rows, the Add-tool sheet, the permission note, and the pack art, tiles, in-use chip and covers.
// The sprite stands still so that the page draws the same each time.
ColumnLayout {
    id: section

    readonly property SettingsPageState pageState: KitGallerySamples.settingsPage
    property string selectedTab: "sounds"
    property string showingPack: "pemble"
    property string chosenPack: "desk"

    objectName: "settingsGallerySection"
    spacing: 16

    Row {
        spacing: 10

        SettingsPill {
            title: "Connect"
            prominent: true
        }

        SettingsPill {
            title: "Run the setup guide again"
        }

        DisconnectButton {
            anchors.verticalCenter: parent.verticalCenter
            title: "Disconnect"
        }

        Item {
            width: 10
            height: 1
        }

        SettingsStepMark {
            anchors.verticalCenter: parent.verticalCenter
            mark: SettingsStyle.Todo
            number: 3
        }

        SettingsStepMark {
            anchors.verticalCenter: parent.verticalCenter
            mark: SettingsStyle.Done
        }

        SettingsStepMark {
            anchors.verticalCenter: parent.verticalCenter
            mark: SettingsStyle.Neutral
        }

        SettingsStepMark {
            anchors.verticalCenter: parent.verticalCenter
            mark: SettingsStyle.Warning
        }

        Chip {
            anchors.verticalCenter: parent.verticalCenter
            text: "Recommended"
            tone: SettingsStyle.Brand
        }

        Chip {
            anchors.verticalCenter: parent.verticalCenter
            text: "Connected"
            tone: SettingsStyle.Success
        }

        Chip {
            anchors.verticalCenter: parent.verticalCenter
            text: "Optional"
            tone: SettingsStyle.Quiet
        }
    }

    SettingsTabBar {
        Layout.preferredWidth: 760
        // The app's bar as its settings view lists it.
        tabs: [
            { name: "preferences", title: "Preferences", digit: 1, toolTip: "Preferences (Ctrl+1)", icon: Glyphs.sliders },
            { name: "notifications", title: "Notifications", digit: 2, toolTip: "Notifications (Ctrl+2)", icon: Glyphs.bellBadge },
            { name: "sounds", title: "Sounds", digit: 3, toolTip: "Sounds (Ctrl+3)", icon: Glyphs.speaker },
            { name: "tools", title: "Tools", digit: 4, toolTip: "Tools (Ctrl+4)", icon: Glyphs.terminal },
            { name: "screensaver", title: "Screensaver", digit: 5, toolTip: "Screensaver (Ctrl+5)", icon: Glyphs.monitor },
            { name: "account", title: "Account", digit: 6, toolTip: "Account (Ctrl+6)", icon: Glyphs.person },
            { name: "aws", title: "AWS", digit: 7, toolTip: "AWS (Ctrl+7)", icon: Glyphs.cloud },
            { name: "about", title: "About", digit: 8, toolTip: "About (Ctrl+8)", icon: Glyphs.info }
        ]
        selection: section.selectedTab
        onSelect: tab => section.selectedTab = tab
    }

    RowLayout {
        spacing: 20

        PembleSprite {
            scaleFactor: 1
        }

        PembleSprite {
            scaleFactor: 2
        }

        ColumnLayout {
            spacing: 16

            AlertPreview {
                Layout.preferredWidth: 380
            }

            AlertPreview {
                Layout.preferredWidth: 380
                lifted: true
            }
        }
    }

    RowLayout {
        spacing: 24
        Layout.alignment: Qt.AlignTop

        SettingsSection {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 300
            title: "General"
            embedded: false
            pageHeading: "General"

            Text {
                padding: 14
                text: "In a window of its own the heading shows."
                textFormat: Text.PlainText
                font: BrandFonts.sans(13)
                color: Palette.secondaryText
            }
        }

        SettingsSection {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 300
            title: "General"
            embedded: true
            pageHeading: "General"

            Text {
                padding: 14
                text: "In the shell it repeats the page title: left out."
                textFormat: Text.PlainText
                font: BrandFonts.sans(13)
                color: Palette.secondaryText
            }
        }
    }

    SettingsSection {
        Layout.preferredWidth: 620
        title: "Connected tools"
        embedded: true
        pageHeading: "Tools"

        Column {
            width: 620

            Repeater {
                model: section.pageState.toolRows

                Column {
                    id: toolEntry
                    required property var modelData
                    required property int index
                    width: 620

                    ConnectedToolRow {
                        width: 620
                        row: toolEntry.modelData
                    }

                    Rectangle {
                        visible: toolEntry.index < section.pageState.toolRows.length - 1
                        width: 620
                        height: 1
                        color: Palette.divider
                    }
                }
            }
        }
    }

    RowLayout {
        spacing: 24

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 300
            implicitHeight: sheet.implicitHeight + 40
            radius: 14
            color: Palette.surface
            border.width: 1
            border.color: Palette.border

            AddToolSheet {
                id: sheet
                x: 20
                y: 20
                width: 260
                pageState: section.pageState
            }
        }

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 420
            implicitHeight: note.implicitHeight + 24
            radius: 14
            color: LanternPalette.card
            border.width: 1
            border.color: LanternPalette.cardBorder

            NotificationPermissionNote {
                id: note
                y: 12
                width: 420
                pageState: section.pageState
                alertsOn: true
            }
        }
    }

    Row {
        spacing: 6

        Repeater {
            model: SoundPackStyle.packs

            SoundPackTile {
                required property var modelData
                pack: modelData
                showing: modelData.id === section.showingPack
                inUse: modelData.id === section.chosenPack
                inUseTitle: "In use"
                action: () => section.showingPack = modelData.id
            }
        }
    }

    RowLayout {
        spacing: 24

        SoundPackArt {
            pack: SoundPackStyle.packs[0]
            artWidth: 240
            radius: 16
            glow: true
        }

        SoundPackInUse {
            Layout.alignment: Qt.AlignVCenter
            title: "In use"
        }

        Row {
            spacing: 8

            Repeater {
                model: SoundPackStyle.packs

                SoundPackCover {
                    required property var modelData
                    pack: modelData
                    selected: modelData.id === section.chosenPack
                    play: () => {}
                    action: () => section.chosenPack = modelData.id
                }
            }
        }
    }
}
