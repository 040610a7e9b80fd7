import QtQuick

// The example's page of the shell window.
Item {
    property QtObject shell: null
    property QtObject count: null
    objectName: "examplePage"

    Text {
        objectName: "examplePageText"
        textFormat: Text.PlainText
        text: "Counted " + (parent.count ? parent.count.count : 0)
    }
}
