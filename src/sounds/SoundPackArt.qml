import Tarnwick.Kit
import Tarnwick.Sounds
import QtQuick

// A pack's cover art, `width` wide and two thirds of it high, in rounded corners with the card border, on a
// card-coloured shape that casts a soft shadow when `glow`. Without a cover the plain inset fill shows; the
// cover is looked up again on the next draw. Hidden from accessibility.
//
//     SoundPackArt { pack: modelData; artWidth: 120; radius: 9 }
Item {
    id: art

    /// One entry of SoundPackStyle.packs: "id", "name", "detail".
    property var pack: ({})
    property real artWidth: 120
    property real radius: 9
    property bool glow: false
    // Asked again whenever the art is laid out or shown anew, so a cover that appears later is found.
    readonly property string cover: visible && width > 0 ? SoundPackStyle.coverUrl(pack.id || "") : ""

    objectName: "soundPackArt"
    implicitWidth: artWidth
    implicitHeight: SoundPackStyle.artHeight(artWidth)
    Accessible.ignored: true

    // The shadow: black at 0.13 with glow, blurred by a fourteenth of the width, as stacked rings.
    Repeater {
        model: art.glow ? 6 : 0

        Rectangle {
            id: ring
            required property int index
            readonly property real spread: (ring.index + 1) * art.artWidth / 14 / 6
            objectName: "soundPackArtShadow"
            x: -ring.spread
            y: -ring.spread
            width: art.width + 2 * ring.spread
            height: art.height + 2 * ring.spread
            radius: art.radius + ring.spread
            color: "black"
            opacity: 0.13 / 6
        }
    }

    Rectangle {
        objectName: "soundPackArtBack"
        anchors.fill: parent
        radius: art.radius
        color: LanternPalette.card
    }

    Rectangle {
        objectName: "soundPackArtFill"
        anchors.fill: parent
        radius: art.radius
        color: LanternPalette.quietCard
    }

    SoundPackCoverImage {
        objectName: "soundPackArtImage"
        anchors.fill: parent
        radius: art.radius
        source: art.cover
        visible: hasImage
    }

    Rectangle {
        objectName: "soundPackArtBorder"
        anchors.fill: parent
        radius: art.radius
        color: "transparent"
        border.width: 1
        border.color: LanternPalette.cardBorder
    }
}
