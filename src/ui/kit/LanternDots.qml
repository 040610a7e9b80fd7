import Tarnwick.Kit
import QtQuick

// Three dots that brighten and swell in a wave running from the first to the last, once every 1.2 s.
// With reduced motion they stand still at three fixed levels and no clock runs. The row is `size` high
// and 4.6 × `size` wide.
//
//     LanternDots { size: 6 }                              // the accent colour
//     LanternDots { size: 5; tint: LanternPalette.ink }
Item {
    id: dots

    /// Diameter of one dot; also the row's height.
    property real size: 6
    /// The dots' colour; undefined (the default) means Palette.accent.
    property var tint: undefined
    /// Read from the appearance, never set.
    readonly property bool reduceMotion: Appearance.reduceMotion
    /// The colour the dots are drawn in.
    readonly property color dotColor: tint !== undefined && tint !== null ? tint : Palette.accent
    /// The clock the wave follows; it runs only while the dots are shown and motion is allowed.
    readonly property alias timeline: clock

    implicitWidth: LanternMetrics.dotsWidthFor(size)
    implicitHeight: size
    Accessible.ignored: true

    LanternTimeline {
        id: clock
        running: !dots.reduceMotion && dots.visible && dots.Window.window !== null
                 && dots.Window.window.visible && dots.Window.window.visibility !== Window.Minimized
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: LanternMetrics.dotSpacingFor(dots.size)

        Repeater {
            model: 3

            Rectangle {
                required property int index
                readonly property real level: LanternMotion.levelAt(clock.time, index, dots.reduceMotion)

                objectName: "lanternDot" + index
                width: dots.size
                height: dots.size
                radius: width / 2
                color: dots.dotColor
                opacity: LanternMotion.opacityForLevel(level)
                scale: LanternMotion.scaleForLevel(level)
            }
        }
    }
}
