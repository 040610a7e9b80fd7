import Tarnwick.Kit
import Tarnwick.Sounds
import QtQuick

// One card of the Sounds page's strip of packs: the art, the name, the in-use caption and bar, and a play
// button that shows under the pointer. Filled with the page colour while `showing`, the inset colour while
// hovered.
//
//     SoundPackTile { pack: modelData; showing: ...; inUse: ...; inUseTitle: "In use"; play: ...; action: ... }
Item {
    id: tile

    /// One entry of SoundPackStyle.packs.
    property var pack: ({})
    property bool showing: false
    property bool inUse: false
    property string inUseTitle
    /// Functions taking no arguments, or null.
    property var play: null
    property var action: null
    /// The item holding the row of tiles: the row is one Tab stop, the arrow keys move along it.
    property Item group: null
    readonly property bool hovering: press.hovered || playButton.control.hovered
    readonly property alias control: press

    objectName: "soundPackTile"
    implicitWidth: 140
    implicitHeight: label.implicitHeight + 20

    function playSample() {
        if (typeof tile.play === "function") {
            tile.play();
        }
    }

    LanternPress {
        id: press
        objectName: "soundPackTilePress"
        anchors.fill: parent
        depth: 0.97
        focusRadius: 14
        action: tile.action
        Accessible.name: SoundPackStyle.tileAccessibleName(tile.pack.name || "", tile.pack.detail || "", tile.inUse,
                                                           tile.inUseTitle)
        chosen: tile.showing
        group: tile.group

        Item {
            Rectangle {
                objectName: "soundPackTileFill"
                anchors.fill: parent
                radius: 14
                color: SoundPackStyle.tileFill(tile.showing, tile.hovering, LanternPalette.page,
                                               LanternPalette.quietCard)

                Behavior on color {
                    ColorAnimation {
                        duration: Appearance.reduceMotion ? 0 : 120
                    }
                }
            }

            Column {
                id: label
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                spacing: 6

                SoundPackArt {
                    objectName: "soundPackTileArt"
                    pack: tile.pack
                    artWidth: 120
                    radius: 9
                }

                Text {
                    objectName: "soundPackTileName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.pack.name || ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13.5, Font.DemiBold)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: 13.5 * 0.85
                    minimumPixelSize: 13.5 * 0.85
                    elide: Text.ElideRight
                    color: LanternPalette.ink
                    Accessible.ignored: true
                }

                Text {
                    objectName: "soundPackTileCaption"
                    width: parent.width
                    visible: tile.inUse
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.inUseTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5, Font.DemiBold)
                    color: Palette.accentText
                    Accessible.ignored: true
                }
            }

            Rectangle {
                objectName: "soundPackTileBar"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: SoundPackStyle.inUseBarWidth(tile.inUse)
                height: 3
                radius: 1.5
                color: Palette.accent

                Behavior on width {
                    NumberAnimation {
                        duration: Appearance.reduceMotion ? 0 : 120
                    }
                }
            }
        }
    }

    SoundPackPlayButton {
        id: playButton
        objectName: "soundPackTilePlay"
        x: (tile.width - width) / 2
        y: 10 + (80 - height) / 2
        diameter: 32
        glyphSize: 12
        packName: tile.pack.name || ""
        shown: tile.hovering
        action: () => tile.playSample()
    }

    LanternToolTip {
        shown: press.hovered
        text: tile.pack.detail || ""
    }
}
