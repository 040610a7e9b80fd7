import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// One flap of the split-flap board: a rounded flap, the character folding vertically about its centre and
// darkening as it folds, and the hinge line across the middle. The flip's rules live in FlapCellModel; this only
// animates towards what it says, so nothing runs while the character stays the same.
Item {
    id: cell

    /// The character the cell must show.
    property string character: " "
    property color color: BoardPalette.text
    property color fill: BoardPalette.flap
    /// Seconds before the flip may start.
    property real delay: 0

    readonly property alias model: flip

    implicitWidth: 11
    implicitHeight: 18
    Accessible.ignored: true

    FlapCellModel {
        id: flip
        delay: cell.delay
        reduceMotion: Appearance.reduceMotion
        character: cell.character
    }

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: cell.fill
        antialiasing: true
    }

    Text {
        id: glyph
        objectName: "flapGlyph"
        anchors.centerIn: parent
        text: flip.shown
        textFormat: Text.PlainText
        font: BrandFonts.mono(12.5, Font.DemiBold)
        color: Qt.darker(cell.color, 1 / Math.max(0.05, 1 + (fold.yScale - 1) * 0.5))
        transform: Scale {
            id: fold
            origin.x: glyph.width / 2
            origin.y: glyph.height / 2
            xScale: 1
            yScale: flip.openTarget
            Behavior on yScale {
                enabled: flip.phase === "folding" || flip.phase === "opening"
                NumberAnimation {
                    duration: flip.phase === "folding" ? 90 : 150
                    easing.type: flip.phase === "folding" ? Easing.InQuad : Easing.OutQuad
                }
            }
        }
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: BoardPalette.hinge
    }
}
