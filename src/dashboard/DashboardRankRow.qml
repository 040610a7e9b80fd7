import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// The user's rank on one metric: the metric's title, "#" and the place, a short detail, over a bar of how near
// the top the user is (never quite full).
//
//     DashboardRankRow { width: parent.width; metric: "prs"; rank: 3; percentile: 0.97; detail: "12 PRs" }
Item {
    id: row

    property string metric
    property int rank: 0
    property real percentile: 0
    property string detail

    objectName: "dashboardRankRow"
    implicitWidth: 240
    implicitHeight: titleText.implicitHeight + 5 + 3
    Accessible.role: Accessible.StaticText
    Accessible.name: DashboardStyle.rankRowName(metric, rank, detail)

    Text {
        id: titleText
        objectName: "dashboardRankRowTitle"
        width: Math.min(implicitWidth, Math.max(0, row.width - 2 - rankText.implicitWidth - 6 - 54 - 6))
        text: DashboardStyle.rankTitle(row.metric)
        textFormat: Text.PlainText
        font: BrandFonts.sans(13, Font.Normal)
        color: LanternPalette.ink
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }

    Text {
        id: rankText
        objectName: "dashboardRankRowRank"
        x: row.width - 54 - 6 - implicitWidth
        anchors.baseline: titleText.baseline
        text: "#" + row.rank
        textFormat: Text.PlainText
        font: BrandFonts.mono(12, Font.Bold)
        color: row.rank === 1 ? Palette.accentText : LanternPalette.ink
        Accessible.ignored: true
    }

    Text {
        objectName: "dashboardRankRowDetail"
        x: row.width - 54
        width: 54
        anchors.baseline: titleText.baseline
        horizontalAlignment: Text.AlignRight
        text: row.detail
        textFormat: Text.PlainText
        font: BrandFonts.mono(10.5, Font.Normal)
        color: LanternPalette.secondaryText
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "dashboardRankRowTrack"
        y: titleText.implicitHeight + 5
        width: row.width
        height: 3
        radius: 1.5
        color: Palette.track

        Rectangle {
            objectName: "dashboardRankRowFill"
            width: DashboardStyle.rankBarWidth(row.width, row.percentile)
            height: 3
            radius: 1.5
            color: Palette.accent
        }
    }
}
