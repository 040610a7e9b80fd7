
import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.CrewSection
import QtQuick

// The crew section's "Today" page: the scene with the day's two lines, up to three portraits, the next-step
// buttons and the last digest's problem, then the "Today" section with today's plan and the whole week's link.
//
//     CrewOverview { anchors.fill: parent; model: crewViewModel }
Flickable {
    id: overview

    required property CrewViewModel model

    objectName: "crewOverview"
    // A panel named by the page, which a screen reader says as the focus comes in (back from a hire, a report).
    Accessible.role: Accessible.Pane
    Accessible.name: overview.model.todayTitle
    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: overview.width
        spacing: 0

        LanternScene {
            objectName: "crewScene"
            width: column.width
            topLine: overview.model.statusTop
            accent: overview.model.statusAccent
            art: overview.model.loading ? null : portraits
            actions: overview.model.loading ? null : buttons
            extra: overview.model.digestProblem.length > 0 ? problem : null
        }

        Column {
            objectName: "crewToday"
            x: 32
            width: column.width - 64
            topPadding: 22
            bottomPadding: 28
            spacing: 16

            LanternSectionHeader {
                width: parent.width
                title: overview.model.todayTitle
                link: overview.model.wholeWeekTitle
                open: () => overview.model.wholeWeek()
            }

            CrewPlanRow {
                width: parent.width
                model: overview.model
            }
        }
    }

    Component {
        id: portraits

        Row {
            objectName: "crewPortraits"
            height: 140
            spacing: 10

            Repeater {
                model: overview.model.portraits.length

                CrewArch {
                    required property int index
                    readonly property var modelData: overview.model.portraits[index]

                    // Bottoms aligned: the tallest portrait is 140 high.
                    y: 140 - archHeight
                    face: modelData ? modelData.face : ""
                    name: modelData ? modelData.name : ""
                    archHeight: modelData ? modelData.height : 120
                }
            }
        }
    }

    Component {
        id: buttons

        LanternActions {
            Repeater {
                model: overview.model.actions.length

                LanternButton {
                    required property int index
                    readonly property var modelData: overview.model.actions[index]

                    objectName: "crewSceneButton"
                    title: modelData ? modelData.title : ""
                    primary: modelData ? modelData.primary : false
                    busy: modelData ? modelData.busy : false
                    enabled: !busy
                    Accessible.name: title
                    onClicked: overview.model.act(index)
                }
            }
        }
    }

    Component {
        id: problem

        LanternText {
            objectName: "crewDigestProblem"
            width: Math.min(250, implicitWidth)
            text: overview.model.digestProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: BrandFonts.sans(12.5, Font.Normal)
            color: Kit.Palette.danger
        }
    }
}
