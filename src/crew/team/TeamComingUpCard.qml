import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The crew's next planned jobs under the member list; the whole card opens the crew's calendar.
LanternPress {
    id: card

    required property TeamViewModel page

    objectName: "teamComingUp"
    depth: 0.985
    focusRadius: 14
    implicitHeight: background.implicitHeight
    Accessible.name: card.page.texts.comingUpTitle
    Accessible.description: card.page.comingUpHint
    action: () => card.page.crewCalendar()

    CardBackground {
        id: background
        radius: 14
        implicitHeight: column.implicitHeight + 20

        ColumnLayout {
            id: column
            x: 14
            y: 10
            width: background.width - 28
            spacing: 7

            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: card.page.texts.comingUpTitle
                    font: BrandFonts.sans(12, Font.DemiBold)
                    color: Palette.secondaryText
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    text: card.page.texts.comingUpLink
                    font: BrandFonts.sans(12.5, Font.DemiBold)
                    color: Palette.accentText
                }
            }
            Text {
                objectName: "comingUpEmpty"
                visible: card.page.comingUpCount === 0
                text: card.page.comingUpEmpty
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
            }
            Repeater {
                model: card.page.comingUpCount
                delegate: RowLayout {
                    id: entry
                    required property int index
                    readonly property var modelData: card.page.comingUp[index]
                    objectName: "comingUpRow"
                    spacing: 8
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: entry.modelData.accessibleName

                    HoverHandler {
                        id: entryHover
                    }
                    LanternToolTip {
                        shown: entryHover.hovered
                        text: entry.modelData.help
                    }
                    CrewFace {
                        face: entry.modelData.face
                        name: entry.modelData.name
                        size: 20
                        Accessible.ignored: true
                    }
                    Text {
                        text: entry.modelData.task
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: BrandFonts.sans(12.5, Font.Medium)
                        color: Palette.ink
                        Layout.fillWidth: true
                        Accessible.ignored: true
                    }
                    Item {
                        Layout.minimumWidth: 6
                    }
                    TeamPill {
                        visible: entry.modelData.trailing === "due"
                        text: card.page.texts.comingUpDue
                        tone: 0
                        Accessible.ignored: true
                    }
                    LanternDots {
                        visible: entry.modelData.trailing === "running"
                        size: 5
                        Accessible.name: card.page.texts.comingUpRunning
                        Accessible.ignored: true
                    }
                    Text {
                        visible: entry.modelData.trailing === "time"
                        text: entry.modelData.time
                        maximumLineCount: 1
                        font: BrandFonts.sans(12)
                        color: Palette.secondaryText
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
