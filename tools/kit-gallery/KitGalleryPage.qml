import Tarnwick.Kit
import Tarnwick.Disk
import Tarnwick.KitGallery
import QtQuick
import QtQuick.Layouts

// Every Lantern component, the clean-up pages' controls, dialog and illustrations, and the Awake pages' kit, on
// one page, in the current appearance. A developer's page: it shows the components as the application's pages
// draw them, with the cases worth a look side by side.
Rectangle {
    id: gallery

    implicitWidth: 1040
    implicitHeight: content.implicitHeight + 48
    color: Palette.page

    // A drawn lantern standing in for a page's artwork.
    component SampleArt: Item {
        implicitWidth: 110
        implicitHeight: 150

        Rectangle {
            x: 50
            width: 10
            height: 20
            radius: 3
            color: LanternPalette.buttonFill
        }
        Rectangle {
            x: 20
            y: 18
            width: 70
            height: 14
            radius: 7
            color: LanternPalette.buttonFill
        }
        Rectangle {
            x: 27
            y: 32
            width: 56
            height: 98
            radius: 12
            color: Palette.accentTint
            border.width: 3
            border.color: LanternPalette.buttonFill

            Rectangle {
                anchors.centerIn: parent
                width: 18
                height: 34
                radius: 9
                color: Palette.accent
            }
        }
        Rectangle {
            x: 18
            y: 128
            width: 74
            height: 22
            radius: 6
            color: LanternPalette.buttonFill
        }
    }

    // A small picture for a card's art box.
    component SmallArt: Rectangle {
        width: 44
        height: 44
        radius: 12
        color: Palette.accentTint

        Rectangle {
            anchors.centerIn: parent
            width: 12
            height: 22
            radius: 6
            color: Palette.accent
        }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        font: BrandFonts.sans(12, Font.Normal)
        color: LanternPalette.secondaryText
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: gallery.width - 48
        spacing: 22

        LanternPageTitle {
            Layout.fillWidth: true
            title: "Design kit"
            about: "Every Lantern component as the pages draw it: scene, buttons, cards, titles, tags, the waiting indicators, and the clean-up pages' controls, dialog and illustrations."
        }

        LanternScene {
            Layout.fillWidth: true
            topLine: "Agents"
            accent: "in sight"
            extra: Text {
                width: 380
                text: "A picture on the ground line, actions below."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(14, Font.Normal)
                color: LanternPalette.secondaryText
            }
            art: SampleArt {}
            actions: LanternActions {
                LanternButton {
                    title: "Start"
                    primary: true
                }
                LanternButton {
                    title: "Settings"
                }
                LanternButton {
                    title: "Working"
                    busy: true
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Buttons"
            link: "All actions"
            open: function () {}
        }

        RowLayout {
            spacing: 16

            LanternButton {
                title: "Primary"
                primary: true
            }
            LanternButton {
                title: "Secondary"
            }
            LanternButton {
                title: "Saving"
                primary: true
                busy: true
            }
            LanternButton {
                title: "Checking"
                busy: true
            }
            LanternActions {
                LanternButton {
                    title: "Install"
                    primary: true
                }
                LanternButton {
                    title: "Later"
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Cards"
        }

        RowLayout {
            spacing: 16
            Layout.alignment: Qt.AlignTop

            LanternCard {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                Layout.preferredHeight: implicitHeight
                title: "Keep awake"
                caption: "Stops the machine from sleeping while agents are at work."
                art: ClawMark {
                    size: 44
                    color: Palette.accent
                }
                accessory: LanternTag {
                    text: "ON"
                    good: true
                }
            }
            LanternCard {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                Layout.preferredHeight: implicitHeight
                quiet: true
                title: "A quiet card, whose title runs long enough to need a second line and then a third"
                caption: "Quiet cards sit on the recessed surface; hover and press look the same on both."
                accessory: LanternTag {
                    text: "BETA"
                }
            }
            LanternCard {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                Layout.preferredHeight: implicitHeight
                title: "Clean up"
                art: SmallArt {}
                caption: "A long caption shows in full and makes the card taller: caches, build products, simulators and old worktrees, line after line."
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Titles and tags"
        }

        RowLayout {
            spacing: 28

            ColumnLayout {
                spacing: 10
                Layout.preferredWidth: 360

                LanternPageTitle {
                    Layout.fillWidth: true
                    title: "A page title far too wide for its room"
                }
                LanternPageTitle {
                    Layout.fillWidth: true
                    title: "No about"
                    about: ""
                }
                LanternGroupTitle {
                    text: "A group title"
                }
            }

            ColumnLayout {
                spacing: 10

                RowLayout {
                    spacing: 8
                    LanternTag {
                        text: "CONNECTED"
                        good: true
                    }
                    LanternTag {
                        text: "v1.4.2"
                    }
                    LanternTag {
                        text: "a neutral tag stays on one line however long"
                    }
                }
                Caption {
                    text: "Tags: good and neutral"
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Card background and focus"
        }

        RowLayout {
            spacing: 28

            ColumnLayout {
                spacing: 8
                Layout.alignment: Qt.AlignTop

                // Rows that fill up to the card's edges stay inside its rounded corners.
                CardBackground {
                    radius: 14

                    Column {
                        width: 300

                        CardFill {
                            width: 300
                            height: 40
                            color: Palette.accentTint
                        }
                        Item {
                            width: 300
                            height: 40
                        }
                        CardFill {
                            width: 300
                            height: 40
                            color: Palette.rowHover
                        }
                    }
                }
                Caption {
                    text: "Card background: a tinted first row and a hovered last row"
                }
            }

            ColumnLayout {
                spacing: 8
                Layout.alignment: Qt.AlignTop

                // The ring as keyboard focus shows it.
                Item {
                    implicitWidth: focusedButton.implicitWidth
                    implicitHeight: focusedButton.implicitHeight

                    LanternButton {
                        id: focusedButton
                        title: "Focused"
                        primary: true
                    }
                    LanternFocusRing {
                        shown: true
                        radius: height / 2
                    }
                }
                Caption {
                    text: "The focus ring, on every control"
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Waiting"
        }

        RowLayout {
            spacing: 28

            ColumnLayout {
                spacing: 14
                Layout.alignment: Qt.AlignTop

                RowLayout {
                    spacing: 18
                    LanternDots {
                        size: 5
                    }
                    LanternDots {
                        size: 8
                    }
                    LanternDots {
                        size: 12
                        tint: LanternPalette.ink
                    }
                }
                LanternLoader {
                    label: "Reading your sessions"
                }
                LanternLoader {}
                ColumnLayout {
                    Layout.preferredWidth: 240
                    spacing: 8
                    LanternSkeleton {
                        Layout.preferredWidth: 120
                        Layout.fillWidth: false
                        height: 10
                    }
                    LanternSkeleton {
                        height: 6
                    }
                    LanternSkeleton {
                        Layout.preferredWidth: 180
                        Layout.fillWidth: false
                        height: 14
                    }
                }
            }

            Rectangle {
                Layout.preferredWidth: 420
                Layout.preferredHeight: 240
                radius: 14
                color: LanternPalette.card
                border.width: 1
                border.color: LanternPalette.cardBorder

                LanternLoader {
                    anchors.fill: parent
                    style: LanternLoader.Page
                    dots: 5
                    label: "Fetching the leaderboard for this week"
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Clean-up pages"
        }

        RowLayout {
            spacing: 28
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                spacing: 12
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 440

                DiskPaneHeader {
                    Layout.fillWidth: true
                    title: "Storage"
                    about: "A page header with a trailing pill at the top right."
                    trailing: DiskPill {
                        title: "Clear all"
                        filled: true
                    }
                }
                DiskPaneHeader {
                    Layout.fillWidth: true
                    title: "No trailing item"
                    about: "The title keeps the full width."
                }
                DiskSectionTitle {
                    text: "Leftovers"
                }

                // The pills on a card, where the unfilled ones show their capsule.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: pillRows.implicitHeight + 24
                    radius: 14
                    color: LanternPalette.card
                    border.width: 1
                    border.color: LanternPalette.cardBorder

                    Column {
                        id: pillRows
                        x: 12
                        y: 12
                        spacing: 10

                        Row {
                            spacing: 8
                            DiskPill {
                                title: "Clear"
                                filled: true
                            }
                            DiskPill {
                                title: "Clearing"
                                filled: true
                                busy: true
                            }
                            DiskPill {
                                title: "Show"
                            }
                            DiskPill {
                                title: "Checking"
                                busy: true
                            }
                        }
                        Row {
                            spacing: 8
                            // Pills inside a disabled container draw dimmed, busy or not.
                            Row {
                                enabled: false
                                spacing: 8
                                DiskPill {
                                    title: "Unavailable"
                                    filled: true
                                }
                                DiskPill {
                                    title: "Waiting"
                                    busy: true
                                }
                            }
                            DiskLink {
                                anchors.verticalCenter: parent.verticalCenter
                                title: "Check again"
                            }
                            DiskLink {
                                anchors.verticalCenter: parent.verticalCenter
                                title: "Checking"
                                busy: true
                            }
                        }
                        Row {
                            spacing: 8
                            DiskTile {
                                symbol: "trash"
                            }
                            DiskTile {
                                symbol: "folder"
                            }
                            DiskTile {
                                symbol: "clock.arrow.circlepath"
                            }
                            DiskTile {
                                symbol: "laptopcomputer"
                            }
                            DiskTile {
                                symbol: "shippingbox.fill"
                            }
                        }
                        Flow {
                            width: 416
                            spacing: 6
                            DiskChip {
                                text: "Merged"
                                tone: DiskStyle.Good
                                tick: true
                            }
                            DiskChip {
                                text: "Clearing"
                                tone: DiskStyle.Busy
                            }
                            DiskChip {
                                text: "Uncommitted"
                                tone: DiskStyle.Warn
                                tick: true
                            }
                            DiskChip {
                                text: "main"
                            }
                            DiskChip {
                                text: "a long chip stays on one line"
                                tone: DiskStyle.Plain
                            }
                        }
                    }
                }
                Caption {
                    text: "Pills: filled, busy, plain, in a disabled container; links; tiles; chips"
                }
            }

            ColumnLayout {
                spacing: 8
                Layout.alignment: Qt.AlignTop

                // A small window with its question slot, as the shell lays the dialog over its content.
                Rectangle {
                    id: questionWindow
                    objectName: "galleryQuestionWindow"
                    Layout.preferredWidth: 520
                    Layout.preferredHeight: 340
                    radius: 14
                    clip: true
                    color: LanternPalette.page
                    border.width: 1
                    border.color: LanternPalette.cardBorder

                    function askAgain() {
                        questions.askValue(KitGallerySamples.question(
                            "trash", "Clear 3 build folders?",
                            "They go to the Trash, 1.24 GB in all. Your projects and their history stay as they are.",
                            "Clear"));
                    }

                    DiskQuestionHost {
                        id: questions
                    }
                    Component.onCompleted: askAgain()

                    Column {
                        x: 16
                        y: 16
                        spacing: 10
                        DiskSectionTitle {
                            text: "Build folders"
                        }
                        DiskLink {
                            title: "Ask again"
                            action: () => questionWindow.askAgain()
                        }
                    }
                    DiskQuestionSlot {
                        anchors.fill: parent
                        host: questions
                    }
                }
                Caption {
                    text: "The confirmation over a small window, asking"
                }
            }
        }

        DiskSectionTitle {
            text: "Illustrations"
        }

        // Every kind, ink over fill.
        Flow {
            Layout.fillWidth: true
            spacing: 18

            Repeater {
                model: ["box", "branches", "sheets", "clock", "bubbles", "stack", "hammer", "parcel"]

                Column {
                    required property string modelData
                    spacing: 6

                    DiskArt {
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: parent.modelData
                        artWidth: 100
                    }
                    Caption {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: parent.modelData
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 520
            Layout.preferredHeight: 300
            radius: 14
            color: LanternPalette.card
            border.width: 1
            border.color: LanternPalette.cardBorder

            DiskEmpty {
                anchors.fill: parent
                title: "Nothing to clear"
                text: "No caches, build products or old worktrees take room on this disk just now. Check again after your next build."
                art: SpotArt {
                    name: "disk-parcel"
                    artWidth: 120
                }
            }
        }

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Awake pages"
        }

        AwakeGallerySection {}

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Settings pages and sound packs"
        }

        SettingsGallerySection {}

        LanternSectionHeader {
            Layout.fillWidth: true
            title: "Boards"
        }

        DashboardGallerySection {}

        CrewGallerySection {}

        HireGallerySection {}
    }
}
