import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Dictation
import QtQuick
import QtQuick.Layouts

// The dictation rows of the General page: the main switch, then, while dictation is on and can run here, the
// shortcut with its recorder, typing while speaking, the microphone, Accessibility and the language. Every
// text and rule is the view model's.
Column {
    id: rows

    required property QtObject controller
    property bool shown: true
    readonly property DictationSettingsModel viewModel: rowsModel
    readonly property var texts: rowsModel.texts

    objectName: "dictationSettingsRows"
    spacing: 0

    DictationSettingsModel {
        id: rowsModel
        controller: rows.controller
        shown: rows.shown
        window: rows.Window.window
    }

    Component.onCompleted: rowsModel.appeared()
    Component.onDestruction: rowsModel.disappeared()

    component Caption: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12.5)
        color: Palette.secondaryText
    }
    component Title: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(14.5, Font.DemiBold)
        color: Palette.ink
    }
    component StatusLine: RowLayout {
        id: status
        property string dot
        property string caption
        Layout.fillWidth: true
        spacing: 6
        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: status.dot === "good" ? Palette.good : status.dot === "danger" ? Palette.danger : Palette.warn
        }
        Caption {
            text: status.caption
        }
    }
    component Line: Item {
        id: lineItem
        default property alias content: layout.data
        width: rows.width
        height: layout.implicitHeight + 24
        RowLayout {
            id: layout
            x: 14
            y: 12
            width: lineItem.width - 28
            spacing: 8
        }
    }

    Line {
        objectName: "dictationMainRow"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.mainTitle
            }
            Caption {
                objectName: "dictationMainCaption"
                text: rowsModel.mainCaption
            }
        }
        SettingsSwitch {
            objectName: "dictationSwitch"
            label: rows.texts.mainTitle
            on: rowsModel.switchOn
            enabled: rowsModel.switchEnabled
            flipped: value => rowsModel.setOn(value)
        }
    }

    SettingsDivider {
        width: rows.width
        visible: rowsModel.showsDetails
    }
    Line {
        objectName: "dictationShortcutRow"
        visible: rowsModel.showsDetails
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.shortcutTitle
            }
            Caption {
                objectName: "dictationShortcutCaption"
                text: rowsModel.shortcutCaption
                color: rowsModel.hasShortcutProblem ? Palette.danger : Palette.secondaryText
            }
            Caption {
                objectName: "dictationShortcutNote"
                text: rowsModel.shortcutNote
                visible: text.length > 0
            }
        }
        LanternPress {
            objectName: "dictationShortcutReset"
            visible: rowsModel.showsReset
            implicitWidth: resetLabel.implicitWidth
            implicitHeight: resetLabel.implicitHeight
            focusInset: -3
            action: () => rowsModel.reset()
            Accessible.name: rows.texts.reset
            Text {
                id: resetLabel
                text: rows.texts.reset
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: Palette.ink
                Accessible.ignored: true
            }
        }
        PillButton {
            objectName: "dictationShortcutChange"
            title: rowsModel.changeTitle
            accessibleName: rowsModel.changeTitle + " " + rows.texts.shortcutTitle
            action: () => rowsModel.toggleRecording()
        }
    }

    SettingsDivider {
        width: rows.width
        visible: rowsModel.showsDetails
    }
    Line {
        objectName: "dictationStreamingRow"
        visible: rowsModel.showsDetails
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.streamingTitle
            }
            Caption {
                text: rows.texts.streamingNote
            }
        }
        SettingsSwitch {
            objectName: "dictationStreamingSwitch"
            label: rows.texts.streamingTitle
            on: rowsModel.typesWhileSpeaking
            flipped: value => rowsModel.setTypesWhileSpeaking(value)
        }
    }

    SettingsDivider {
        width: rows.width
        visible: rowsModel.showsDetails
    }
    Line {
        objectName: "dictationMicrophoneRow"
        visible: rowsModel.showsDetails
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.microphoneTitle
            }
            StatusLine {
                dot: rowsModel.microphoneDot
                caption: rowsModel.microphoneCaption
            }
        }
        DictationPicker {
            objectName: "dictationMicrophonePicker"
            visible: rowsModel.showsMicrophonePicker
            Layout.maximumWidth: 220
            label: rows.texts.microphoneTitle
            entries: rowsModel.microphoneEntries
            currentIndex: rowsModel.microphoneIndex
            chosen: index => rowsModel.chooseMicrophone(index)
        }
        PillButton {
            objectName: "dictationMicrophoneAllow"
            visible: rowsModel.showsAllow
            title: rows.texts.allow
            accessibleName: rows.texts.allow + " " + rows.texts.microphoneTitle
            action: () => rowsModel.requestMicrophone()
        }
    }

    SettingsDivider {
        width: rows.width
        visible: rowsModel.showsDetails
    }
    Line {
        objectName: "dictationAccessibilityRow"
        visible: rowsModel.showsDetails
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.accessibilityTitle
            }
            StatusLine {
                dot: rowsModel.accessibilityDot
                caption: rowsModel.accessibilityCaption
            }
        }
    }

    SettingsDivider {
        width: rows.width
        visible: rowsModel.showsDetails
    }
    Line {
        objectName: "dictationLanguageRow"
        visible: rowsModel.showsDetails
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Title {
                text: rows.texts.languageTitle
            }
            StatusLine {
                objectName: "dictationLanguageStatus"
                dot: rowsModel.languageDot
                caption: rowsModel.languageCaption
            }
        }
        DictationPicker {
            objectName: "dictationLanguagePicker"
            Layout.maximumWidth: 220
            label: rows.texts.languageTitle
            entries: rowsModel.languageEntries
            currentIndex: rowsModel.languageIndex
            chosen: index => rowsModel.chooseLanguage(index)
        }
    }
}
