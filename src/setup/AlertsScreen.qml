import Tarnwick.Kit as Kit
import Tarnwick.Settings as Settings
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The usage cap alerts step: the switch, the notification permission with the pill to the desktop's
// notification settings when it is off, and the example banner. The permission is read again each time the app
// becomes active.
//
//     AlertsScreen { guide: setupGuide; stepState: alertsGuideState }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's AlertsGuideState.
    property QtObject stepState: null
    readonly property AlertsScreenModel model: AlertsScreenModel {
        guide: screen.guide
        stepState: screen.stepState
    }

    objectName: "alertsScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    GuideCard {
        objectName: "alertsScreenCard"

        GuideRow {
            title: screen.model.texts.switchTitle
            detail: screen.model.texts.switchDetail

            GuideSwitch {
                objectName: "alertsScreenSwitch"
                label: screen.model.texts.switchLabel
                isOn: screen.model.paceAlertsOn
                flipped: on => screen.model.setPaceAlertsOn(on)
            }
        }

        GuideDivider {}

        GuideRow {
            objectName: "alertsScreenPermission"
            title: screen.model.permissionTitle
            detail: screen.model.permissionText
            dot: screen.model.permissionDot

            Settings.SettingsPill {
                objectName: "alertsScreenSettingsPill"
                visible: screen.model.showsSettingsPill
                title: screen.model.texts.pillTitle
                prominent: false
                action: () => screen.model.openNotificationSettings()
                accessibleName: screen.model.texts.pillName
            }
        }
    }

    ColumnLayout {
        objectName: "alertsScreenExample"
        Layout.fillWidth: true
        spacing: 8
        opacity: screen.model.exampleOpacity

        Text {
            leftPadding: 2
            text: screen.model.texts.exampleTitle
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(13, Font.Medium)
            color: Kit.Palette.secondaryText
        }

        Settings.AlertPreview {
            objectName: "alertsScreenPreview"
            lifted: false
        }
    }
}
