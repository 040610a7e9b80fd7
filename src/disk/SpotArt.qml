import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick

// A two-layer illustration: the "<name>-fill" mask in the accent colour under the "<name>-ink" mask in ink,
// `artWidth` across and as high as the ink's aspect gives. While `glow` is on the coloured layer breathes
// between full opacity and 0.45 (1.6 s each way, ease in and out), except under reduced motion; turned off, it
// comes back to full opacity in 0.3 s. A picture with a layer missing draws nothing and takes no space. It is
// hidden from accessibility: label the control around it.
Item {
    id: art

    /// The base name of the two masks.
    property string name
    /// Where the masks come from; carried, not used in drawing.
    property string folder: "Disk"
    property real artWidth: 0
    property bool glow: false
    /// True while the pulse dims the coloured layer.
    property bool dim: false
    readonly property bool reduceMotion: Appearance.reduceMotion
    readonly property bool drawable: DiskArtwork.drawable(name)
    readonly property real fillOpacity: fillLayer.opacity
    /// The pulse and the way back from it, for tools and tests to inspect.
    readonly property alias pulse: pulse
    readonly property alias restore: restore

    function pulseRule(on) {
        if (!on || reduceMotion) {
            pulse.stop();
            dim = false;
            restore.restart();
        } else {
            restore.stop();
            dim = true;
            pulse.restart();
        }
    }

    objectName: "spotArt"
    implicitWidth: drawable ? Math.max(0, artWidth) : 0
    implicitHeight: DiskArtwork.heightFor(name, artWidth)
    width: implicitWidth
    height: implicitHeight
    visible: drawable
    Accessible.ignored: true

    Component.onCompleted: pulseRule(glow)
    onGlowChanged: pulseRule(glow)
    onReduceMotionChanged: pulseRule(glow)

    Image {
        id: fillLayer
        objectName: "spotArtFill"
        anchors.fill: parent
        source: art.drawable ? DiskArtwork.source(art.name + "-fill", Palette.accent) : ""
        fillMode: Image.Stretch
        smooth: true
    }

    Image {
        objectName: "spotArtInk"
        anchors.fill: parent
        source: art.drawable ? DiskArtwork.source(art.name + "-ink", Palette.ink) : ""
        fillMode: Image.Stretch
        smooth: true
    }

    SequentialAnimation {
        id: pulse
        loops: Animation.Infinite

        NumberAnimation {
            target: fillLayer
            property: "opacity"
            to: 0.45
            duration: 1600
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: fillLayer
            property: "opacity"
            to: 1
            duration: 1600
            easing.type: Easing.InOutQuad
        }
    }

    NumberAnimation {
        id: restore
        target: fillLayer
        property: "opacity"
        to: 1
        duration: 300
        easing.type: Easing.OutQuad
    }
}
