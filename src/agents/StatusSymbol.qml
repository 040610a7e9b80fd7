import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick
import QtQuick.Shapes

// One symbol of the diagnostics pages (DiagnosticsSymbols), `size` × `size`: its shape filled in `color`
// with the mark stroked over it in the card colour, or the mark alone in `color`. Decorative: the row or
// button around it carries the name.
Item {
    id: symbol

    property string name
    property color color: Palette.secondaryText
    property real size: 14
    readonly property string fillPath: DiagnosticsSymbols.fillPath(name)
    readonly property string markPath: DiagnosticsSymbols.markPath(name)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    // A symbol is drawn by a shape of its own: a layered shape whose paths change once it has been drawn
    // (through the empty name of a busy headline, say) keeps showing its old picture or none. So each name
    // gets a fresh shape, as a repeated row's does.
    Repeater {
        model: symbol.fillPath.length > 0 || symbol.markPath.length > 0 ? [symbol.name] : []

        delegate: Shape {
            anchors.centerIn: parent
            width: 24
            height: 24
            scale: symbol.size / 24
            antialiasing: true
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                fillColor: symbol.fillPath.length > 0 ? symbol.color : "transparent"
                strokeColor: "transparent"
                PathSvg { path: symbol.fillPath.length > 0 ? symbol.fillPath : "M0 0" }
            }
            ShapePath {
                fillColor: "transparent"
                strokeColor: symbol.fillPath.length > 0 ? LanternPalette.card : symbol.color
                strokeWidth: 2.2
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: symbol.markPath.length > 0 ? symbol.markPath : "M0 0" }
            }
        }
    }
}
