
import Tarnwick.Kit
import Tarnwick.CrewSection
import Tarnwick.Crew
import Tarnwick.Disk
import QtQuick

// Today's plan under the overview's "Today" header: the loading card before the first scan, up to three cards
// (a clear filler for each missing one, so a card keeps a third of the row), or the one card that suggests
// the next step.
//
//     CrewPlanRow { width: parent.width; model: crewViewModel }
Item {
    id: row

    required property CrewViewModel model
    /// The empty-plan card's texts.
    readonly property var emptyTexts: row.model.emptyCard

    objectName: "crewPlanRow"
    implicitHeight: row.model.planKind === "loading" ? reading.height
                    : row.model.planKind === "cards" ? cards.implicitHeight : empty.implicitHeight

    Rectangle {
        id: reading
        objectName: "crewPlanReading"
        visible: row.model.planKind === "loading"
        width: row.width
        height: Math.max(148, loader.implicitHeight + 32)
        radius: 14
        color: LanternPalette.quietCard
        border.width: 1
        border.color: LanternPalette.cardBorder

        LanternLoader {
            id: loader
            x: 16
            y: 16
            label: row.model.readingRuns
            style: LanternLoader.Inline
            dots: 6
        }
    }

    Row {
        id: cards
        objectName: "crewPlanCards"
        visible: row.model.planKind === "cards"
        width: row.width
        spacing: 12

        Repeater {
            // By count, so that a changed word keeps the cards (and their focus) in place.
            model: row.model.planCards.length

            Item {
                id: slot
                required property int index
                readonly property var modelData: row.model.planCards[index]

                width: (cards.width - 2 * cards.spacing) / 3
                height: card.visible ? card.implicitHeight : 1

                LanternCard {
                    id: card
                    objectName: "crewPlanCard"
                    visible: slot.modelData !== undefined && !slot.modelData.filler
                    width: slot.width
                    title: visible ? slot.modelData.title : ""
                    caption: visible ? slot.modelData.caption : ""
                    quiet: visible && slot.modelData.quiet
                    open: () => row.model.openRun(slot.index)
                    art: CrewFace {
                        face: slot.modelData ? slot.modelData.face || "" : ""
                        name: slot.modelData ? slot.modelData.name || "" : ""
                        size: 44
                    }
                    accessory: LanternTag {
                        text: slot.modelData ? slot.modelData.word || "" : ""
                        good: slot.modelData ? slot.modelData.good === true : false
                    }
                }
            }
        }
    }

    LanternCard {
        id: empty
        objectName: "crewPlanEmpty"
        visible: row.model.planKind === "empty"
        width: row.width
        title: row.emptyTexts.title || ""
        caption: row.emptyTexts.caption || ""
        open: () => row.model.openEmptyCard()
        art: row.emptyTexts.newcomer ? newcomerArt : clockArt
        accessory: (row.emptyTexts.tag || "").length > 0 ? newJobTag : null

        Component {
            id: newcomerArt
            CrewFace {
                face: row.emptyTexts.face || ""
                name: row.emptyTexts.name || ""
                size: 44
            }
        }
        Component {
            id: clockArt
            DiskArt {
                kind: "clock"
                artWidth: 54
                glow: false
            }
        }
        Component {
            id: newJobTag
            LanternTag {
                text: row.emptyTexts.tag || ""
                good: false
            }
        }
    }
}
