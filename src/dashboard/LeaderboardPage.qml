import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// The Leaderboard page of the shell window: where the user stands today, with the headline place on a podium in
// the scene, then side by side the day's race on one metric and the user's ranks for today or the last seven days.
// It owns no data but the period: everything comes from the shared dashboard service through the view model.
Item {
    id: page

    /// The DashboardService.
    property QtObject service: null
    /// The window's model: `go(place)` moves the window to another place.
    property QtObject shell: null

    readonly property alias model: pageModel
    readonly property var texts: pageModel.texts

    objectName: "leaderboardPage"
    implicitWidth: 760
    implicitHeight: 640

    LeaderboardPageModel {
        id: pageModel
        objectName: "leaderboardPageModel"
        service: page.service
    }

    Component.onCompleted: pageModel.appeared()

    function openWeb(path) {
        pageModel.openWeb(path);
    }

    Rectangle {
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
                objectName: "leaderboardScene"
                width: column.width
                topLine: pageModel.sceneTop
                accent: pageModel.sceneAccent
                art: DashboardPodium {
                    rank: pageModel.podiumRank
                }
                actions: LanternActions {
                    LanternButton {
                        objectName: "leaderboardOpenAll"
                        title: page.texts.openAll
                        primary: true
                        action: () => page.openWeb(page.texts.path)
                    }
                    LanternButton {
                        objectName: "leaderboardDashboard"
                        title: page.texts.dashboard
                        action: () => {
                            if (page.shell)
                                page.shell.go(pageModel.dashboardPlace);
                        }
                    }
                }
            }

            Item {
                id: section
                width: column.width
                height: 18 + sectionColumn.height + 20

                Column {
                    id: sectionColumn
                    x: 32
                    y: 18
                    width: Math.max(0, section.width - 64)
                    spacing: 14

                    LanternSectionHeader {
                        objectName: "leaderboardSectionHeader"
                        width: sectionColumn.width
                        title: page.texts.section
                        link: page.texts.checkAgain
                        open: () => pageModel.checkAgain()
                    }

                    Row {
                        id: tiles
                        width: sectionColumn.width
                        spacing: 12

                        readonly property real tileHeight: Math.max(236, raceTile.implicitHeight, ranksTile.implicitHeight)

                        DashboardTile {
                            id: raceTile
                            objectName: "leaderboardRaceTile"
                            width: Math.max(0, tiles.width - 12 - 250)
                            height: tiles.tileHeight
                            anchors.verticalCenter: parent.verticalCenter
                            title: page.texts.raceTitle
                            path: page.texts.path
                            summary: pageModel.raceSummary
                            openWeb: path => page.openWeb(path)
                            accessory: LanternSwitch {
                                objectName: "leaderboardRaceSwitch"
                                Accessible.name: page.texts.raceSwitch
                                options: pageModel.metricOptions
                                selection: pageModel.raceMetric
                                choose: value => pageModel.selectRace(value)
                            }
                            content: pageModel.raceContent === "rows" ? raceRows
                                     : pageModel.raceContent === "loading" ? raceLoader
                                     : pageModel.raceContent === "failed" ? raceFailed
                                     : pageModel.raceContent === "empty" ? raceEmpty : raceBoardsQuiet
                        }

                        DashboardTile {
                            id: ranksTile
                            objectName: "leaderboardRanksTile"
                            width: 250
                            height: tiles.tileHeight
                            anchors.verticalCenter: parent.verticalCenter
                            title: page.texts.ranksTitle
                            path: page.texts.path
                            summary: pageModel.ranksSummary
                            openWeb: path => page.openWeb(path)
                            accessory: LanternSwitch {
                                objectName: "leaderboardPeriodSwitch"
                                Accessible.name: page.texts.ranksSwitch
                                options: pageModel.periodOptions
                                selection: pageModel.period
                                choose: value => pageModel.period = value
                            }
                            content: pageModel.ranksContent === "rows" ? rankRows
                                     : pageModel.ranksContent === "quiet" ? ranksQuiet : ranksBoardsQuiet
                        }
                    }
                }
            }
        }
    }

    // ---- The race

    Component {
        id: raceBoardsQuiet
        DashboardBoardsQuiet {
            objectName: "leaderboardRaceBoardsQuiet"
            boardsState: pageModel.boardsState
            signedOut: page.texts.raceSignedOut
        }
    }

    Component {
        id: raceLoader
        LanternLoader {
            objectName: "leaderboardRaceLoader"
            label: pageModel.raceLoaderLabel
            style: LanternLoader.Inline
            dots: 6
        }
    }

    Component {
        id: raceFailed
        DashboardQuiet {
            objectName: "leaderboardRaceFailed"
            text: page.texts.raceFailed
        }
    }

    Component {
        id: raceEmpty
        DashboardQuiet {
            objectName: "leaderboardRaceEmpty"
            text: pageModel.standing
        }
    }

    Component {
        id: raceRows
        Column {
            id: rowsColumn
            objectName: "leaderboardRaceRows"
            spacing: 2

            Repeater {
                model: pageModel.raceRows
                Column {
                    id: raceItem
                    required property var modelData
                    required property int index
                    width: rowsColumn.width
                    Item {
                        objectName: "leaderboardRaceGap" + raceItem.index
                        width: 1
                        height: raceItem.modelData.gapAbove ? 8 : 0
                    }
                    DashboardRaceRow {
                        width: raceItem.width
                        rank: raceItem.modelData.rank
                        name: raceItem.modelData.name
                        value: raceItem.modelData.value
                        isYou: raceItem.modelData.isYou
                        fraction: raceItem.modelData.fraction
                        metric: pageModel.raceMetric
                    }
                }
            }

            Item {
                objectName: "leaderboardRaceFooter"
                width: rowsColumn.width
                height: 4 + 9 + footerText.implicitHeight
                Rectangle {
                    y: 4 + 2
                    width: parent.width
                    height: 1
                    color: LanternPalette.cardBorder
                }
                Text {
                    id: footerText
                    y: 4 + 9
                    width: parent.width
                    text: pageModel.standing
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: LanternPalette.secondaryText
                }
            }
        }
    }

    // ---- The ranks

    Component {
        id: ranksBoardsQuiet
        DashboardBoardsQuiet {
            objectName: "leaderboardRanksBoardsQuiet"
            boardsState: pageModel.boardsState
            signedOut: page.texts.ranksSignedOut
        }
    }

    Component {
        id: ranksQuiet
        DashboardQuiet {
            objectName: "leaderboardRanksQuiet"
            text: pageModel.ranksQuiet
        }
    }

    Component {
        id: rankRows
        Column {
            id: ranksColumn
            objectName: "leaderboardRankRows"
            spacing: 9
            Repeater {
                model: pageModel.ranks
                DashboardRankRow {
                    required property var modelData
                    width: ranksColumn.width
                    metric: modelData.metric
                    rank: modelData.rank
                    percentile: modelData.percentile
                    detail: modelData.detail
                }
            }
        }
    }
}
