import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The General page: the login switch and the way back into the setup guide, then the features' sections (the
// dictation rows when the app has dictation).
SettingsPageFrame {
    id: page

    required property SettingsView view
    // Hidden while another tab shows, so the current heading is this page's.
    title: view.heading
    readonly property var texts: view.texts

    objectName: "settingsGeneralPage"

    SettingsSection {
        objectName: "settingsGeneralSection"
        width: parent.width
        title: page.texts.generalSection
        embedded: page.view.embedded
        pageHeading: page.view.heading

        Column {
            width: parent.width

            SettingsSwitchRow {
                objectName: "launchAtLoginRow"
                width: parent.width
                title: page.texts.launchTitle
                note: page.texts.launchNote
                on: page.view.isLoginItem
                flipped: value => page.view.setLoginItem(value)
            }
            SettingsDivider {
                width: parent.width
                visible: page.view.hasSetupGuide
            }
            Item {
                id: guideRow
                objectName: "setupGuideRow"
                visible: page.view.hasSetupGuide
                width: parent.width
                height: visible ? guideLine.implicitHeight + 24 : 0

                RowLayout {
                    id: guideLine
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        LanternText {
                            Layout.fillWidth: true
                            text: page.texts.guideTitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(14.5, Font.DemiBold)
                            color: Palette.ink
                        }
                        LanternText {
                            Layout.fillWidth: true
                            text: page.texts.guideNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                        }
                    }
                    PillButton {
                        objectName: "setupGuideButton"
                        title: page.texts.guideButton
                        action: () => page.view.runSetupGuide()
                    }
                }
            }
        }
    }

    // The features' sections, each a heading over rows of the feature's own module.
    Repeater {
        model: page.view.generalSections

        SettingsSection {
            id: featureSection
            required property var modelData
            objectName: modelData.name
            width: parent.width
            title: modelData.title
            embedded: page.view.embedded
            pageHeading: page.view.heading

            Loader {
                id: featureRows
                objectName: featureSection.modelData.name + "Slot"
                width: parent.width

                Component.onCompleted: {
                    if (featureSection.modelData.rows.toString() !== "") {
                        setSource(featureSection.modelData.rows, featureSection.modelData.properties);
                    }
                }

                Binding {
                    target: featureRows.item
                    property: "shown"
                    value: page.view.tab === "preferences"
                    when: featureRows.item !== null && featureRows.item.shown !== undefined
                }
            }
        }
    }
}
