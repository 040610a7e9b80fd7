import Tarnwick.Kit
import Tarnwick.Dashboard
import QtQuick
import QtQuick.Layouts

// The board components and the segmented switch in the gallery: tiles with a figure row, a quiet note and the
// boards' out-of-reach note, the week's bars, the streak bar, best-day, race and rank rows, the podiums (no
// place, first, seventh) and both stars. The switch works on a value of its own.
ColumnLayout {
    id: section

    property string period: "today"

    objectName: "dashboardGallerySection"
    spacing: 16

    LanternSwitch {
        options: [{ value: "today", label: "Today" }, { value: "week", label: "This week" },
                  { value: "month", label: "A much longer label" }]
        selection: section.period
        choose: value => section.period = value
    }

    RowLayout {
        spacing: 12

        DashboardTile {
            Layout.preferredWidth: 420
            Layout.preferredHeight: 112
            title: "Today\u2019s numbers"
            path: "/dashboard"
            content: Row {
                spacing: 14
                DashboardFigure { width: 80; value: "12.5K"; label: "tokens" }
                DashboardFigure { width: 80; value: "$4.20"; label: "cost" }
                DashboardFigure { width: 80; value: "2h 5m"; label: "active" }
            }
        }

        DashboardTile {
            Layout.preferredWidth: 200
            Layout.preferredHeight: 112
            title: "Streak"
            tag: "NEW"
            note: "record 12"
            path: "/achievements"
            content: DashboardBoardsQuiet { boardsState: "unavailable"; signedOut: "Your streak is on the web." }
        }
    }

    RowLayout {
        spacing: 28

        DashboardWeekArt {
            days: [{ date: "2024-05-01", tokens: 1200 }, { date: "2024-05-02", tokens: 0 },
                   { date: "2024-05-03", tokens: 5400 }, { date: "2024-05-04", tokens: 900 },
                   { date: "2024-05-05", tokens: 9100 }, { date: "2024-05-06", tokens: 4500 },
                   { date: "2024-05-07", tokens: 2600 }]
            total: 23700
        }

        ColumnLayout {
            spacing: 9
            Layout.preferredWidth: 260

            DashboardStreakBar { Layout.fillWidth: true; current: 3; longest: 10 }
            DashboardBestRow { Layout.fillWidth: true; label: "Lines"; today: "320"; best: "400"; share: 0.8 }
            DashboardBestRow { Layout.fillWidth: true; label: "PRs"; today: "3"; best: "2"; share: 1; beaten: true }
            DashboardRaceRow { Layout.fillWidth: true; rank: 1; name: "Ada"; value: 1200; fraction: 1; metric: "lines_net" }
            DashboardRaceRow { Layout.fillWidth: true; rank: 2; isYou: true; value: 800; fraction: 0.66; metric: "lines_net" }
            DashboardRankRow { Layout.fillWidth: true; metric: "prs"; rank: 3; percentile: 0.97; detail: "4 PRs" }
            DashboardQuiet { Layout.fillWidth: true; text: "Your best day shows here once you\u2019ve had one." }
        }
    }

    Row {
        spacing: 24
        DashboardPodium {}
        DashboardPodium { rank: 1 }
        DashboardPodium { rank: 7 }
        DashboardStar { width: 18; height: 18; lit: true }
        DashboardStar { width: 18; height: 18 }
    }
}
