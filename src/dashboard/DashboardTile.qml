import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// A titled card that is one button: a click anywhere on it opens its page of the web app. It holds any content
// under its header, and may carry an accessory over its top trailing corner whose clicks stay with it.
//
//     DashboardTile {
//         title: "Streak"
//         note: "record 12"
//         path: "/achievements"
//         summary: model.streakSpoken           // read after the title; undefined for none
//         openWeb: path => model.openWeb(path)
//         content: DashboardStreakBar { current: 3; longest: 12 }
//     }
Item {
    id: tile

    /// The heading, also the start of the spoken name. Plain text.
    property string title
    /// A small tag in the header; empty for none.
    property string tag
    /// A short secondary text at the end of the header; empty for none.
    property string note
    /// Drawn over the top trailing corner, outside the button.
    property Component accessory: null
    /// The web app path the tile opens ("/dashboard").
    property string path
    /// What the content says, for the spoken name; undefined, null or empty for none.
    property var summary: undefined
    /// The body.
    property Component content: null
    /// Opens a web path: a function taking the path.
    property var openWeb: null
    /// True while the pointer is over the tile.
    readonly property bool hovering: press.hovered
    readonly property real radius: 14
    readonly property string spokenName: DashboardStyle.tileName(title, summary)
    readonly property Item contentItem: contentLoader.item

    objectName: "dashboardTile"
    implicitWidth: 120
    implicitHeight: 14 + header.height + 10 + (contentLoader.item ? contentLoader.item.implicitHeight : 0) + 14

    LanternPress {
        id: press
        objectName: "dashboardTilePress"
        anchors.fill: parent
        depth: 0.985
        focusRadius: tile.radius
        action: () => {
            if (typeof tile.openWeb === "function")
                tile.openWeb(tile.path);
        }
        hitShape: LanternHitShape {
            width: tile.width
            height: tile.height
            radius: tile.radius
        }
        Accessible.name: tile.spokenName
        Accessible.description: DashboardStyle.tileHint

        Rectangle {
            id: face
            objectName: "dashboardTileFace"
            radius: tile.radius
            color: LanternPalette.card
            border.width: 1
            border.color: tile.hovering ? LanternPalette.cardBorderHover : LanternPalette.cardBorder

            // The hover shadow, at once: black at 0.06, 6 down, softened over 9 as stacked rings.
            Repeater {
                objectName: "dashboardTileShadow"
                model: tile.hovering ? 9 : 0

                Rectangle {
                    required property int index
                    z: -1
                    x: -(index + 1)
                    y: 6 - (index + 1)
                    width: face.width + 2 * (index + 1)
                    height: face.height + 2 * (index + 1)
                    radius: tile.radius + index + 1
                    color: "black"
                    opacity: LanternMetrics.shadowLayerOpacityFor(0.06, 9)
                }
            }

            Item {
                id: header
                objectName: "dashboardTileHeader"
                x: 16
                y: 14
                width: Math.max(0, face.width - 32)
                height: Math.max(tile.accessory ? 24 : 0, titleText.implicitHeight)

                Text {
                    id: titleText
                    objectName: "dashboardTileTitle"
                    width: Math.min(implicitWidth, Math.max(0, header.trailingEnd - 4 - header.trailingWidth))
                    text: tile.title
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(15, Font.Bold)
                    color: LanternPalette.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }

                // The tag and the note at the trailing end, after a flexible space of at least 4; the note on
                // the title's baseline, the tag centred on the title.
                readonly property real trailingEnd: width - (tile.accessory ? accessoryLoader.width + 8 : 0)
                readonly property real trailingWidth: (tagItem.visible ? tagItem.implicitWidth : 0)
                                                      + (tagItem.visible && noteText.visible ? 6 : 0)
                                                      + (noteText.visible ? noteText.implicitWidth : 0)

                Text {
                    id: noteText
                    objectName: "dashboardTileNote"
                    visible: tile.note.length > 0
                    x: header.trailingEnd - implicitWidth
                    anchors.baseline: titleText.baseline
                    text: tile.note
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.Normal)
                    color: LanternPalette.secondaryText
                    maximumLineCount: 1
                    Accessible.ignored: true
                }

                LanternTag {
                    id: tagItem
                    objectName: "dashboardTileTag"
                    visible: tile.tag.length > 0
                    x: (noteText.visible ? noteText.x - 6 : header.trailingEnd) - width
                    anchors.verticalCenter: titleText.verticalCenter
                    text: tile.tag
                }
            }

            // Sized by its content: the content takes the header's width and its own height.
            Loader {
                id: contentLoader
                objectName: "dashboardTileContent"
                x: 16
                y: header.y + header.height + 10
                sourceComponent: tile.content
                onLoaded: item.width = Qt.binding(() => header.width)
            }
        }
    }

    LanternToolTip {
        shown: press.hovered
        text: DashboardStyle.tileToolTip
    }

    Loader {
        id: accessoryLoader
        objectName: "dashboardTileAccessory"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        sourceComponent: tile.accessory
    }
}
