import Tarnwick.Kit
import QtQuick

// The outlined icon at the start of a launcher row: a registered icon's form (a Glyph's toVariantMap, the
// launcher glyphs in a 16-unit box), stroked (never filled, an accent part in the same colour) with a line
// 0.1 × `size` wide, round caps and joins, centred in a `size` × `size` frame. It takes its colour from the row
// (QML has no inherited foreground, so the row passes it). Decorative: hidden from accessibility.
//
//     LauncherGlyph { shape: row.glyph; size: 16; color: LanternPalette.ink }
Item {
    id: glyph

    /// The icon: {box, outline, accentFill, accentLine}, as the card hands it over.
    property var shape: ({})
    /// The side of the square frame; every launcher row uses 16.
    property real size: 16
    property color color: LanternPalette.ink
    /// The stroke width: 1.6 at size 16.
    readonly property real strokeWidth: 1.6 * size / 16

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AccentGlyph {
        anchors.centerIn: parent
        shape: glyph.shape
        size: glyph.size
        strokeWidth: glyph.strokeWidth
        outline: glyph.color
        accent: glyph.color
    }
}
