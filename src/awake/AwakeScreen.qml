import Tarnwick.Kit as Kit
import Tarnwick.Awake
import Tarnwick.Setup as Setup
import QtQuick
import QtQuick.Layouts

// The stay-awake step: the switch and the quiet time, the picture of what counts as done (following the
// picker at once), and the note about other keep-awake apps or the lid.
//
//     AwakeScreen { guide: setupGuide; stepState: awakeGuideState }
Setup.GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's AwakeGuideState.
    property QtObject stepState: null
    readonly property AwakeScreenModel model: AwakeScreenModel {
        guide: screen.guide
        stepState: screen.stepState
    }

    objectName: "awakeScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    Setup.GuideCard {
        objectName: "awakeScreenCard"

        Setup.GuideRow {
            title: screen.model.texts.switchTitle
            detail: screen.model.texts.switchDetail

            Setup.GuideSwitch {
                objectName: "awakeScreenSwitch"
                label: screen.model.texts.switchTitle
                isOn: screen.model.awakeOn
                flipped: on => screen.model.setAwakeOn(on)
            }
        }

        Setup.GuideDivider {}

        Setup.GuideRow {
            title: screen.model.texts.minutesTitle
            detail: screen.model.texts.minutesDetail

            Setup.GuidePicker {
                id: minutes
                objectName: "awakeScreenMinutes"
                enabled: screen.model.awakeOn
                label: screen.model.texts.minutesLabel
                items: screen.model.minuteOptions
                selectedIndex: screen.model.minutesIndex
                chosen: value => screen.model.setQuietMinutes(value)
            }
        }
    }

    ColumnLayout {
        objectName: "awakeScreenDone"
        Layout.fillWidth: true
        spacing: 8
        opacity: screen.model.doneOpacity

        Text {
            leftPadding: 2
            text: screen.model.texts.doneTitle
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(13, Font.Medium)
            color: Kit.Palette.secondaryText
        }

        AwakeDonePicture {
            objectName: "awakeScreenPicture"
            Layout.fillWidth: true
            quietMinutes: screen.model.quietMinutes
        }
    }

    Setup.GuideNote {
        objectName: "awakeScreenNote"
        text: screen.model.note
        role: screen.model.noteColour
    }
}
