import QtQuick
import Tarnwick.Kit

// The brand mark: the claw outline of a 40-unit design box, filled, framed `size` × `size`. Hidden from
// accessibility; the view showing it names the application where that matters.
Item {
    id: mark

    property real size: 40
    property color color: "black"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SVGShape {
        anchors.centerIn: parent
        width: mark.size
        height: mark.size
        pathData: Glyphs.clawOutline
        viewBox: 40
        color: mark.color
    }
}
