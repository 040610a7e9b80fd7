import Tarnwick.Kit
import QtQuick

// The popover's usual content, for now: the app's name and one line of status. It stands in until the
// pages of the popover are built, so the window, its opening and its actions have something to show.
Rectangle {
    id: view

    /// One line of status, shown as plain text.
    property string statusText

    implicitWidth: 344
    implicitHeight: content.implicitHeight + 32
    color: Palette.page

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 4

        Text {
            objectName: "appName"
            text: "Tarnwick"
            textFormat: Text.PlainText
            font: BrandFonts.sans(15, Font.DemiBold)
            color: Palette.ink
        }

        Text {
            objectName: "statusLine"
            width: parent.width
            text: view.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(13, Font.Normal)
            color: Palette.secondaryText
        }
    }
}
