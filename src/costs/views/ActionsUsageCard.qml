pragma ComponentBehavior: Bound

import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One GitHub organization's Actions spend this month: a header (month, billed amount, budget pill, meter,
// captions, status line) that is one button opening and closing the list of its repositories. Every text and
// rule comes from `row`, one of ActionsUsageSectionModel's cards; the section decides which card is open.
//
//     ActionsUsageCard { row: model.cards[0]; isRefreshing: model.isRefreshing; toggle: () => model.toggle(org) }
Item {
    id: card

    /// The card's figures and texts (ActionsUsageSectionModel.cards).
    property var row: ({})
    property bool isRefreshing: false
    /// Opens or closes the repository list.
    property var toggle: null

    readonly property bool expanded: row.expanded === true
    readonly property bool hovering: hover.hovered
    readonly property bool reduceMotion: Appearance.reduceMotion
    readonly property int fadeDuration: reduceMotion ? 0 : 180
    readonly property alias header: headerButton

    objectName: "actionsUsageCard"
    implicitWidth: 316
    implicitHeight: background.implicitHeight

    HoverHandler {
        id: hover
    }

    CardBackground {
        id: background
        x: 14
        width: card.width - 28
        height: implicitHeight
        radius: 14

        Column {
            width: background.width

            // The header: one button over all five rows.
            Item {
                id: headerButton
                objectName: "actionsCardHeader"
                width: parent.width
                implicitHeight: headerRows.implicitHeight + 28
                height: implicitHeight
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: card.row.summary ?? ""
                Accessible.description: card.row.hint ?? ""
                Accessible.onPressAction: headerButton.press()

                function press() {
                    if (card.toggle !== null) {
                        card.toggle();
                    }
                }

                Keys.onSpacePressed: press()
                Keys.onReturnPressed: press()
                Keys.onEnterPressed: press()

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: headerButton.press()
                }

                ColumnLayout {
                    id: headerRows
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 18
                        spacing: 6

                        Text {
                            objectName: "actionsCardMonth"
                            Layout.fillWidth: true
                            // Whole pixels: the layout gives whole widths, and a fraction short would cut it.
                            Layout.preferredWidth: Math.ceil(implicitWidth)
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                            text: card.row.monthTitle ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: BrandFonts.sans(14)
                            color: Palette.secondaryText
                        }
                        LineGlyph {
                            objectName: "actionsCardChevron"
                            pathData: "M7.5 10l4.5 4.5 4.5-4.5"
                            size: 12
                            lineWidth: 2.2
                            color: Palette.tertiaryText
                            rotation: card.expanded ? 180 : 0
                            opacity: card.expanded || card.hovering ? 1 : 0.5
                            Behavior on rotation {
                                NumberAnimation {
                                    duration: card.fadeDuration
                                    easing.type: Easing.OutCubic
                                }
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 4
                        }
                        LanternDots {
                            objectName: "actionsCardDots"
                            visible: card.isRefreshing
                            size: 5
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        spacing: 8

                        Text {
                            objectName: "actionsCardBilled"
                            Layout.alignment: Qt.AlignBaseline
                            text: card.row.billed ?? ""
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            font: BrandFonts.sans(25, Font.DemiBold)
                            color: Palette.ink
                        }
                        Text {
                            Layout.alignment: Qt.AlignBaseline
                            text: "billed"
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            font: BrandFonts.sans(13.5)
                            color: Palette.secondaryText
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Rectangle {
                            objectName: "actionsCardPill"
                            visible: card.row.hasPill === true
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: pillText.implicitWidth + 16
                            implicitHeight: 22
                            radius: 11
                            color: card.row.pillAccent === true ? Palette.accentTint : Palette.surface

                            Text {
                                id: pillText
                                objectName: "actionsCardPillText"
                                anchors.centerIn: parent
                                text: card.row.pillText ?? ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, Font.DemiBold)
                                color: card.row.pillAccent === true ? Palette.accentText : Palette.secondaryText
                            }
                        }
                    }

                    ActionsMeterBar {
                        visible: card.row.hasMeter === true
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        spent: card.row.meterSpent ?? 0
                        pace: card.row.meterPace ?? 0
                        hasMark: card.row.hasMark === true
                        mark: card.row.meterMark ?? 0
                        barHeight: 8
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        spacing: 8

                        ActionsCaption {
                            objectName: "actionsCardLeftCaption"
                            lead: card.row.leftLead ?? ""
                            strong: card.row.leftStrong ?? ""
                            trail: card.row.leftTrail ?? ""
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 8
                        }
                        ActionsCaption {
                            objectName: "actionsCardRightCaption"
                            lead: card.row.rightLead ?? ""
                            strong: card.row.rightStrong ?? ""
                            trail: card.row.rightTrail ?? ""
                        }
                    }

                    Text {
                        objectName: "actionsCardStatus"
                        visible: card.row.hasStatus === true
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        text: card.row.statusText ?? ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: BrandFonts.sans(12.5)
                        color: card.row.statusWarning === true ? Palette.accentText : Palette.secondaryText
                    }
                }

                LanternFocusRing {
                    target: headerButton
                    radius: 14
                }
            }

            // The repositories: a divider, then a list that scrolls past 150 pt.
            Item {
                id: listArea
                objectName: "actionsCardList"
                width: parent.width
                height: card.expanded ? ActionsCardGeometry.listHeight(repoColumn.implicitHeight) + 1 : 0
                opacity: card.expanded ? 1 : 0
                visible: height > 0
                clip: true
                Behavior on height {
                    NumberAnimation {
                        duration: card.fadeDuration
                        easing.type: Easing.OutCubic
                    }
                }
                Behavior on opacity {
                    NumberAnimation {
                        duration: card.fadeDuration
                        easing.type: Easing.OutCubic
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Palette.divider
                }

                Flickable {
                    id: flick
                    objectName: "actionsCardFlick"
                    y: 1
                    width: parent.width
                    height: ActionsCardGeometry.listHeight(repoColumn.implicitHeight)
                    contentWidth: width
                    contentHeight: repoColumn.implicitHeight
                    clip: true
                    interactive: contentHeight > height
                    boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                    ScrollBar.vertical: LanternScrollBar {
                        name: card.row.listName ?? ""
                        policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }

                    Column {
                        id: repoColumn
                        width: flick.width

                        Text {
                            objectName: "actionsCardNoRuns"
                            visible: (card.row.repoCount ?? 0) === 0
                            width: parent.width
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 10
                            bottomPadding: 10
                            text: "No runs yet this month."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(13)
                            color: Palette.secondaryText
                        }

                        // Counted, not listed: the rows are made once per organization's list.
                        Repeater {
                            model: card.row.repoCount ?? 0

                            ActionsRepoRow {
                                required property int index
                                width: repoColumn.width
                                // The row may be replaced by one with fewer repositories (or none yet)
                                // before the count that made this row follows.
                                repo: (card.row.repos ?? [])[index] ?? ({})
                            }
                        }
                    }
                }
            }
        }
    }
}
