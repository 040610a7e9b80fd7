import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick

// The guide's area of the setup window: the screen of the guide's current step, replaced when the step
// changes; nothing on the sign-in step. Without a dictation controller the dictation step is a plain page
// saying so.
//
//     SetupGuideScreen { guide: setupGuide; dictation: dictationController }
Item {
    id: host

    /// The SetupGuide.
    property QtObject guide: null
    /// The dictation controller (a GuideDictation), or null in a build without one.
    property QtObject dictation: null
    readonly property int step: guide ? guide.step : 0
    readonly property Item screen: loader.item

    objectName: "setupGuideScreen"

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: {
            switch (host.step) {
            case 1: return tools;
            case 2: return claudeCode;
            case 3: return sounds;
            case 4: return awake;
            case 5: return host.dictation ? dictationScreen : noDictation;
            case 6: return alerts;
            case 7: return screensaver;
            case 8: return aws;
            case 9: return done;
            default: return null;
            }
        }
    }

    Component { id: tools; ToolsScreen { guide: host.guide } }
    Component { id: claudeCode; ClaudeCodeScreen { guide: host.guide } }
    Component {
        id: sounds
        SoundsScreen { guide: host.guide; columns: 6; columnWidth: 82; columnSpacing: 18 }
    }
    Component { id: awake; AwakeScreen { guide: host.guide } }
    Component { id: dictationScreen; DictationScreen { guide: host.guide; controller: host.dictation } }
    Component {
        id: noDictation
        GuidePage {
            objectName: "noDictationPage"
            title: GuideKitStyle.noDictationTitle
            detail: GuideKitStyle.noDictationDetail
            prop: GuideKitStyle.noDictationProp
            walking: false
        }
    }
    Component { id: alerts; AlertsScreen { guide: host.guide } }
    Component { id: screensaver; ScreensaverScreen { guide: host.guide } }
    Component { id: aws; AWSScreen { guide: host.guide } }
    Component { id: done; DoneScreen { guide: host.guide } }
}
