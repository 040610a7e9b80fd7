pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick

// The mock-up of the vendor's page that points at the place to click on each step, 460 × 250. Drawn from the
// kit's shared clock while it is visible; what moves follows from the step and the clock (WalkthroughScene).
// Decorative: hidden from accessibility, the step's text above tells the same.
Item {
    id: scene

    property int step: 0
    /// The page's address as the browser bar shows it.
    property string address
    /// The ingest host, shown in the Network access row once it is clicked.
    property string ingestHost
    readonly property WalkthroughScene frame: sceneFrame
    readonly property color grey: "#8e8e93"

    objectName: "cloudWalkthroughScene"
    implicitWidth: 460
    implicitHeight: 250
    clip: true
    Accessible.ignored: true

    LanternTimeline {
        id: clock
        running: scene.visible && !Appearance.reduceMotion
    }
    WalkthroughScene {
        id: sceneFrame
        step: scene.step
        time: clock.time
    }

    Rectangle {
        anchors.fill: parent
        color: Palette.surface
    }

    // The browser bar: three dots and the address on a capsule.
    Rectangle {
        objectName: "walkthroughBrowserBar"
        width: parent.width
        height: 28
        color: Qt.rgba(0.557, 0.557, 0.576, 0.08)

        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Repeater {
                model: 3
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Qt.rgba(0.557, 0.557, 0.576, 0.35)
                }
            }
            Item {
                width: 2
                height: 1
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: addressText.implicitWidth + 20
                height: addressText.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(0.557, 0.557, 0.576, 0.12)

                Text {
                    id: addressText
                    objectName: "walkthroughSceneAddress"
                    anchors.centerIn: parent
                    text: scene.address
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(10.5)
                    color: Palette.secondaryText
                }
            }
        }
    }

    // Step 1: the prompt box and the cloud button under it.
    Column {
        objectName: "walkthroughPromptPage"
        visible: scene.step === 0
        x: 24
        width: parent.width - 48
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 8

        Rectangle {
            width: parent.width
            height: 40
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0.557, 0.557, 0.576, 0.35)

            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: sceneFrame.texts.placeholder
                textFormat: Text.PlainText
                font: BrandFonts.sans(11.5)
                color: scene.grey
            }
        }
        Row {
            spacing: 14

            Rectangle {
                objectName: "walkthroughAutoButton"
                width: autoLabel.implicitWidth + 16
                height: autoLabel.implicitHeight + 8
                radius: 6
                color: sceneFrame.autoMarked ? Palette.accentTint : "transparent"

                Row {
                    id: autoLabel
                    anchors.centerIn: parent
                    spacing: 4

                    LineGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        pathData: Glyphs.symbol("cloud")
                        size: 13
                        color: Palette.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: sceneFrame.texts.auto
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(11.5, Font.DemiBold)
                        color: Palette.ink
                    }
                }
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                LineGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    pathData: Glyphs.symbol("book.closed")
                    size: 13
                    color: Palette.secondaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sceneFrame.texts.repo
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5)
                    color: Palette.secondaryText
                }
            }
        }
    }

    // Step 2: the Cloud menu with its environments.
    Item {
        objectName: "walkthroughEnvironmentMenu"
        visible: scene.step === 1
        x: 30
        y: 100
        width: 240
        height: menu.implicitHeight

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -3
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Palette.surface
            border.width: 1
            border.color: Qt.rgba(0.557, 0.557, 0.576, 0.30)
        }
        Column {
            id: menu
            width: parent.width

            Text {
                leftPadding: 12
                topPadding: 6
                bottomPadding: 6
                text: sceneFrame.texts.cloud
                textFormat: Text.PlainText
                font: BrandFonts.sans(10.5, Font.DemiBold)
                color: Palette.secondaryText
            }
            Rectangle {
                objectName: "walkthroughDefaultRow"
                width: parent.width
                height: defaultLabel.implicitHeight + 16
                color: sceneFrame.rowHovered ? Qt.rgba(0.557, 0.557, 0.576, 0.12) : "transparent"

                Row {
                    id: defaultLabel
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    LineGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        pathData: Glyphs.symbol("cloud")
                        size: 14
                        color: Palette.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: sceneFrame.texts["default"]
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12, Font.DemiBold)
                        color: Palette.ink
                    }
                }
                LineGlyph {
                    objectName: "walkthroughGear"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    pathData: Glyphs.symbol("gearshape")
                    size: 14
                    opacity: sceneFrame.gearOpacity
                    color: sceneFrame.gearAccent ? Palette.accent : Palette.ink
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Palette.divider
            }
            Text {
                leftPadding: 12
                topPadding: 8
                bottomPadding: 8
                text: sceneFrame.texts.newEnvironment
                textFormat: Text.PlainText
                font: BrandFonts.sans(11.5)
                color: Palette.secondaryText
            }
        }
    }

    // Steps 3 to 5: the environment's edit sheet.
    Item {
        objectName: "walkthroughEditSheet"
        visible: scene.step >= 2
        x: 40
        y: 44
        width: 380
        height: edit.implicitHeight + 28

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Palette.surface
            border.width: 1
            border.color: Qt.rgba(0.557, 0.557, 0.576, 0.30)
        }
        Column {
            id: edit
            x: 14
            y: 14
            width: parent.width - 28

            Text {
                bottomPadding: 8
                text: sceneFrame.texts.editTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.Bold)
                color: Palette.ink
            }
            Repeater {
                model: [
                    { label: sceneFrame.texts.network, marked: sceneFrame.networkMarked,
                      value: sceneFrame.networkMarked ? sceneFrame.texts.limitedTo + scene.ingestHost
                                                      : sceneFrame.texts.limited },
                    { label: sceneFrame.texts.setupScript, marked: false, value: sceneFrame.texts.none },
                    { label: sceneFrame.texts.variables, marked: sceneFrame.variablesMarked,
                      value: sceneFrame.variablesMarked ? sceneFrame.texts.variablesValue : sceneFrame.texts.none }
                ]

                Rectangle {
                    id: field
                    required property var modelData
                    objectName: "walkthroughFieldRow"
                    width: edit.width
                    height: fieldLabel.implicitHeight + 16
                    radius: 8
                    color: field.modelData.marked ? Palette.accentTint : "transparent"

                    Text {
                        id: fieldLabel
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: field.modelData.label
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(11.5, Font.DemiBold)
                        color: Palette.ink
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            objectName: "walkthroughFieldValue"
                            anchors.verticalCenter: parent.verticalCenter
                            text: field.modelData.value
                            textFormat: Text.PlainText
                            font: BrandFonts.mono(10)
                            color: field.modelData.marked ? Palette.accentText : Palette.secondaryText
                        }
                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.symbol("chevron.right")
                            size: 9
                            lineWidth: 2.6
                            color: scene.grey
                        }
                    }
                }
            }
            Item {
                width: edit.width
                height: save.height + 10

                Rectangle {
                    id: save
                    objectName: "walkthroughSaveButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: saveLabel.implicitWidth + 20
                    height: saveLabel.implicitHeight + 10
                    radius: 6
                    color: sceneFrame.saveMarked ? Palette.accent : Qt.rgba(0, 0, 0, 0.8)

                    Text {
                        id: saveLabel
                        anchors.centerIn: parent
                        text: sceneFrame.texts.save
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(11, Font.DemiBold)
                        color: "#ffffff"
                    }
                }
            }
        }
    }

    // The ring of the click, under the arrow.
    Rectangle {
        objectName: "walkthroughRing"
        visible: sceneFrame.clicked
        x: sceneFrame.pointerX - width / 2
        y: sceneFrame.pointerY - height / 2
        width: sceneFrame.ringDiameter
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Palette.accent
        opacity: sceneFrame.ringOpacity
    }

    // The pointer: a black arrow with a thin white edge, 5 right and 8 down from the pointer position.
    Item {
        objectName: "walkthroughPointer"
        x: sceneFrame.pointerX + 5 - 9
        y: sceneFrame.pointerY + 8 - 9
        width: 18
        height: 18

        LineGlyph {
            anchors.fill: parent
            pathData: Glyphs.symbol("cursorarrow")
            size: 18
            lineWidth: 3.4
            color: "#ffffff"
        }
        LineGlyph {
            anchors.fill: parent
            pathData: Glyphs.symbol("cursorarrow")
            size: 18
            lineWidth: 2
            color: "#000000"
        }
    }
}
