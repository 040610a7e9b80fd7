import QtQuick
import Tarnwick.Kit

// A two-tone icon in a 24-unit design box: `shape.outline` stroked in `outline`, then, when present,
// `shape.accentFill` filled and `shape.accentLine` stroked in `accent`, all at 1.6 design units
// (1.6 points at size 24). `shape` takes the geometries of Glyphs (Glyphs.sliders, Glyphs.info, ...).
// Hidden from accessibility.
Item {
    id: glyph

    property var shape: ({})
    property real size: 24
    property color outline: "black"
    property color accent: "black"
    readonly property real strokeWidth: 1.6 * size / 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        pathData: glyph.shape && glyph.shape.outline ? glyph.shape.outline : ""
        color: glyph.outline
        lineWidth: glyph.strokeWidth
    }
    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        visible: pathData.length > 0
        pathData: glyph.shape && glyph.shape.accentFill ? glyph.shape.accentFill : ""
        color: glyph.accent
    }
    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        visible: pathData.length > 0
        pathData: glyph.shape && glyph.shape.accentLine ? glyph.shape.accentLine : ""
        color: glyph.accent
        lineWidth: glyph.strokeWidth
    }
}
