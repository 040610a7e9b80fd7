import Tarnwick.Kit
import QtQuick

// The wide "Open Tarnwick" capsule of the footer, with its shortcut beside the title; it takes the width
// it is given and is 36 high.
//
//     LauncherOpenButton { Layout.fillWidth: true; title: model.openTitle; shortcut: model.openShortcut
//                          helpText: model.openHelp; onClicked: model.send("openApp") }
LanternPress {
    id: button

    /// The title, the shortcut shown beside it and the tooltip.
    property string title
    property string shortcut
    property string helpText
    readonly property bool hovering: hovered

    depth: 0.97
    focusRadius: height / 2
    implicitHeight: 36
    implicitWidth: label.implicitWidth + 32
    hitShape: LanternHitShape {
        width: button.width
        height: button.height
        radius: button.height / 2
    }
    Accessible.name: title
    // A press item takes one content item; the tip is held as a value, parented to the item.
    readonly property LanternToolTip toolTip: LanternToolTip {
        parent: button
        shown: button.hovered
        delay: 600
        text: button.helpText
    }

    Item {
        Rectangle {
            objectName: "openFill"
            anchors.fill: parent
            radius: height / 2
            color: LanternPalette.buttonFill
            opacity: button.hovering ? 0.85 : 1
        }

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6

            Text {
                objectName: "openTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(13.5, Font.Bold)
                color: LanternPalette.buttonText
            }

            Text {
                objectName: "openShortcut"
                anchors.verticalCenter: parent.verticalCenter
                text: button.shortcut
                textFormat: Text.PlainText
                font: BrandFonts.mono(12, Font.Normal)
                color: LanternPalette.buttonText
                opacity: 0.6
            }
        }
    }
}
