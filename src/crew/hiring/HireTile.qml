import Tarnwick.Kit
import Tarnwick.Hiring
import QtQuick

// A candidate for the crew: the arched portrait, the name and a one-line job, 104 wide. The chosen tile sits on
// the page fill with an accent bar at its foot; a member already on the crew is faded and tagged "ON THE CREW"
// instead of the job. The whole rounded tile is the button, and one label says it all.
//
//     HireTile { face: role.face; name: role.name; job: role.townJob; selected: page.isChosen(role)
//                hired: page.isHired(role); action: () => page.choose(role) }
Item {
    id: tile

    /// The face identifier; empty for none.
    property string face
    /// The member's name. Plain text.
    property string name
    /// The one-line job. Plain text.
    property string job
    /// This tile is the current choice.
    property bool selected: false
    /// This member is already on the crew.
    property bool hired: false
    /// The tile stands for a member not yet described: the dashed arch with a plus.
    property bool empty: false
    /// Runs on a click or on Space/Enter; a function taking no arguments, or null.
    property var action: null
    /// The item holding the row of tiles: the row is one Tab stop, the arrow keys move along it.
    property Item group: null
    /// True while the pointer is over the tile.
    readonly property bool hovering: hover.hovered
    readonly property alias control: press

    signal clicked()

    objectName: "hireTile"
    implicitWidth: HireKit.tileWidth
    implicitHeight: column.implicitHeight + 14 + 12
    // Hover and clicks follow the rounded tile, not its bounding box.
    containmentMask: press.hitShape

    HoverHandler {
        id: hover
    }

    LanternPress {
        id: press
        objectName: "hireTilePress"
        anchors.fill: parent
        depth: 0.97
        focusRadius: HireKit.tileRadius
        hitShape: LanternHitShape {
            width: tile.width
            height: tile.height
            radius: HireKit.tileRadius
        }
        action: () => {
            if (typeof tile.action === "function") {
                tile.action();
            }
            tile.clicked();
        }
        chosen: tile.selected
        group: tile.group
        Accessible.name: HireKit.tileLabel(tile.name, tile.job, tile.hired)

        Item {
            Rectangle {
                objectName: "hireTileFill"
                anchors.fill: parent
                radius: HireKit.tileRadius
                color: HireKit.tileFill(tile.selected, tile.hovering, LanternPalette.page, LanternPalette.quietCard)
            }

            Column {
                id: column
                x: 6
                y: 14
                width: Math.max(0, tile.width - 12)

                Item {
                    width: parent.width
                    height: HireKit.tileArchHeight + 9

                    HireArch {
                        objectName: "hireTileArch"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: HireKit.tileArchWidth
                        height: HireKit.tileArchHeight
                        face: tile.face
                        name: tile.name
                        empty: tile.empty
                        opacity: HireKit.archOpacity(tile.hired)
                    }
                }

                Text {
                    id: nameText
                    objectName: "hireTileName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.name
                    textFormat: Text.PlainText
                    font: LanternTextFit.fit(tile.name, BrandFonts.sans(13.5, Font.DemiBold), width, 1,
                                             HireKit.tileMinimumScale)
                    color: tile.hired ? LanternPalette.secondaryText : LanternPalette.ink
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }

                Item {
                    visible: tile.hired
                    width: parent.width
                    height: visible ? 2 + tag.implicitHeight : 0

                    LanternTag {
                        id: tag
                        objectName: "hireTileTag"
                        y: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: HireKit.onCrewTag
                        good: true
                        scale: 0.9
                        Accessible.ignored: true
                    }
                }

                Item {
                    visible: !tile.hired
                    width: parent.width
                    height: visible ? 1 + jobText.height + 3 : 0

                    Text {
                        id: jobText
                        objectName: "hireTileJob"
                        y: 1
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.job
                        textFormat: Text.PlainText
                        font: LanternTextFit.fit(tile.job, BrandFonts.sans(11.5, Font.Normal), width, 1,
                                                 HireKit.tileMinimumScale)
                        color: LanternPalette.secondaryText
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }

            Rectangle {
                objectName: "hireTileCapsule"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                width: HireKit.capsuleWidth(tile.selected)
                height: 3
                radius: height / 2
                color: Palette.accent
            }
        }
    }
}
