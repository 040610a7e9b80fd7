import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick

// A status capsule, 23 high, on one line, coloured by its tone, with an optional tick before the text.
//
//     DiskChip { text: "Merged"; tone: DiskStyle.Good; tick: true }
Rectangle {
    id: chip

    property string text
    /// DiskStyle.Good, Busy, Warn or Plain.
    property int tone: DiskStyle.Plain
    property bool tick: false
    readonly property color textColor: Palette[DiskStyle.chipTextColourFor(tone)]

    objectName: "diskChip"
    implicitWidth: row.implicitWidth + 18
    implicitHeight: 23
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Palette[DiskStyle.chipFillColourFor(tone)]
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        LineGlyph {
            objectName: "diskChipTick"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.tick
            pathData: Glyphs.checkMark
            size: 10
            lineWidth: 2.6
            color: chip.textColor
        }

        Text {
            objectName: "diskChipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Medium)
            color: chip.textColor
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
