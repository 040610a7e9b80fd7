import Tarnwick.Kit
import Tarnwick.Team
import QtQuick

// The small capsule button of a ruling: the title with its key hint. Prominent on the accent, else on the
// page colour; each darkens while the pointer is over it (the press follows the pointer).
//
//     TriageButton { title: "It’s real"; key: "K"; prominent: true; action: () => row.ruleCurrent(true) }
LanternPress {
    id: button

    property string title
    property string key
    property bool prominent: false
    readonly property bool hovering: button.hovered

    objectName: "triageButton"
    depth: 0.97
    focusRadius: height / 2
    implicitHeight: 28
    Accessible.name: button.title

    Rectangle {
        objectName: "triageFill"
        implicitWidth: labels.implicitWidth + 24
        implicitHeight: 28
        radius: height / 2
        color: Palette[TeamKit.triageFill(button.prominent, button.hovering)]

        Row {
            id: labels
            anchors.centerIn: parent
            spacing: 6
            Text {
                objectName: "triageTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: Palette[TeamKit.triageText(button.prominent)]
                Accessible.ignored: true
            }
            Text {
                objectName: "triageKey"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.key.length > 0
                text: button.key
                textFormat: Text.PlainText
                opacity: 0.7
                font: BrandFonts.sans(11.5)
                color: Palette[TeamKit.triageText(button.prominent)]
                Accessible.ignored: true
            }
        }
    }
}
