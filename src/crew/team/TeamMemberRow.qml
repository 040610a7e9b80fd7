import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// One crew member's row of the Team page over its TeamMemberRowModel. Collapsed: the face with the activity
// dot, the name with the unseen-changes dot and the title link, the pill and the status, the give button.
// Expanded: the "More" menu in the header and the details below it (attention, the finding to rule, the job
// box, what is planned, the library standing, letting go).
//
// The title link, the give button, the attention note, the finding card and the let-go prompt come in through
// the slots below (ProfileLink, CrewAddButton, TeamAttentionNote, TeamRulingStrip and TeamRemovalConfirmation
// unless replaced); each slot's item is handed the row model as its `row` property when it has one, and calls it:
// the title link row.readCharter(), the give button row.askCompose(), the note row.openAttentionLink(), the
// card's rulings row.ruleCurrent(kept) and row.skipCurrent() (their key shortcuts only while
// row.shortcutsEnabled), its place row.openFindingSource(), the prompt row.keepMember() and row.letGo().
//
//     TeamMemberRow { width: parent.width; row: rowModel }
Rectangle {
    id: rowItem

    required property TeamMemberRowModel row
    /// Slots: the title link under the name, the give button at the header's end, and the details' attention
    /// note, finding card and let-go prompt.
    property Component titleLink: Component {
        ProfileLink {
            role: rowItem.row.title
            help: rowItem.row.titleHelp
            action: () => rowItem.row.readCharter()
        }
    }
    property Component giveButton: Component {
        CrewAddButton {
            help: rowItem.row.giveHelp
            action: () => rowItem.row.askCompose()
        }
    }
    property Component attentionNote: Component {
        TeamAttentionNote {
            row: rowItem.row
        }
    }
    property Component findingCard: Component {
        TeamRulingStrip {
            row: rowItem.row
        }
    }
    property Component letGoPrompt: Component {
        TeamRemovalConfirmation {
            row: rowItem.row
        }
    }

    readonly property bool hovering: hover.hovered
    readonly property color background: rowItem.hovering || rowItem.row.isExpanded ? Palette.rowHover
                                                                                   : LanternPalette.card

    function handOver(item) {
        if (item !== null && "row" in item) {
            item.row = rowItem.row;
        }
    }

    objectName: "teamMemberRow"
    implicitHeight: column.implicitHeight + 16
    radius: 12
    color: rowItem.hovering || rowItem.row.isExpanded ? Palette.rowHover : "transparent"

    HoverHandler {
        id: hover
    }

    ColumnLayout {
        id: column
        x: 10
        y: 8
        width: rowItem.width - 20
        spacing: 10

        Item {
            id: header
            objectName: "teamRowHeader"
            Layout.fillWidth: true
            implicitHeight: headerLine.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: rowItem.row.accessibilitySummary
            Accessible.description: rowItem.row.toggleActionName
            Accessible.focusable: true
            Accessible.onPressAction: rowItem.row.toggle()
            Keys.onSpacePressed: rowItem.row.toggle()
            Keys.onReturnPressed: rowItem.row.toggle()
            Keys.onEnterPressed: rowItem.row.toggle()

            TapHandler {
                onTapped: rowItem.row.toggle()
            }

            // The toggle's ring, a little outside the header so it clears the face and the buttons.
            LanternFocusRing {
                target: header
                inset: -5
                radius: 10
                z: 1
            }

            RowLayout {
                id: headerLine
                width: header.width
                spacing: 10

                Item {
                    implicitWidth: 36
                    implicitHeight: 36
                    Accessible.ignored: true
                    CrewFace {
                        face: rowItem.row.face
                        name: rowItem.row.displayName
                        size: 36
                    }
                    Rectangle {
                        objectName: "teamActivityDot"
                        visible: rowItem.row.showsActivityDot
                        width: 13
                        height: 13
                        x: 36 - 11
                        y: 36 - 11
                        radius: width / 2
                        color: Palette.good
                        border.width: 2
                        border.color: rowItem.background
                    }
                }

                // The name block takes the width left; when the line is short, it keeps a floor and the status
                // group gives way instead. The floor holds a short name (up to 96) whole; a longer one takes
                // what the pills leave and elides.
                ColumnLayout {
                    objectName: "teamNameBlock"
                    Layout.fillWidth: true
                    Layout.minimumWidth: nameLine.implicitWidth <= 96 ? Math.max(48, Math.ceil(nameLine.implicitWidth))
                                                                      : 48
                    Layout.preferredWidth: 48
                    spacing: 1
                    RowLayout {
                        id: nameLine
                        Layout.fillWidth: true
                        spacing: 6
                        // The name takes what the dot and the block leave, up to its own width (whole pixels:
                        // the layout rounds down, which would elide a short name by a fraction): a short name
                        // stays whole, a long one elides there. (Outside fillWidth a layout holds an item at its
                        // preferred width, so a long name would push the line past the row.)
                        Text {
                            objectName: "teamRowName"
                            Layout.fillWidth: true
                            Layout.preferredWidth: Math.ceil(implicitWidth)
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                            Layout.minimumWidth: Math.min(24, Math.ceil(implicitWidth))
                            text: rowItem.row.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: BrandFonts.sans(14, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                        Rectangle {
                            objectName: "teamUnseenDot"
                            visible: rowItem.row.showsUnseenDot
                            implicitWidth: 6
                            implicitHeight: 6
                            radius: 3
                            color: Palette.accent
                            Accessible.name: rowItem.row.unseenHelp
                            HoverHandler {
                                id: unseenHover
                            }
                            LanternToolTip {
                                shown: unseenHover.hovered
                                text: rowItem.row.unseenHelp
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                    Loader {
                        objectName: "teamTitleLinkSlot"
                        // A long role gives way (the link elides) rather than pushing the header's end out.
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: item ? item.implicitWidth : 0
                        sourceComponent: rowItem.titleLink
                        onLoaded: rowItem.handOver(item)
                    }
                }

                // The status group (the pill, then the status): at their natural size while they fit; on a short
                // line each narrows and elides, the name block keeping its floor (whole pixels, as the layout
                // rounds down). Hidden from accessibility, as the header's name carries them.
                TeamPill {
                    objectName: "teamRowPill"
                    Layout.fillWidth: true
                    Layout.minimumWidth: implicitHeight
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    visible: rowItem.row.pillText.length > 0
                    text: rowItem.row.pillText
                    tone: rowItem.row.pillTone
                    HoverHandler {
                        id: pillHover
                    }
                    LanternToolTip {
                        shown: pillHover.hovered
                        text: rowItem.row.pillHelp
                    }
                }
                TeamPill {
                    objectName: "teamRowStatusPill"
                    Layout.fillWidth: true
                    Layout.minimumWidth: implicitHeight
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    visible: rowItem.row.statusKind === "pill"
                    text: rowItem.row.statusText
                    tone: rowItem.row.statusTone
                    HoverHandler {
                        id: statusHover
                    }
                    LanternToolTip {
                        shown: statusHover.hovered
                        text: rowItem.row.statusHelp
                    }
                }
                Text {
                    objectName: "teamRowStatusText"
                    visible: rowItem.row.statusKind === "text"
                    text: rowItem.row.statusText
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font: BrandFonts.sans(12)
                    color: Palette.tertiaryText
                    Accessible.ignored: true
                }

                Item {
                    id: moreButton
                    objectName: "teamMoreButton"
                    visible: rowItem.row.isExpanded && rowItem.row.hasMore
                    implicitWidth: 24
                    implicitHeight: 24
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: rowItem.row.moreName
                    Accessible.focusable: true
                    Accessible.onPressAction: moreArea.popUp()
                    Keys.onSpacePressed: moreArea.popUp()
                    Keys.onReturnPressed: moreArea.popUp()
                    Keys.onEnterPressed: moreArea.popUp()

                    LineGlyph {
                        anchors.centerIn: parent
                        size: 16
                        lineWidth: 1.8
                        pathData: Glyphs.moreDots
                        color: Palette.secondaryText
                    }
                    HoverHandler {
                        id: moreHover
                    }
                    LanternToolTip {
                        shown: moreHover.hovered
                        text: rowItem.row.moreHelp
                    }
                    PopUpMenuArea {
                        id: moreArea
                        objectName: "teamMoreMenuArea"
                        anchors.fill: parent
                        items: rowItem.row.moreItems
                        onChosen: (action) => rowItem.row.choose(action)
                        Accessible.ignored: true
                    }
                    LanternFocusRing {
                        target: moreButton
                        radius: 12
                    }
                }

                Loader {
                    objectName: "teamGiveButtonSlot"
                    active: rowItem.row.showsGive
                    sourceComponent: rowItem.giveButton
                    onLoaded: rowItem.handOver(item)
                }
            }
        }

        ColumnLayout {
            id: details
            objectName: "teamRowDetails"
            visible: rowItem.row.isExpanded
            Layout.fillWidth: true
            spacing: 10

            Loader {
                objectName: "teamAttentionSlot"
                Layout.fillWidth: true
                active: rowItem.row.isExpanded && rowItem.row.detailSections.includes("attention")
                visible: active
                sourceComponent: rowItem.attentionNote
                onLoaded: rowItem.handOver(item)
            }
            Loader {
                objectName: "teamFindingSlot"
                Layout.fillWidth: true
                active: rowItem.row.isExpanded && rowItem.row.detailSections.includes("finding")
                visible: active
                sourceComponent: rowItem.findingCard
                onLoaded: rowItem.handOver(item)
            }
            Loader {
                objectName: "teamJobBox"
                Layout.fillWidth: true
                active: rowItem.row.isExpanded && rowItem.row.detailSections.includes("jobBox")
                        && rowItem.row.jobBox !== null
                visible: active
                sourceComponent: CrewAssignBox {
                    box: rowItem.row.jobBox
                }
            }
            // One text, the task in ink: laid out word by word, so it wraps between words as a text does.
            Flow {
                id: planned
                objectName: "teamPlanned"
                Layout.fillWidth: true
                visible: rowItem.row.detailSections.includes("planned")
                spacing: plannedMetrics.advanceWidth(" ")

                FontMetrics {
                    id: plannedMetrics
                    font: BrandFonts.sans(12)
                }
                Repeater {
                    model: rowItem.row.plannedWords
                    delegate: Row {
                        id: word
                        required property var modelData
                        objectName: "teamPlannedWord"
                        Repeater {
                            model: word.modelData
                            delegate: Text {
                                required property var modelData
                                objectName: modelData.ink ? "teamPlannedTask" : "teamPlannedText"
                                text: modelData.text
                                textFormat: Text.PlainText
                                font: plannedMetrics.font
                                color: modelData.ink ? Palette.ink : Palette.secondaryText
                            }
                        }
                    }
                }
            }
            Rectangle {
                objectName: "teamLibraryBox"
                Layout.fillWidth: true
                visible: rowItem.row.detailSections.includes("library") && rowItem.row.libraryDetails === "box"
                implicitHeight: libraryBoxColumn.implicitHeight + 20
                radius: 12
                color: Palette.accentTint
                ColumnLayout {
                    id: libraryBoxColumn
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        objectName: "teamLibraryBoxMessage"
                        Layout.fillWidth: true
                        text: rowItem.row.libraryMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.accentText
                    }
                    LanternPress {
                        id: libraryLink
                        objectName: "teamLibraryLink"
                        depth: 1
                        focusInset: -2
                        action: () => rowItem.row.openLibraryLink()
                        Accessible.name: rowItem.row.libraryLinkTitle
                        Text {
                            text: rowItem.row.libraryLinkTitle
                            textFormat: Text.PlainText
                            font: {
                                const linkFont = BrandFonts.sans(12.5, Font.DemiBold);
                                linkFont.underline = true;
                                return linkFont;
                            }
                            color: Palette.accentText
                            Accessible.ignored: true
                        }
                    }
                }
            }
            Text {
                objectName: "teamLibraryLine"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: rowItem.row.detailSections.includes("library") && rowItem.row.libraryDetails === "line"
                text: rowItem.row.libraryMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12)
                color: Palette[rowItem.row.libraryLineColor]
            }
            Loader {
                objectName: "teamLetGoSlot"
                Layout.fillWidth: true
                active: rowItem.row.isExpanded && rowItem.row.detailSections.includes("letGo")
                visible: active
                sourceComponent: rowItem.letGoPrompt
                onLoaded: rowItem.handOver(item)
            }
        }
    }
}
