import Tarnwick.Kit
import Tarnwick.Hiring
import QtQuick

// A crew member's portrait in an arch (a semicircular top on a flat foot) on a card-coloured fill with a soft
// shadow, or the member's initial on the accent tint when there is no portrait; `empty` draws a dashed arch with
// a plus for a member not yet described. Decorative: the tile or scene around it names the member.
//
//     HireArch { face: role.face; name: role.name; width: 120; height: 156 }
Item {
    id: arch

    /// The face identifier ("community-<id>" or a built-in portrait name); empty for none.
    property string face
    /// The member's display name; its first character stands in for a missing portrait.
    property string name
    /// The dashed arch with a plus instead of a portrait.
    property bool empty: false
    /// The display's backing scale.
    property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    /// The pixel size the portrait is decoded at: the arch's height on this display.
    readonly property int pixels: HireKit.portraitPixels(arch.height, arch.displayScale)
    /// The provider's address of the portrait, empty when the initial or the plus shows. An empty arch never
    /// looks for a picture.
    readonly property string source: !arch.empty && arch.face.length > 0
                                     ? HireKit.archSource(arch.face, arch.width, arch.height, arch.displayScale) : ""
    readonly property string initial: HireKit.initial(arch.name)
    readonly property string shape: HireKit.archPath(arch.width, arch.height, 0)

    objectName: "hireArch"
    implicitWidth: 62
    implicitHeight: 74
    Accessible.ignored: true

    // The shadow: stacked one-point rings of the arch's own shape around it.
    Repeater {
        objectName: "hireArchShadow"
        model: arch.empty ? 0 : HireKit.shadowRings(arch.width)

        SVGShape {
            id: ring
            required property int index
            readonly property real grow: index + 1
            x: -grow
            y: -grow
            width: arch.width + 2 * grow
            height: arch.height + 2 * grow
            opacity: LanternMetrics.shadowLayerOpacityFor(HireKit.shadowOpacity, HireKit.shadowRings(arch.width))
            // The path is in the ring's own points: a view box of its shorter side draws it at scale 1.
            viewBox: Math.max(1, Math.min(width, height))
            pathData: HireKit.archPath(ring.width, ring.height, 0)
            color: "black"
        }
    }

    SVGShape {
        id: fill
        objectName: "hireArchFill"
        anchors.fill: parent
        viewBox: Math.max(1, Math.min(width, height))
        pathData: arch.shape
        color: arch.empty ? LanternPalette.quietCard
                          : arch.source.length > 0 ? LanternPalette.card : Palette.accentTint
    }

    // The portrait, already cut to the arch at the display's pixels.
    Image {
        objectName: "hireArchImage"
        anchors.fill: parent
        visible: arch.source.length > 0
        source: arch.source
        asynchronous: false
        cache: false
        smooth: true
        Accessible.ignored: true
    }

    Text {
        objectName: "hireArchInitial"
        anchors.centerIn: parent
        visible: !arch.empty && arch.source.length === 0
        text: arch.initial
        textFormat: Text.PlainText
        font: BrandFonts.sans(Math.max(1, HireKit.initialSize(arch.width)), Font.DemiBold)
        color: Palette.accentText
        Accessible.ignored: true
    }

    LineGlyph {
        objectName: "hireArchPlus"
        anchors.centerIn: parent
        visible: arch.empty
        pathData: Glyphs.plus
        size: HireKit.plusSize(arch.width)
        lineWidth: 2
        color: Palette.accentText
    }

    SVGShape {
        id: outline
        objectName: "hireArchOutline"
        anchors.fill: parent
        visible: arch.empty
        viewBox: Math.max(1, Math.min(width, height))
        // Inside the edge: the line's middle runs half its width in.
        pathData: HireKit.archPath(arch.width, arch.height, HireKit.outlineWidth / 2)
        color: LanternPalette.cardBorderHover
        lineWidth: HireKit.outlineWidth
        dashPattern: HireKit.dashPattern
    }
}
