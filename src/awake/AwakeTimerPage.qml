pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The timer page: the running timer with "Stop timer" and "Add 30 minutes" while the hold is a timer, then
// six tiles that start or replace one, and the footnote.
//
//     AwakeTimerPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeTimerPageModel pageModel: AwakeTimerPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts
    readonly property var tiles: pageModel.tiles

    objectName: "awakeTimerPage"
    implicitWidth: 620
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 20

        AwakeHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            art: page.texts.art
        }

        ColumnLayout {
            objectName: "awakeTimerStatus"
            visible: page.pageModel.showsTimer
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "awakeTimerLabel"
                text: page.pageModel.statusLabel
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(15.5, Font.Normal)
                color: Kit.Palette.secondaryText
            }

            Text {
                objectName: "awakeTimerFigure"
                text: page.pageModel.figure
                textFormat: Text.PlainText
                font: {
                    const figureFont = Kit.BrandFonts.sans(50, Font.DemiBold);
                    figureFont.letterSpacing = -1.32;
                    return figureFont;
                }
                color: Kit.Palette.ink
            }

            Row {
                Layout.topMargin: 12
                spacing: 8

                DiskPill {
                    objectName: "awakeTimerStop"
                    anchors.verticalCenter: parent.verticalCenter
                    title: page.texts.stop
                    filled: true
                    action: () => page.pageModel.stop()
                }

                DiskPill {
                    objectName: "awakeTimerAdd"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.pageModel.hasEnd
                    title: page.texts.add
                    action: () => page.pageModel.addThirtyMinutes()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            DiskSectionTitle {
                objectName: "awakeTimerChoicesTitle"
                text: page.pageModel.sectionTitle
            }

            GridLayout {
                objectName: "awakeTimerTiles"
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 8
                rowSpacing: 8

                Repeater {
                    model: page.tiles.length
                    delegate: Kit.LanternPress {
                        id: tile
                        required property int index
                        readonly property var choice: page.tiles[index]
                        objectName: "awakeTimerTile"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 10
                        Layout.minimumHeight: 62
                        Layout.alignment: Qt.AlignCenter
                        depth: 0.985
                        focusRadius: 14
                        hitShape: Kit.LanternHitShape {
                            width: tile.width
                            height: tile.height
                            radius: 14
                        }
                        action: () => page.pageModel.choose(tile.index)
                        Accessible.name: tile.choice.accessibleName

                        Kit.CardBackground {
                            radius: 14
                            implicitWidth: texts.implicitWidth + 28
                            implicitHeight: Math.max(62, texts.implicitHeight + 20)

                            Column {
                                id: texts
                                x: 14
                                width: Math.max(0, parent.width - 28)
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2

                                Text {
                                    objectName: "awakeTimerTileTitle"
                                    width: parent.width
                                    text: tile.choice.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Kit.BrandFonts.sans(16, Font.DemiBold)
                                    color: Kit.Palette.ink
                                }

                                Text {
                                    objectName: "awakeTimerTileSubtitle"
                                    width: parent.width
                                    text: tile.choice.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                    color: Kit.Palette.secondaryText
                                }
                            }
                        }
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 2
            Layout.rightMargin: 2
            text: page.texts.footnote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Kit.BrandFonts.sans(14, Font.Normal)
            color: Kit.Palette.secondaryText
        }
    }
}
