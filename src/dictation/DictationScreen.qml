pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Dictation
import Tarnwick.Settings as Settings
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The dictation step: whether this machine can dictate (and why not), the switch and, once on, the
// shortcut, microphone, language and Accessibility rows; while available and off, the three-step strip of
// how dictation is used. Permissions are read when it shows and each time the app becomes active.
//
//     DictationScreen { guide: setupGuide; stepState: dictationGuideState; controller: dictation }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's DictationGuideState.
    property QtObject stepState: null
    /// The dictation controller (a GuideDictation).
    property QtObject controller: null
    readonly property DictationScreenModel model: DictationScreenModel {
        guide: screen.guide
        stepState: screen.stepState
        controller: screen.controller
    }

    objectName: "dictationScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    Component.onCompleted: model.appeared()

    GuideCard {
        objectName: "dictationScreenCard"

        // The first row stays while the others come and go, so the switch keeps the keyboard focus.
        GuideRow {
            id: firstRow
            readonly property var rowData: screen.model.rows[0] || ({})
            objectName: "dictationScreenRow"
            title: rowData.title || ""
            detail: rowData.detail || ""
            dot: rowData.dot || ""

            GuideSwitch {
                objectName: "dictationScreenSwitch"
                visible: firstRow.rowData.trailing === "switch"
                enabled: screen.model.switchEnabled
                label: firstRow.rowData.title || ""
                isOn: screen.model.dictationOn
                flipped: on => screen.model.setDictationOn(on)
            }
        }

        Repeater {
            model: Math.max(0, screen.model.rows.length - 1)

            ColumnLayout {
                id: dictationRow
                required property int index
                readonly property var modelData: screen.model.rows[index + 1] || ({})
                Layout.fillWidth: true
                spacing: 0

                GuideDivider {}

                GuideRow {
                    objectName: "dictationScreenRow"
                    title: dictationRow.modelData.title || ""
                    detail: dictationRow.modelData.detail || ""
                    dot: dictationRow.modelData.dot || ""

                    Settings.Chip {
                        objectName: "dictationScreenShortcut"
                        visible: dictationRow.modelData.trailing === "chip"
                        text: screen.model.shortcutTitle
                        tone: Settings.SettingsStyle.Brand
                    }

                    GuidePicker {
                        objectName: "dictationScreenMicrophone"
                        visible: dictationRow.modelData.trailing === "microphone"
                        label: screen.model.texts.microphoneLabel
                        items: screen.model.microphoneItems
                        selectedIndex: screen.model.microphoneIndex
                        chosen: value => screen.model.chooseMicrophone(value)
                    }

                    GuidePicker {
                        objectName: "dictationScreenLanguage"
                        visible: dictationRow.modelData.trailing === "language"
                        label: screen.model.texts.languageLabel
                        items: screen.model.languageItems
                        selectedIndex: screen.model.languageIndex
                        chosen: value => screen.model.chooseLanguage(value)
                        // The languages are read once the picker shows.
                        onVisibleChanged: {
                            if (visible) {
                                screen.model.loadLanguages();
                            }
                        }
                        Component.onCompleted: {
                            if (visible) {
                                screen.model.loadLanguages();
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "dictationScreenDemo"
        visible: screen.model.showsDemo
        Layout.fillWidth: true
        implicitHeight: demo.implicitHeight
        radius: 14
        color: Kit.Palette.page
        Accessible.role: Accessible.StaticText
        Accessible.name: screen.model.demoAccessibleName

        RowLayout {
            id: demo
            width: parent.width
            spacing: 0

            Repeater {
                model: screen.model.demoSteps

                // Three equal columns: none asks for width of its own, all take what is free.
                Item {
                    id: demoStep
                    required property var modelData
                    required property int index
                    readonly property real rule: index > 0 ? 1 : 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 0
                    implicitHeight: stepColumn.implicitHeight + 28

                    Rectangle {
                        visible: demoStep.index > 0
                        width: 1
                        height: parent.height
                        color: Kit.Palette.divider
                    }

                    Column {
                        id: stepColumn
                        x: demoStep.rule + 14
                        y: 14
                        width: demoStep.width - demoStep.rule - 28
                        spacing: 8

                        Row {
                            spacing: 8

                            Rectangle {
                                width: 22
                                height: 22
                                radius: 11
                                color: Kit.Palette.accentTint

                                Text {
                                    anchors.centerIn: parent
                                    text: String(demoStep.modelData.number)
                                    textFormat: Text.PlainText
                                    font: Kit.BrandFonts.sans(12, Font.Bold)
                                    color: Kit.Palette.accentText
                                    Accessible.ignored: true
                                }
                            }

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: demoStep.modelData.title
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(14.5, Font.DemiBold)
                                color: Kit.Palette.ink
                                Accessible.ignored: true
                            }
                        }

                        Settings.Chip {
                            visible: demoStep.index === 0
                            text: screen.model.shortcutTitle
                            tone: Settings.SettingsStyle.Brand
                            Accessible.ignored: true
                        }

                        Text {
                            visible: demoStep.index > 0
                            width: parent.width
                            text: demoStep.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Kit.BrandFonts.sans(12.5)
                            color: Kit.Palette.secondaryText
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
