pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Dictation
import QtQuick

// The listening panel's content: a dark capsule near the bottom of the panel window holding the level meter
// (while listening or transcribing) and one line of caption, truncated at its head. Every text and rule comes
// from the HUD; the panel takes no input.
Item {
    id: panel

    required property DictationHUD hud

    objectName: "dictationPanel"
    width: 460
    height: 76
    opacity: panel.hud.panelOpacity

    Item {
        id: card
        objectName: "dictationPanelCard"
        readonly property real leading: panel.hud.showsMeter ? 14 : 18
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        height: 38
        width: Math.min(400, leading + line.implicitWidth + 18)

        // The shadow: black at 30 %, 3 points down, drawn as the kit's stacked rings.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                x: -index * 3
                y: 3 - index * 3
                width: card.width + index * 6
                height: card.height + index * 6
                radius: height / 2
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(0, 0, 0, 0.3 / (index + 2))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: panel.hud.surface
            border.width: 1
            border.color: panel.hud.hairline
        }

        Row {
            id: line
            x: card.leading
            anchors.verticalCenter: parent.verticalCenter
            spacing: 11

            Row {
                id: meter
                objectName: "dictationLevelMeter"
                visible: panel.hud.showsMeter
                anchors.verticalCenter: parent.verticalCenter
                height: 16
                spacing: 2.5
                Accessible.ignored: true

                Repeater {
                    model: 5
                    Rectangle {
                        required property int index
                        objectName: "dictationLevelBar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        radius: 1.5
                        height: panel.hud.barHeights[index]
                        opacity: panel.hud.barOpacities[index]
                        color: panel.hud.accent

                        Behavior on height {
                            enabled: !panel.hud.reduceMotion
                            NumberAnimation {
                                duration: panel.hud.live ? 90 : 200
                                easing.type: Easing.OutQuad
                            }
                        }
                        Behavior on opacity {
                            enabled: !panel.hud.reduceMotion
                            NumberAnimation {
                                duration: 200
                                easing.type: Easing.OutQuad
                            }
                        }
                    }
                }
            }

            Text {
                id: caption
                objectName: "dictationPanelCaption"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 400 - card.leading - 18 - (meter.visible ? meter.width + line.spacing : 0))
                text: panel.hud.caption
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideLeft
                font: BrandFonts.sans(13.5, Font.Medium)
                color: panel.hud.isPlaceholder ? panel.hud.secondaryText : panel.hud.ink
            }
        }
    }
}
