import Tarnwick.Kit
import Tarnwick.SaverApp
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The Screensaver page: the status card with its rows and the last failure, and the design gallery; the card
// stands above the gallery until the saver is installed and (as far as the session tells) chosen, below it
// after. Without a saver in the build and none installed only the not-included line shows.
SettingsPageFrame {
    id: page

    required property SettingsView view
    // The page's model, which the screensaver feature gives its tab.
    required property SettingsScreensaverPage saver
    // Hidden while another tab shows, so the current heading is this page's.
    title: view.heading

    objectName: "settingsScreensaverPage"
    spacing: 18

    Component.onCompleted: page.saver.appeared()

    LanternText {
        objectName: "screensaverNotIncluded"
        visible: !page.saver.showsPage
        width: parent.width
        text: page.saver.notIncludedText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(13.5)
        color: Palette.secondaryText
    }

    Loader {
        objectName: "screensaverCardAbove"
        active: page.saver.showsPage && !page.saver.settled
        visible: active
        width: parent.width
        sourceComponent: statusCard
    }

    Loader {
        id: gallery
        objectName: "screensaverGallerySlot"
        visible: page.saver.showsPage && status === Loader.Ready
        width: parent.width

        Component.onCompleted: {
            if (page.saver.galleryUrl.toString() !== "") {
                setSource(page.saver.galleryUrl, {
                    browsing: page.saver.browsing,
                    chosen: page.saver.style,
                    installed: page.saver.installed,
                    canPreview: page.saver.previewable
                });
            }
        }

        Binding {
            target: gallery.item
            property: "chosen"
            value: page.saver.style
            when: gallery.item !== null
        }
        Binding {
            target: gallery.item
            property: "installed"
            value: page.saver.installed
            when: gallery.item !== null
        }
        Binding {
            target: gallery.item
            property: "canPreview"
            value: page.saver.previewable
            when: gallery.item !== null
        }
        Binding {
            target: gallery.item
            property: "surroundColor"
            value: Palette.surface
            when: gallery.item !== null
        }
        Connections {
            target: gallery.item
            ignoreUnknownSignals: true
            function onBrowsingChanged() {
                page.saver.browsing = gallery.item.browsing;
            }
            function onUse(style) {
                page.saver.useStyle(style);
            }
            function onPreview() {
                page.saver.startPreview();
            }
        }
    }

    Loader {
        objectName: "screensaverCardBelow"
        active: page.saver.showsPage && page.saver.settled
        visible: active
        width: parent.width
        sourceComponent: statusCard
    }

    Component {
        id: statusCard

        CardBackground {
            objectName: "screensaverCard"
            height: implicitHeight
            radius: 14

            Column {
                width: parent.width

                Repeater {
                    model: page.saver.rows

                    Column {
                        id: cardRow
                        required property var modelData
                        width: parent.width

                        SettingsDivider {
                            width: parent.width
                            visible: cardRow.modelData.divider
                        }
                        Item {
                            objectName: "screensaverRow_" + cardRow.modelData.id
                            width: parent.width
                            height: Math.max(56, line.implicitHeight + 22)

                            RowLayout {
                                id: line
                                x: 16
                                width: parent.width - 32
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 12

                                RowLayout {
                                    objectName: "screensaverRowLabel"
                                    Layout.fillWidth: true
                                    spacing: 12
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: cardRow.modelData.label

                                    SettingsStepMark {
                                        objectName: "screensaverRowMark"
                                        mark: cardRow.modelData.mark
                                        number: cardRow.modelData.number
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2

                                        Text {
                                            objectName: "screensaverRowTitle"
                                            Layout.fillWidth: true
                                            text: cardRow.modelData.title
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font: BrandFonts.sans(13.5, Font.DemiBold)
                                            color: Palette.ink
                                            Accessible.ignored: true
                                        }
                                        Text {
                                            objectName: "screensaverRowSubtitle"
                                            Layout.fillWidth: true
                                            visible: text !== ""
                                            text: cardRow.modelData.subtitle
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font: BrandFonts.sans(12.5)
                                            color: Palette.secondaryText
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                                Repeater {
                                    model: cardRow.modelData.buttons

                                    PillButton {
                                        required property var modelData
                                        objectName: "screensaverButton_" + modelData.id
                                        title: modelData.title
                                        accessibleName: modelData.accessibleName
                                        prominent: modelData.primary
                                        action: () => page.saver.press(modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }

                SettingsDivider {
                    width: parent.width
                    visible: page.saver.hasError
                }
                Item {
                    objectName: "screensaverErrorRow"
                    visible: page.saver.hasError
                    width: parent.width
                    height: visible ? errorLine.implicitHeight + 22 : 0

                    Text {
                        id: errorLine
                        objectName: "screensaverError"
                        x: 16
                        y: 11
                        width: parent.width - 32
                        text: page.saver.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.danger
                    }
                }
            }
        }
    }
}
