import QtQuick

// The example's setup step: how often it was counted.
Text {
    property QtObject guide: null
    property QtObject count: null
    objectName: "exampleScreen"
    textFormat: Text.PlainText
    text: "Counted " + (count ? count.count : 0)
}
