pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick

// The walkthrough's picture: a drawn settings window at its Search page with a pointer acting out the step. A
// picture only: nothing in it takes input, and it is hidden from accessibility. Every rule comes from the
// SpotlightScene singleton; the loop follows the kit's timeline while the picture is shown.
//
//     SpotlightSceneView { step: walkthrough.step; folder: walkthrough.sceneFolder }
Item {
    id: scene

    property int step: 0
    property string folder

    readonly property real p: SpotlightScene.progressAt(clock.time)
    readonly property point pointer: SpotlightScene.pointerAt(step, p)
    readonly property bool clicked: SpotlightScene.clickedAt(p)
    readonly property bool listed: SpotlightScene.listedAt(step, p)
    readonly property bool highlighted: SpotlightScene.highlightedAt(step, p)

    objectName: "spotlightScene"
    implicitWidth: 460
    implicitHeight: 270
    Accessible.ignored: true

    Kit.LanternTimeline {
        id: clock
        running: scene.visible
    }

    SystemPalette {
        id: system
    }

    Rectangle {
        anchors.fill: parent
        color: system.window
    }

    // The settings window.
    Rectangle {
        x: 10
        y: 10
        width: 440
        height: 250
        radius: 10
        color: system.base
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        clip: true

        Rectangle {
            id: sidebar
            width: 120
            height: parent.height
            color: Qt.rgba(0.5, 0.5, 0.5, 0.1)

            Column {
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 4

                Row {
                    spacing: 5
                    bottomPadding: 8
                    Repeater {
                        model: 3
                        delegate: Rectangle {
                            width: 7
                            height: 7
                            radius: 3.5
                            color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
                        }
                    }
                }

                Repeater {
                    model: ["Notifications", "Search", "Multitasking", "Applications"]
                    delegate: Rectangle {
                        id: sideRow
                        required property string modelData
                        readonly property bool lit: modelData === "Search" && scene.highlighted
                        objectName: lit ? "spotlightSceneHighlighted" : ""
                        width: parent.width
                        height: sideLabel.implicitHeight + 8
                        radius: 5
                        color: lit ? system.highlight : "transparent"

                        Row {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                radius: 3
                                color: sideRow.lit ? Qt.rgba(1, 1, 1, 0.8) : Qt.rgba(0.5, 0.5, 0.5, 0.35)
                            }

                            Text {
                                id: sideLabel
                                text: sideRow.modelData
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(10.5, sideRow.lit ? Font.DemiBold : Font.Normal)
                                color: sideRow.lit ? "white" : Kit.Palette.ink
                            }
                        }
                    }
                }
            }
        }

        // The Search page.
        Item {
            x: 120
            width: 320
            height: parent.height
            opacity: SpotlightScene.paneOpacityAt(scene.step, scene.p)

            Column {
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Text {
                    text: "Search"
                    textFormat: Text.PlainText
                    bottomPadding: 4
                    font: Kit.BrandFonts.sans(12, Font.Bold)
                    color: Kit.Palette.ink
                }

                Repeater {
                    model: ["Files", "Calendar", "Characters", "Settings"]
                    delegate: Rectangle {
                        id: pageRow
                        required property string modelData
                        width: parent.width
                        height: 22
                        radius: 5
                        color: Qt.rgba(0.5, 0.5, 0.5, 0.08)

                        Text {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageRow.modelData
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(10.5, Font.Normal)
                            color: Kit.Palette.ink
                        }

                        Rectangle {
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 12
                            radius: 6
                            color: system.highlight
                        }
                    }
                }
            }

            Rectangle {
                objectName: "spotlightSceneLocations"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                width: locationsLabel.implicitWidth + 16
                height: locationsLabel.implicitHeight + 8
                radius: 5
                color: scene.step === 1 && scene.clicked ? Kit.Palette.accentTint : Qt.rgba(0.5, 0.5, 0.5, 0.15)
                border.width: scene.step === 1 ? 1.5 : 0
                border.color: Kit.Palette.accent

                Text {
                    id: locationsLabel
                    anchors.centerIn: parent
                    text: "Search Locations"
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(10.5, Font.Medium)
                    color: Kit.Palette.ink
                }
            }
        }
    }

    // The Search Locations sheet.
    Rectangle {
        visible: scene.step >= 2
        x: 120
        y: 56
        width: 260
        height: sheetColumn.implicitHeight + 24
        radius: 10
        color: system.window
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)

        Column {
            id: sheetColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6

            Text {
                text: "Search Locations"
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(11.5, Font.Bold)
                color: Kit.Palette.ink
            }

            Text {
                text: "Folders that search looks in:"
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(9.5, Font.Normal)
                color: Kit.Palette.secondaryText
            }

            Rectangle {
                id: listBox
                objectName: "spotlightSceneList"
                readonly property bool accent: scene.step === 2
                readonly property bool dashed: SpotlightScene.outlineDashedAt(scene.step, scene.p)
                width: parent.width
                height: 70
                radius: 3
                color: system.base
                border.width: accent && !dashed ? 1.5 : (accent ? 0 : 1)
                border.color: accent ? Kit.Palette.accent : Qt.rgba(0.5, 0.5, 0.5, 0.35)

                // The dashed outline while the folder's location is still on.
                Canvas {
                    anchors.fill: parent
                    visible: listBox.dashed
                    onPaint: {
                        const ctx = getContext("2d");
                        ctx.reset();
                        ctx.strokeStyle = Kit.Palette.accent;
                        ctx.lineWidth = 1.5;
                        ctx.setLineDash([4 / 1.5, 3 / 1.5]);
                        ctx.strokeRect(0.75, 0.75, width - 1.5, height - 1.5);
                    }
                }

                Rectangle {
                    objectName: "spotlightSceneRow"
                    width: parent.width
                    height: rowLabel.implicitHeight + 8
                    color: Kit.Palette.accentTint

                    Row {
                        id: rowLabel
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Kit.LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Kit.Glyphs.symbol("folder.fill")
                            size: 12
                            color: Kit.Palette.ink
                        }

                        Text {
                            visible: scene.folder.length > 0
                            text: scene.folder
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(10.5, Font.DemiBold)
                            color: Kit.Palette.ink
                        }
                    }

                    Rectangle {
                        objectName: "spotlightSceneRowSwitch"
                        readonly property bool on: SpotlightScene.rowSwitchOnAt(scene.step, scene.p)
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 12
                        radius: 6
                        color: on ? system.highlight : Qt.rgba(0.5, 0.5, 0.5, 0.35)

                        Rectangle {
                            x: parent.on ? parent.width - width - 1 : 1
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: "white"
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: closeLabel.implicitHeight + 8

                Rectangle {
                    anchors.right: parent.right
                    width: closeLabel.implicitWidth + 24
                    height: parent.height
                    radius: 5
                    color: scene.step === 3 && scene.clicked ? Kit.Palette.accent : system.highlight

                    Text {
                        id: closeLabel
                        anchors.centerIn: parent
                        text: "Close"
                        textFormat: Text.PlainText
                        font: Kit.BrandFonts.sans(10.5, Font.DemiBold)
                        color: "white"
                    }
                }
            }
        }
    }

    // The pointer with its click ring.
    Item {
        x: scene.pointer.x
        y: scene.pointer.y

        Rectangle {
            objectName: "spotlightSceneRing"
            readonly property real diameter: SpotlightScene.ringDiameterAt(scene.p)
            visible: SpotlightScene.ringShownAt(scene.step, scene.p)
            x: -diameter / 2
            y: -diameter / 2
            width: diameter
            height: diameter
            radius: diameter / 2
            color: "transparent"
            border.width: 2
            border.color: Kit.Palette.accent
            opacity: SpotlightScene.ringOpacityAt(scene.p)
        }

        Kit.LineGlyph {
            x: 5 - size / 2
            y: 8 - size / 2
            pathData: Kit.Glyphs.symbol("cursorarrow")
            size: 18
            lineWidth: 1.5
            color: "black"
        }
    }
}
