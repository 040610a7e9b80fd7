import Tarnwick.Kit
import Tarnwick.Sounds
import QtQuick

// The setup guide's compact pack cover: a small art in a selection ring, the name under it, and a play button
// under the pointer when `play` is given.
//
//     SoundPackCover { pack: modelData; selected: ...; play: () => ...; action: () => ... }
Item {
    id: cover

    /// One entry of SoundPackStyle.packs.
    property var pack: ({})
    property bool selected: false
    /// Functions taking no arguments; `play` may be null, and then there is no play button.
    property var play: null
    property var action: null
    /// The item holding the row of tiles: the row is one Tab stop, the arrow keys move along it.
    property Item group: null
    readonly property bool canPlay: typeof play === "function"
    readonly property bool hovering: press.hovered || playButton.control.hovered
    readonly property alias control: press
    readonly property string image: visible && width > 0 ? SoundPackStyle.coverUrl(pack.id || "") : ""

    objectName: "soundPackCover"
    implicitWidth: 82
    implicitHeight: column.implicitHeight

    function playSample() {
        if (cover.canPlay) {
            cover.play();
        }
    }

    LanternPress {
        id: press
        objectName: "soundPackCoverPress"
        anchors.fill: parent
        depth: 1
        focusRadius: 11
        action: cover.action
        Accessible.name: SoundPackStyle.coverAccessibleName(cover.pack.name || "", cover.pack.detail || "")
        chosen: cover.selected
        group: cover.group
        // The guide's Return goes on with the choice as it stands; Space picks the pack.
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
                        objectName: "soundPackCoverRing"
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: 11
                        color: "transparent"
                        border.width: 2
                        border.color: cover.selected ? Palette.accent : "transparent"
                    }

                    Rectangle {
                        objectName: "soundPackCoverFill"
                        anchors.fill: parent
                        radius: 8
                        color: Palette.page
                    }

                    SoundPackCoverImage {
                        objectName: "soundPackCoverImage"
                        anchors.fill: parent
                        radius: 8
                        source: cover.image
                        visible: hasImage
                        zoom: cover.hovering ? 1.05 : 1.0

                        Behavior on zoom {
                            NumberAnimation {
                                duration: Appearance.reduceMotion ? 0 : 200
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                            }
                        }
                    }
                }

                Text {
                    objectName: "soundPackCoverName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cover.pack.name || ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5, cover.selected ? Font.DemiBold : Font.Normal)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 11.5 * 0.85
                    elide: Text.ElideRight
                    color: Palette[SoundPackStyle.coverNameColour(cover.selected, cover.hovering)]
                    Accessible.ignored: true
                }
            }
        }
    }

    SoundPackPlayButton {
        id: playButton
        objectName: "soundPackCoverPlay"
        x: (cover.width - width) / 2
        y: (52 - height) / 2
        diameter: 28
        glyphSize: 11
        pressDepth: 1
        packName: cover.pack.name || ""
        shown: cover.canPlay && cover.hovering
        action: () => cover.playSample()
    }

    LanternToolTip {
        shown: press.hovered
        text: cover.pack.detail || ""
    }
}
