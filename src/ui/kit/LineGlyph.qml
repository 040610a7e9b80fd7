import QtQuick
import Tarnwick.Kit

// A stroked line icon drawn in a 24-unit design box, framed `size` × `size`. The stroke width is given in
// design units and scales with the glyph: width 2 at size 12 strokes 1 point. Decorative: hidden from
// accessibility (the button or row around it carries the label).
Item {
    id: glyph

    property string pathData
    property real size: 16
    property real lineWidth: 2
    property color color: "black"
    readonly property real strokeWidth: lineWidth * size / 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SVGShape {
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        pathData: glyph.pathData
        viewBox: 24
        color: glyph.color
        lineWidth: glyph.strokeWidth
    }
}
