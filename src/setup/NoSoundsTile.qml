import Tarnwick.Kit as Kit
import Tarnwick.Sounds as Sounds
import Tarnwick.Setup
import QtQuick

// The sounds step's first tile: a crossed-out speaker in the measures of the pack covers, selected while no
// sounds are chosen.
//
//     NoSoundsTile { selected: model.noneSelected; action: () => model.choose("") }
Item {
    id: tile

    property bool selected: false
    /// A function taking no arguments.
    property var action: null
    /// The item holding the row of tiles: the row is one Tab stop, the arrow keys move along it.
    property Item group: null
    property string title: "No sounds"
    readonly property bool hovering: press.hovered

    objectName: "noSoundsTile"
    implicitWidth: 82
    implicitHeight: column.implicitHeight

    Kit.LanternPress {
        id: press
        objectName: "noSoundsTilePress"
        anchors.fill: parent
        depth: 1
        focusRadius: 11
        action: tile.action
        Accessible.name: tile.title
        chosen: tile.selected
        group: tile.group
        // The guide's Return goes on with the choice as it stands; Space picks the tile.
        returnActivates: false

        Item {
            Column {
                id: column
                width: parent.width
                spacing: 5

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 76
                    height: 52

                    Rectangle {
                        objectName: "noSoundsTileRing"
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: 11
                        color: "transparent"
                        border.width: 2
                        border.color: tile.selected ? Kit.Palette.accent : "transparent"
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Kit.Palette.page

                        Kit.LineGlyph {
                            anchors.centerIn: parent
                            pathData: Kit.Glyphs.symbol("speaker.slash")
                            size: 20
                            lineWidth: 2
                            color: Kit.Palette.secondaryText
                        }
                    }
                }

                Text {
                    objectName: "noSoundsTileName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Kit.BrandFonts.sans(11.5, tile.selected ? Font.DemiBold : Font.Normal)
                    color: Kit.Palette[Sounds.SoundPackStyle.coverNameColour(tile.selected, tile.hovering)]
                    Accessible.ignored: true
                }
            }
        }
    }
}
