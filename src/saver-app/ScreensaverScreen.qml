pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.SaverApp
import Tarnwick.Setup as Setup
import QtQuick
import QtQuick.Layouts

// The screensaver step: the four designs side by side (dimmed and inert in a build without the saver), the
// chosen design's card row, the install note and the problem. A tile only changes the step's choice.
//
//     ScreensaverScreen { guide: setupGuide; stepState: screensaverGuideState }
Setup.GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's ScreensaverGuideState.
    property QtObject stepState: null
    /// Where the design thumbnails are looked up; the app's data folder when empty.
    property string imageFolder
    readonly property ScreensaverScreenModel model: ScreensaverScreenModel {
        guide: screen.guide
        stepState: screen.stepState
        imageFolder: screen.imageFolder
    }

    objectName: "screensaverScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    Row {
        id: tiles
        objectName: "screensaverScreenTiles"
        spacing: 8
        opacity: screen.model.tilesOpacity
        enabled: screen.model.available

        Repeater {
            model: screen.model.tiles.length

            Kit.LanternPress {
                id: tile
                required property int index
                readonly property var tileData: screen.model.tiles[index] || ({})
                readonly property bool selected: tileData.selected === true
                objectName: "screensaverScreenTile"
                width: 128
                height: face.implicitHeight
                depth: 1
                focusRadius: 11
                action: () => screen.model.choose(tile.tileData.style)
                Accessible.name: tile.tileData.accessibleName || ""
                chosen: tile.selected
                group: tiles
                // The guide's Return goes on with the design as it stands; Space picks the tile.
                returnActivates: false

                Item {
                    Column {
                        id: face
                        width: parent.width
                        spacing: 8

                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 132
                            height: 78

                            Rectangle {
                                objectName: "screensaverScreenThumbnailFill"
                                x: 4
                                y: 4
                                width: 124
                                height: 70
                                radius: 8
                                color: Kit.Palette.page
                                clip: true

                                Image {
                                    objectName: "screensaverScreenThumbnail"
                                    anchors.fill: parent
                                    visible: (tile.tileData.image || "").length > 0
                                    source: tile.tileData.image || ""
                                    fillMode: Image.PreserveAspectCrop
                                    smooth: true
                                    Accessible.ignored: true
                                }
                            }

                            Rectangle {
                                objectName: "screensaverScreenRing"
                                anchors.fill: parent
                                radius: 11
                                color: "transparent"
                                border.width: 2
                                border.color: tile.selected ? Kit.Palette.accent : "transparent"
                            }
                        }

                        Text {
                            objectName: "screensaverScreenTileTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.tileData.title || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Kit.BrandFonts.sans(12.5, tile.selected ? Font.DemiBold : Font.Normal)
                            color: tile.selected ? Kit.Palette.accentText : Kit.Palette.secondaryText
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    Setup.GuideCard {
        objectName: "screensaverScreenCard"

        Setup.GuideRow {
            objectName: "screensaverScreenRow"
            title: screen.model.rowTitle
            detail: screen.model.rowDetail
        }
    }

    Setup.GuideNote {
        objectName: "screensaverScreenInstallNote"
        visible: text.length > 0
        text: screen.model.installNote
        role: "tertiaryText"
    }

    Setup.GuideNote {
        objectName: "screensaverScreenProblem"
        visible: text.length > 0
        text: screen.model.problem
        role: "danger"
    }
}
