import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// One of today's figures against the best day: the label, today's value and "of" the best (or "new best"),
// over a bar filled by today's share with a tick for the best day at its end.
//
//     DashboardBestRow { width: parent.width; label: "PRs"; today: "1"; best: "3"; share: 0.33 }
Item {
    id: row

    property string label
    property string today
    property string best
    property real share: 0
    property bool beaten: false

    objectName: "dashboardBestRow"
    implicitWidth: 200
    implicitHeight: Math.max(labelText.implicitHeight, todayText.implicitHeight) + 5 + 11
    Accessible.role: Accessible.StaticText
    Accessible.name: DashboardStyle.bestRowName(label, today, best, beaten)

    Text {
        id: labelText
        objectName: "dashboardBestRowLabel"
        width: Math.min(implicitWidth, Math.max(0, row.width - 4 - todayText.implicitWidth - 6 - ofText.implicitWidth))
        text: row.label
        textFormat: Text.PlainText
        font: BrandFonts.sans(13, Font.Normal)
        color: LanternPalette.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }

    Text {
        id: todayText
        objectName: "dashboardBestRowToday"
        x: row.width - ofText.implicitWidth - 6 - implicitWidth
        anchors.baseline: labelText.baseline
        text: row.today
        textFormat: Text.PlainText
        font: BrandFonts.mono(12, Font.Bold)
        color: LanternPalette.ink
        Accessible.ignored: true
    }

    Text {
        id: ofText
        objectName: "dashboardBestRowBest"
        x: row.width - implicitWidth
        anchors.baseline: labelText.baseline
        text: row.beaten ? "new best" : "of " + row.best
        textFormat: Text.PlainText
        font: BrandFonts.mono(10.5, row.beaten ? Font.Bold : Font.Normal)
        color: row.beaten ? Palette.accentText : LanternPalette.secondaryText
        Accessible.ignored: true
    }

    Item {
        id: barBox
        y: Math.max(labelText.implicitHeight, todayText.implicitHeight) + 5
        width: row.width
        height: 11

        Rectangle {
            objectName: "dashboardBestRowTrack"
            y: 3
            width: parent.width
            height: 5
            radius: 2.5
            color: Palette.track
        }

        Rectangle {
            objectName: "dashboardBestRowFill"
            y: 3
            width: DashboardStyle.bestBarWidth(parent.width, row.share)
            height: 5
            radius: 2.5
            color: Palette.accent
        }

        // The best day.
        Rectangle {
            objectName: "dashboardBestRowTick"
            x: parent.width - 1.5
            width: 1.5
            height: 11
            color: LanternPalette.buttonFill
        }
    }
}
