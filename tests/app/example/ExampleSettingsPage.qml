import QtQuick

// The example's settings tab.
Item {
    property QtObject view: null
    property QtObject count: null
    objectName: "exampleSettingsPage"
    implicitHeight: 40

    Text {
        objectName: "exampleSettingsText"
        textFormat: Text.PlainText
        text: "Counted " + (parent.count ? parent.count.count : 0)
    }
}
