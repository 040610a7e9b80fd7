import Tarnwick.Setup
import QtQuick

// The dictation step of a build without dictation: a plain page saying so.
//
//     NoDictationScreen { guide: setupGuide }
GuidePage {
    /// The SetupGuide (unused: the page says the same whatever the guide holds).
    property QtObject guide: null

    objectName: "noDictationPage"
    title: GuideKitStyle.noDictationTitle
    detail: GuideKitStyle.noDictationDetail
    prop: GuideKitStyle.noDictationProp
    walking: false
}
