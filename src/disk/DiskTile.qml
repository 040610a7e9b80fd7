import Tarnwick.Kit
import QtQuick

// A symbol on a rounded square, always 36 by 36, so rows that start with one line up.
//
//     DiskTile { symbol: "folder" }
Rectangle {
    id: tile

    /// The symbol name, looked up in the kit's symbol table.
    property string symbol

    objectName: "diskTile"
    implicitWidth: 36
    implicitHeight: 36
    width: 36
    height: 36
    radius: 10
    color: LanternPalette.page
    Accessible.ignored: true

    LineGlyph {
        objectName: "diskTileSymbol"
        anchors.centerIn: parent
        pathData: Glyphs.symbol(tile.symbol)
        size: 16
        lineWidth: 1.8
        color: Palette.secondaryText
    }
}
