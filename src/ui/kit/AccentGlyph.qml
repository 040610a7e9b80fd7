import QtQuick
import Tarnwick.Kit

// An icon in its design box (`shape.box` units square, 24 when it names none): `shape.outline` stroked in
// `outline`, then, when present, `shape.accentFill` filled and `shape.accentLine` stroked in `accent`, all at
// `strokeWidth` (1.6 points at size 24 unless a place strokes its icons otherwise). `shape` takes the
// geometries of Glyphs (Glyphs.sliders, Glyphs.info, ...) and the form of every registered icon (a C++
// Glyph's toVariantMap); a line icon is one without accent parts. Hidden from accessibility.
Item {
    id: glyph

    property var shape: ({})
    property real size: 24
    property color outline: "black"
    property color accent: "black"
    property real strokeWidth: 1.6 * size / 24
    readonly property real box: shape && shape.box ? shape.box : 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SVGShape {
        objectName: "glyphOutline"
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        viewBox: glyph.box
        pathData: glyph.shape && glyph.shape.outline ? glyph.shape.outline : ""
        color: glyph.outline
        lineWidth: glyph.strokeWidth
    }
    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        viewBox: glyph.box
        visible: pathData.length > 0
        pathData: glyph.shape && glyph.shape.accentFill ? glyph.shape.accentFill : ""
        color: glyph.accent
    }
    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        viewBox: glyph.box
        visible: pathData.length > 0
        pathData: glyph.shape && glyph.shape.accentLine ? glyph.shape.accentLine : ""
        color: glyph.accent
        lineWidth: glyph.strokeWidth
    }
}
