import Tarnwick.Kit
import QtQuick

// The outlined icon at the start of a launcher row: path data in a 16-unit box, stroked (never filled) with a
// line 0.1 × `size` wide, round caps and joins, centred in a `size` × `size` frame. It takes its colour from
// the row (QML has no inherited foreground, so the row passes it). Decorative: hidden from accessibility.
//
//     LauncherGlyph { pathData: Glyphs.moon; size: 16; color: LanternPalette.ink }
Item {
    id: glyph

    /// SVG path data in a 16-unit square box (`data` is taken by every Qt Quick item).
    property string pathData
    /// The side of the square frame; every launcher row uses 16.
    property real size: 16
    property color color: LanternPalette.ink
    /// The stroke width: 1.6 at size 16.
    readonly property real strokeWidth: 1.6 * size / 16

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SVGShape {
        objectName: "launcherGlyphShape"
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        pathData: glyph.pathData
        viewBox: 16
        color: glyph.color
        lineWidth: glyph.strokeWidth
    }
}
