import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// One row of a daily race board: the place, the name over a bar as long as the row's fraction of the board's
// largest value, and the value. The user's own row reads "You" in accent.
//
//     DashboardRaceRow { width: parent.width; rank: 2; name: "Ada"; value: 120; fraction: 0.5; metric: "prs" }
Item {
    id: row

    property int rank: 0
    property string name
    property real value: 0
    property bool isYou: false
    property real fraction: 0
    property string metric

    objectName: "dashboardRaceRow"
    implicitWidth: 240
    implicitHeight: 28
    Accessible.role: Accessible.StaticText
    Accessible.name: DashboardStyle.raceRowName(rank, name, isYou, value, metric)

    Text {
        objectName: "dashboardRaceRowPlace"
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        horizontalAlignment: Text.AlignRight
        text: String(row.rank)
        textFormat: Text.PlainText
        font: BrandFonts.mono(11, row.isYou ? Font.Bold : Font.Normal)
        color: row.isYou ? Palette.accentText : LanternPalette.secondaryText
        Accessible.ignored: true
    }

    Item {
        id: nameBox
        x: 16 + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.width - x - 6 - valueText.width)
        height: Math.max(22, nameText.implicitHeight)

        Rectangle {
            objectName: "dashboardRaceRowBar"
            width: DashboardStyle.raceBarWidth(nameBox.width, row.fraction)
            height: parent.height
            radius: 5
            color: row.isYou ? Palette.accent : Palette.track
            opacity: row.isYou ? 0.24 : 0.75
        }

        Text {
            id: nameText
            objectName: "dashboardRaceRowName"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, nameBox.width - 8)
            text: row.isYou ? "You" : row.name
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, row.isYou ? Font.Bold : Font.Medium)
            color: LanternPalette.ink
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }

    Text {
        id: valueText
        objectName: "dashboardRaceRowValue"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(46, implicitWidth)
        horizontalAlignment: Text.AlignRight
        text: DashboardStyle.raceValue(row.value, row.metric)
        textFormat: Text.PlainText
        font: BrandFonts.mono(11.5, row.isYou ? Font.Bold : Font.Normal)
        color: row.isYou ? Palette.accentText : LanternPalette.ink
        Accessible.ignored: true
    }
}
