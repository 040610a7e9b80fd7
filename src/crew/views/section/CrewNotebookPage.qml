import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import QtQuick

// A member's notebook: a card per note (title, type tag, date, summary, body), the index card of loose lines
// and, with a ledger, the note about accepted risks. Links inside open nothing.
//
//     CrewNotebookPage { page: fileModel.notebook }
Flickable {
    id: notebookPage

    /// The file view model's `notebook` map.
    property var page: ({})
    readonly property var cards: page && page.cards ? page.cards : []

    objectName: "crewNotebookPage"
    contentHeight: column.height + 14 + 28
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        x: 32
        y: 14
        width: notebookPage.width - 64
        spacing: 14

        Text {
            objectName: "crewNotebookEmpty"
            visible: text.length > 0
            width: column.width
            text: notebookPage.page.empty || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(13.5, Font.Normal)
            color: Kit.Palette.secondaryText
        }

        Repeater {
            model: notebookPage.cards.length

            Item {
                id: card
                required property int index
                readonly property var modelData: notebookPage.cards[index]

                objectName: "crewNotebookCard"
                width: column.width
                height: cardColumn.height

                CardBackground {
                    anchors.fill: parent
                    radius: 12
                }
                Column {
                    id: cardColumn
                    width: parent.width

                    Rectangle {
                        width: parent.width
                        height: headerColumn.height + 28
                        color: LanternPalette.quietCard
                        radius: 12
                        Column {
                            id: headerColumn
                            x: 18
                            y: 14
                            width: parent.width - 36
                            spacing: 6
                            Item {
                                width: parent.width
                                height: Math.max(titleText.implicitHeight, dateText.implicitHeight)
                                Row {
                                    spacing: 8
                                    Text {
                                        id: titleText
                                        text: card.modelData.title
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(15.5, Font.Bold)
                                        color: Kit.Palette.ink
                                    }
                                    Rectangle {
                                        visible: card.modelData.tag.length > 0
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: tagText.implicitWidth + 14
                                        height: tagText.implicitHeight + 2
                                        radius: 5
                                        color: LanternPalette.card
                                        border.width: 1
                                        border.color: LanternPalette.cardBorder
                                        Text {
                                            id: tagText
                                            anchors.centerIn: parent
                                            text: card.modelData.tag
                                            textFormat: Text.PlainText
                                            font: BrandFonts.sans(11, Font.DemiBold)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }
                                }
                                Text {
                                    id: dateText
                                    anchors.right: parent.right
                                    text: card.modelData.date
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(12, Font.Normal)
                                    color: Kit.Palette.tertiaryText
                                }
                            }
                            TextEdit {
                                visible: card.modelData.summary.length > 0
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.RichText
                                text: CrewKit.inlineMarkdown(card.modelData.summary)
                                font: BrandFonts.sans(13, Font.Normal)
                                color: Kit.Palette.secondaryText
                                onLinkActivated: link => {}
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: LanternPalette.cardBorder }
                    Item {
                        width: parent.width
                        height: (card.modelData.body.length > 0 ? digest.height : outside.implicitHeight) + 28
                        CrewDigestText {
                            id: digest
                            visible: card.modelData.body.length > 0
                            x: 18
                            y: 14
                            width: parent.width - 36
                            text: card.modelData.body
                            opensLinks: false
                        }
                        Text {
                            id: outside
                            visible: card.modelData.body.length === 0
                            x: 18
                            y: 14
                            width: parent.width - 36
                            text: card.modelData.outside
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(13, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                    }
                }
            }
        }

        Item {
            objectName: "crewNotebookAcceptedRisks"
            visible: notebookPage.page.acceptedRisks === true
            width: column.width
            height: visible ? risks.implicitHeight + 28 : 0
            Canvas {
                anchors.fill: parent
                onPaint: {
                    const context = getContext("2d");
                    context.reset();
                    context.strokeStyle = LanternPalette.rule;
                    context.lineWidth = 1;
                    context.setLineDash([4, 3]);
                    context.beginPath();
                    context.roundedRect(0.5, 0.5, width - 1, height - 1, 12, 12);
                    context.stroke();
                }
            }
            TextEdit {
                id: risks
                x: 16
                y: 14
                width: parent.width - 32
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: BrandFonts.sans(13, Font.Normal)
                color: Kit.Palette.secondaryText
                text: (notebookPage.page.risksLead || "") + (notebookPage.page.risksRest || "")
            }
        }
    }
}
