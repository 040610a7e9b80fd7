pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.CrewSection
import QtQuick

// A crew member's portrait in an arch: 92 wide, `archHeight` high, the picture cut to the arch (its top
// corners round, its bottom square) on a card-coloured arch with a soft shadow; the name's initial on the
// accent tint when there is no picture. Decorative: the scene's lines name the crew.
//
//     CrewArch { face: "wren"; name: "Wren"; archHeight: 140 }
Item {
    id: arch

    /// The face identifier; empty for none.
    property string face
    /// The name shown; its first character stands in for a missing face.
    property string name
    /// The arch's height in points.
    property real archHeight: 120
    /// The display's backing scale.
    property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    /// The thumbnail's pixel height the portrait asks for.
    readonly property int pixels: CrewArchKit.archPixels(arch.archHeight, arch.displayScale)
    readonly property string source: arch.face.length > 0
                                     ? CrewArchKit.archSource(arch.face, arch.pixels, arch.archHeight) : ""
    readonly property string initial: CrewArchKit.archInitial(arch.name)

    objectName: "crewArch"
    implicitWidth: 92
    implicitHeight: arch.archHeight
    Accessible.ignored: true

    // The shadow (black at 13 % softened over 10 as stacked rings, no offset) and, last, the arch itself in
    // the card colour (the accent tint under an initial): one arch path each, `grow` wider on every side.
    Repeater {
        objectName: "crewArchShapes"
        model: 11

        SVGShape {
            id: shape
            required property int index
            readonly property bool card: shape.index === 10
            readonly property real grow: shape.card ? 0 : shape.index + 1
            readonly property real radius: 46 + shape.grow

            objectName: shape.card ? "crewArchCard" : "crewArchShadow"
            x: -shape.grow
            y: -shape.grow
            width: arch.width + 2 * shape.grow
            height: arch.height + 2 * shape.grow
            opacity: shape.card ? 1 : LanternMetrics.shadowLayerOpacityFor(0.13, 10)
            color: !shape.card ? "black" : arch.source.length > 0 ? LanternPalette.card : Kit.Palette.accentTint
            // In the shape's own points (a view box of its shorter side draws them at scale 1): up the left side,
            // round the two top corners, down the right side.
            viewBox: Math.max(1, Math.min(width, height))
            pathData: {
                const w = shape.width;
                const h = shape.height;
                const r = shape.radius;
                return "M0 " + h + "L0 " + r + "A" + r + " " + r + " 0 0 1 " + r + " 0L" + (w - r) + " 0A" + r + " "
                       + r + " 0 0 1 " + w + " " + r + "L" + w + " " + h + "Z";
            }
        }
    }

    Image {
        objectName: "crewArchImage"
        anchors.fill: parent
        visible: arch.source.length > 0
        source: arch.source
        fillMode: Image.PreserveAspectCrop
        smooth: true
    }

    Text {
        objectName: "crewArchInitial"
        anchors.fill: parent
        visible: arch.source.length === 0
        text: arch.initial
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: BrandFonts.sans(40, Font.DemiBold)
        color: Kit.Palette.accentText
    }
}
