import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick
import QtQuick.Shapes

// A five-pointed star, filled with the accent when lit and hollow otherwise, outlined in ink.
//
//     DashboardStar { width: 18; height: 18; lit: true }
Shape {
    id: star

    property bool lit: false

    objectName: "dashboardStar"
    implicitWidth: 18
    implicitHeight: 18
    Accessible.ignored: true

    ShapePath {
        fillColor: star.lit ? Palette.accent : "transparent"
        strokeColor: LanternPalette.buttonFill
        strokeWidth: 1.5
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.RoundJoin

        PathSvg {
            path: DashboardStyle.starPath(star.width, star.height)
        }
    }
}
