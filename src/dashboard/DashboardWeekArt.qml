import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick
import QtQuick.Shapes

// The week's tokens as one bar per day, with today's bar filled, the peak and the hovered (else today's) bar
// labelled and the week's average as a dashed line. The bars rise one after another when the art comes on
// screen; with reduced motion they stand at once. No days: nothing, taking no space.
//
//     DashboardWeekArt { days: model.burnDays; total: model.burnTotal }
Item {
    id: art

    /// The days as { date, tokens }, in order.
    property var days: []
    /// The week's total tokens.
    property real total: 0
    /// Set when the art comes on screen; the bars stand at full height only once it is true.
    property bool grown: false

    readonly property bool reduceMotion: Appearance.reduceMotion
    readonly property alias model: weekModel
    readonly property var labelled: weekModel.labelled

    objectName: "dashboardWeekArt"
    visible: weekModel.shown
    implicitWidth: weekModel.shown ? 244 : 0
    implicitHeight: weekModel.shown ? headerText.implicitHeight + 6 + 120 : 0
    Accessible.role: Accessible.Graphic
    Accessible.name: weekModel.spokenName
    Accessible.description: weekModel.spokenValue

    // Grown on the turn after creation, so that the bars' animations see the change.
    Component.onCompleted: Qt.callLater(() => art.grown = true)

    DashboardWeekArtModel {
        id: weekModel
        days: art.days
        total: art.total
    }

    Text {
        id: headerText
        objectName: "dashboardWeekArtHeader"
        text: weekModel.header
        textFormat: Text.PlainText
        font: BrandFonts.mono(10.5, Font.Normal)
        color: LanternPalette.secondaryText
        Accessible.ignored: true
    }

    Item {
        id: chart
        objectName: "dashboardWeekArtChart"
        y: headerText.implicitHeight + 6
        width: 244
        height: 120

        Repeater {
            id: bars
            model: weekModel.bars

            Item {
                id: slot

                required property var modelData
                required property int index
                readonly property bool isToday: modelData.today
                readonly property bool labelShown: art.labelled[index] === true

                objectName: "dashboardWeekArtSlot"
                x: index * 36
                width: 28
                height: 120

                Rectangle {
                    id: bar
                    objectName: "dashboardWeekArtBar"
                    anchors.bottom: parent.bottom
                    width: 28
                    height: weekModel.barHeight(slot.index, art.grown)
                    color: slot.isToday ? Palette.accent : LanternPalette.card
                    border.width: 1.5
                    border.color: LanternPalette.buttonFill

                    Behavior on height {
                        enabled: !art.reduceMotion
                        SequentialAnimation {
                            PauseAnimation {
                                duration: slot.index * 35
                            }
                            SpringAnimation {
                                spring: DashboardStyle.barSpring
                                damping: DashboardStyle.barDamping
                                epsilon: 0.25
                            }
                        }
                    }
                }

                Text {
                    objectName: "dashboardWeekArtValue"
                    anchors.horizontalCenter: bar.horizontalCenter
                    y: bar.y - 15
                    text: slot.modelData.value
                    textFormat: Text.PlainText
                    font: BrandFonts.mono(10, Font.Bold)
                    color: slot.isToday ? Palette.accentText : LanternPalette.secondaryText
                    opacity: slot.labelShown ? 1 : 0
                    visible: opacity > 0
                    Accessible.ignored: true

                    Behavior on opacity {
                        enabled: !art.reduceMotion
                        NumberAnimation {
                            duration: 200
                        }
                    }
                }

                // The letters hang below the chart and take no space of their own.
                Text {
                    objectName: "dashboardWeekArtLetter"
                    y: 120 + 20 - height
                    width: 28
                    horizontalAlignment: Text.AlignHCenter
                    text: slot.modelData.letter
                    textFormat: Text.PlainText
                    font: BrandFonts.mono(10.5, slot.isToday || weekModel.hovered === slot.index ? Font.Bold
                                                                                                : Font.Normal)
                    color: slot.isToday ? Palette.accentText : LanternPalette.secondaryText
                    Accessible.ignored: true
                }

                HoverHandler {
                    id: hover
                    onHoveredChanged: hovered ? weekModel.enter(slot.index) : weekModel.leave(slot.index)
                }

                LanternToolTip {
                    shown: hover.hovered
                    text: slot.modelData.toolTip
                }
            }
        }

        // The average line over the bars, on their own scale; it takes no pointer input.
        Item {
            id: average
            objectName: "dashboardWeekArtAverage"
            visible: weekModel.hasAverage
            anchors.fill: parent
            opacity: art.grown ? 1 : 0
            enabled: false

            Behavior on opacity {
                enabled: !art.reduceMotion
                SequentialAnimation {
                    PauseAnimation {
                        duration: 250
                    }
                    NumberAnimation {
                        duration: 300
                        easing.type: Easing.OutQuad
                    }
                }
            }

            Shape {
                y: 120 - weekModel.averageHeight - 1
                width: 244
                height: 1

                ShapePath {
                    strokeColor: Qt.rgba(LanternPalette.buttonFill.r, LanternPalette.buttonFill.g, LanternPalette.buttonFill.b,
                                         0.45)
                    strokeWidth: 1
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [3, 3]
                    fillColor: "transparent"
                    capStyle: ShapePath.FlatCap
                    startX: 0
                    startY: 0.5
                    PathLine {
                        x: 244
                        y: 0.5
                    }
                }
            }

            Text {
                objectName: "dashboardWeekArtAverageLabel"
                x: 1
                y: 120 - weekModel.averageHeight - 3 - height
                text: "avg"
                textFormat: Text.PlainText
                font: BrandFonts.mono(9, Font.Medium)
                color: LanternPalette.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
