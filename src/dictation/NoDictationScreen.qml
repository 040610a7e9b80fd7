import Tarnwick.Setup
import QtQuick

// The dictation step of a build without dictation: a plain page saying so.
//
//     NoDictationScreen { guide: setupGuide; stepState: dictationGuideState }
GuidePage {
    /// The SetupGuide and the step's DictationGuideState (unused: the page says the same whatever they hold).
    property QtObject guide: null
    property QtObject stepState: null

    objectName: "noDictationPage"
    title: GuideKitStyle.noDictationTitle
    detail: GuideKitStyle.noDictationDetail
    prop: GuideKitStyle.noDictationProp
    walking: false
}
