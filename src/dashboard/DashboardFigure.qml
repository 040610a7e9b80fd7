import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// One big figure over its label: the figure characters of the value large in ink, the others (units, a dollar
// sign) smaller in grey. The value stays on one line: it shrinks to 55 % of its size to fit, then is cut.
//
//     DashboardFigure { value: "12.5K"; label: "tokens" }
Item {
    id: figure

    /// The value, already formatted by the page.
    property string value
    /// What it counts.
    property string label

    readonly property font figureFont: LanternTextFit.tracked(BrandFonts.sans(26, Font.ExtraBold), -0.5)
    readonly property font otherFont: LanternTextFit.tracked(BrandFonts.sans(16, Font.Bold), -0.5)
    readonly property real valueScale: DashboardStyle.figureScale(runs.implicitWidth, width)

    objectName: "dashboardFigure"
    implicitWidth: 40
    implicitHeight: valueBox.height + 3 + labelText.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: DashboardStyle.figureName(value, label)

    FontMetrics {
        id: figureMetrics
        font: figure.figureFont
    }

    FontMetrics {
        id: otherMetrics
        font: figure.otherFont
    }

    Item {
        id: valueBox
        objectName: "dashboardFigureValue"
        width: figure.width
        height: figureMetrics.height
        clip: true

        Row {
            id: runs
            objectName: "dashboardFigureRuns"
            transformOrigin: Item.TopLeft
            scale: figure.valueScale

            Repeater {
                model: DashboardStyle.figureRuns(figure.value)

                Text {
                    required property var modelData
                    readonly property bool figureRun: modelData.figure
                    text: modelData.text
                    textFormat: Text.PlainText
                    font: figureRun ? figure.figureFont : figure.otherFont
                    color: figureRun ? LanternPalette.ink : LanternPalette.secondaryText
                    // The smaller runs sit on the figures' baseline.
                    topPadding: figureRun ? 0 : figureMetrics.ascent - otherMetrics.ascent
                    Accessible.ignored: true
                }
            }
        }
    }

    Text {
        id: labelText
        objectName: "dashboardFigureLabel"
        y: valueBox.height + 3
        width: figure.width
        text: figure.label
        textFormat: Text.PlainText
        font: BrandFonts.sans(12.5, Font.Normal)
        color: LanternPalette.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
