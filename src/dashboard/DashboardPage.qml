import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// The Dashboard page of the shell window: the week's tokens as the scene's art with the day's two lines, the
// web dashboard and leaderboard buttons, and the "Today" section of three tiles (today's numbers, the streak,
// today against the best day), each opening its page of the web app. It owns no data: everything comes from
// the shared dashboard service through the view model, and follows its changes.
Item {
    id: page

    /// The DashboardService.
    property QtObject service: null
    /// The window's model: `go(place)` moves the window to another place.
    property QtObject shell: null

    readonly property alias model: pageModel
    readonly property var texts: pageModel.texts

    objectName: "dashboardPage"
    implicitWidth: 760
    implicitHeight: 700

    DashboardPageModel {
        id: pageModel
        objectName: "dashboardPageModel"
        service: page.service
    }

    // The page came on screen: the service loads the boards unless it did a moment ago.
    Component.onCompleted: pageModel.appeared()

    function openWeb(path) {
        pageModel.openWeb(path);
    }

    // The shell window's detail colour, for hosts that paint none.
    Rectangle {
        objectName: "dashboardPageBackground"
        anchors.fill: parent
        color: Palette.surface
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: flick.width

            LanternScene {
                id: scene
                objectName: "dashboardScene"
                width: column.width
                topLine: pageModel.sceneTop
                accent: pageModel.sceneAccent
                art: DashboardWeekArt {
                    days: pageModel.burnDays
                    total: pageModel.burnTotal
                }
                actions: LanternActions {
                    LanternButton {
                        objectName: "dashboardOpenWeb"
                        title: page.texts.openDashboard
                        primary: true
                        action: () => page.openWeb(page.texts.dashboardPath)
                    }
                    LanternButton {
                        objectName: "dashboardLeaderboard"
                        title: page.texts.leaderboard
                        action: () => {
                            if (page.shell)
                                page.shell.go(pageModel.leaderboardPlace);
                        }
                    }
                }
            }

            Item {
                id: section
                objectName: "dashboardToday"
                width: column.width
                height: 18 + sectionColumn.height + 20

                Column {
                    id: sectionColumn
                    x: 32
                    y: 18
                    width: Math.max(0, section.width - 64)
                    spacing: 14

                    LanternSectionHeader {
                        objectName: "dashboardSectionHeader"
                        width: sectionColumn.width
                        title: page.texts.section
                        link: page.texts.checkAgain
                        open: () => pageModel.checkAgain()
                    }

                    DashboardTile {
                        id: todayTile
                        objectName: "dashboardTodayTile"
                        width: sectionColumn.width
                        height: Math.max(112, implicitHeight)
                        title: pageModel.todayTitle
                        path: page.texts.dashboardPath
                        summary: pageModel.todaySummary
                        openWeb: path => page.openWeb(path)
                        content: pageModel.todayContent === "figures" ? figuresLayout
                                 : pageModel.todayContent === "waiting" ? waitingLayout : todayQuiet
                    }

                    Row {
                        id: secondRow
                        width: sectionColumn.width
                        spacing: 12

                        readonly property real tileWidth: Math.max(0, (width - 12) / 2)
                        readonly property real tileHeight: Math.max(132, streakTile.implicitHeight,
                                                                    bestTile.implicitHeight)

                        DashboardTile {
                            id: streakTile
                            objectName: "dashboardStreakTile"
                            width: secondRow.tileWidth
                            height: secondRow.tileHeight
                            title: pageModel.streakTitle
                            note: pageModel.streakNote
                            path: page.texts.achievementsPath
                            summary: pageModel.streakSpoken
                            openWeb: path => page.openWeb(path)
                            content: pageModel.streakContent === "streak" ? streakLayout
                                     : pageModel.streakContent === "quiet" ? streakQuiet : streakBoardsQuiet
                        }

                        DashboardTile {
                            id: bestTile
                            objectName: "dashboardBestTile"
                            width: secondRow.tileWidth
                            height: secondRow.tileHeight
                            title: pageModel.bestTitle
                            path: page.texts.achievementsPath
                            summary: pageModel.bestSpoken
                            openWeb: path => page.openWeb(path)
                            content: pageModel.bestContent === "rows" ? bestLayout
                                     : pageModel.bestContent === "quiet" ? bestQuiet : bestBoardsQuiet
                        }
                    }
                }
            }
        }
    }

    // ---- Today's numbers

    Component {
        id: todayQuiet
        DashboardQuiet {
            objectName: "dashboardTodayQuiet"
            text: page.texts.todayQuiet
        }
    }

    Component {
        id: figuresLayout
        Column {
            id: figures
            objectName: "dashboardFigures"
            spacing: 10

            Row {
                width: figures.width
                readonly property real figureWidth: Math.max(0, (width - 3 * 15) / 4)

                Repeater {
                    model: pageModel.figures

                    Row {
                        id: cell
                        required property var modelData
                        required property int index
                        spacing: 0

                        Item {
                            visible: cell.index > 0
                            width: visible ? 15 : 0
                            height: 44
                            Rectangle {
                                width: 1
                                height: 44
                                color: LanternPalette.cardBorder
                            }
                        }

                        DashboardFigure {
                            width: cell.parent.figureWidth
                            value: cell.modelData.value
                            label: cell.modelData.label
                        }
                    }
                }
            }

            Rectangle {
                width: figures.width
                height: 1
                color: LanternPalette.cardBorder
            }

            Item {
                objectName: "dashboardCounts"
                width: figures.width
                height: countRow.implicitHeight

                Row {
                    id: countRow
                    spacing: 14

                    Repeater {
                        model: [{ count: pageModel.sessions, word: pageModel.sessionsWord },
                                { count: pageModel.commits, word: pageModel.commitsWord }]

                        Row {
                            required property var modelData
                            spacing: 0
                            Accessible.ignored: true

                            Text {
                                text: String(parent.modelData.count)
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(13, Font.Bold)
                                color: LanternPalette.ink
                            }
                            Text {
                                text: " " + parent.modelData.word
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(13, Font.Normal)
                                color: LanternPalette.secondaryText
                            }
                        }
                    }
                }

                Text {
                    objectName: "dashboardCostEfficiency"
                    anchors.right: parent.right
                    visible: text.length > 0
                    text: pageModel.costEfficiency
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.Normal)
                    color: LanternPalette.secondaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    Component {
        id: waitingLayout
        Column {
            id: waiting
            objectName: "dashboardWaiting"
            spacing: 10

            Row {
                width: waiting.width
                readonly property real figureWidth: Math.max(0, (width - 3 * 15) / 4)

                Repeater {
                    model: pageModel.waitingLabels

                    Row {
                        id: placeholder
                        required property var modelData
                        required property int index

                        Item {
                            visible: placeholder.index > 0
                            width: visible ? 15 : 0
                            height: 44
                            Rectangle {
                                width: 1
                                height: 44
                                color: LanternPalette.cardBorder
                            }
                        }

                        Column {
                            width: placeholder.parent.figureWidth
                            spacing: 3

                            Item {
                                width: parent.width
                                height: 30
                                clip: true
                                LanternSkeleton {
                                    y: 4
                                    width: 58
                                    height: 22
                                }
                            }

                            Text {
                                width: parent.width
                                text: String(placeholder.modelData)
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: LanternPalette.secondaryText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: waiting.width
                height: 1
                color: LanternPalette.cardBorder
            }

            Item {
                width: waiting.width
                height: 17
                LanternLoader {
                    objectName: "dashboardWaitingLoader"
                    anchors.verticalCenter: parent.verticalCenter
                    label: page.texts.waiting
                    style: LanternLoader.Inline
                    dots: 6
                }
            }
        }
    }

    // ---- Streak

    Component {
        id: streakBoardsQuiet
        DashboardBoardsQuiet {
            boardsState: pageModel.boardsState
            signedOut: page.texts.streakSignedOut
        }
    }

    Component {
        id: streakQuiet
        DashboardQuiet {
            text: page.texts.streakUnread
        }
    }

    Component {
        id: streakLayout
        Column {
            id: streak
            objectName: "dashboardStreak"
            spacing: 10

            Row {
                Accessible.ignored: true
                Text {
                    id: streakCount
                    objectName: "dashboardStreakCount"
                    text: String(pageModel.currentStreak)
                    textFormat: Text.PlainText
                    font: LanternTextFit.tracked(BrandFonts.sans(30, Font.ExtraBold), -0.6)
                    color: LanternPalette.ink
                }
                Text {
                    objectName: "dashboardStreakWord"
                    anchors.baseline: streakCount.baseline
                    text: " " + pageModel.streakDayWord
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(15, Font.Bold)
                    color: LanternPalette.ink
                }
            }

            DashboardStreakBar {
                width: streak.width
                current: pageModel.currentStreak
                longest: pageModel.longestStreak
            }

            Text {
                objectName: "dashboardStreakSummary"
                width: streak.width
                text: pageModel.streakSummary
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.Normal)
                color: LanternPalette.secondaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(font.pixelSize * 0.85)
                minimumPointSize: font.pointSize > 0 ? font.pointSize * 0.85 : 1
                Accessible.ignored: true
            }
        }
    }

    // ---- Against your best day

    Component {
        id: bestBoardsQuiet
        DashboardBoardsQuiet {
            boardsState: pageModel.boardsState
            signedOut: page.texts.bestSignedOut
        }
    }

    Component {
        id: bestQuiet
        DashboardQuiet {
            text: page.texts.bestNone
        }
    }

    Component {
        id: bestLayout
        Column {
            id: rows
            objectName: "dashboardBestRows"
            spacing: 9

            Repeater {
                model: pageModel.bestRows

                DashboardBestRow {
                    required property var modelData
                    width: rows.width
                    label: modelData.label
                    today: modelData.today
                    best: modelData.best
                    share: modelData.share
                    beaten: modelData.beaten
                }
            }
        }
    }
}
