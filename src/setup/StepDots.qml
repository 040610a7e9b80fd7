import Tarnwick.Kit as Kit
import QtQuick

// The setup header's dots: one capsule per step, 5 apart and 6 high; the current one 16 wide in the accent,
// the others 6 wide, soft before it and on the track after it. Hidden from accessibility: the header says it.
//
//     StepDots { current: 3; count: 9 }
Row {
    id: dots

    /// The 1-based place of the current step.
    property int current: 1
    /// The number of steps; below 1 no dot is drawn.
    property int count: 0

    objectName: "stepDots"
    spacing: 5
    Accessible.ignored: true

    Repeater {
        model: Math.max(0, dots.count)

        Rectangle {
            required property int index
            readonly property int number: index + 1
            objectName: "stepDot"
            width: number === dots.current ? 16 : 6
            height: 6
            radius: 3
            color: number === dots.current ? Kit.Palette.accent
                 : number < dots.current ? Kit.Palette.accentSoft : Kit.Palette.track
        }
    }
}
