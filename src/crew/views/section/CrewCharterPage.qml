import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import QtQuick

// A member's profile: the agent definition as a lead, labels, numbered steps, item lists and paragraphs, beside
// a column of its model, tools, guard, memory and summary. Links inside open nothing.
//
//     CrewCharterPage { page: fileModel.charter; onOpenKind: kind => fileModel.openKind(kind) }
Flickable {
    id: charterPage

    /// The file view model's `charter` map.
    property var page: ({})
    readonly property var blocks: page && page.blocks ? page.blocks : []

    signal openKind(string kind)

    objectName: "crewCharterPage"
    contentHeight: body.height + 14 + 28
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    component Label: Text {
        textFormat: Text.PlainText
        font.family: BrandFonts.sans(11, Font.Bold).family
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.9
        color: Kit.Palette.secondaryText
    }
    // The charter's words can be selected and copied, never edited. A read-only TextEdit still tells a screen
    // reader it is editable in Qt 6.4 (its role sets the state, whatever readOnly says): each text here says not.
    component Markdown: TextEdit {
        property string markdown
        readOnly: true
        Accessible.editable: false
        Accessible.readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        text: CrewKit.inlineMarkdown(markdown)
        font: BrandFonts.sans(13.5, Font.Normal)
        color: Kit.Palette.ink
        onLinkActivated: link => {}
    }
    // Items one under another; cards two to a row, a filler keeping the place of a missing one.
    component ItemList: Flow {
        id: list
        property var source: ({})
        readonly property bool cards: list.source !== undefined && list.source.cards === true
        readonly property var items: list.source && list.source.items ? list.source.items : []
        spacing: list.cards ? 8 : 6
        Repeater {
            model: list.items.length
            Loader {
                required property int index
                readonly property var modelData: list.items[index]
                width: list.cards ? (list.width - 8) / 2 : list.width
                sourceComponent: modelData.filler ? null : (list.cards ? card : bullet)
                Component {
                    id: card
                    Rectangle {
                        objectName: "crewCharterCard"
                        implicitHeight: cardColumn.implicitHeight + 20
                        radius: 9
                        color: "transparent"
                        border.width: 1
                        border.color: LanternPalette.cardBorder
                        Column {
                            id: cardColumn
                            x: 12
                            y: 10
                            width: parent.width - 24
                            spacing: 3
                            Row {
                                spacing: 7
                                Text {
                                    text: modelData.number
                                    textFormat: Text.PlainText
                                    font: BrandFonts.mono(10, Font.Bold)
                                    color: Kit.Palette.accent
                                }
                                Text {
                                    text: modelData.term
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(13, Font.DemiBold)
                                    color: Kit.Palette.ink
                                }
                            }
                            Markdown {
                                width: parent.width
                                markdown: modelData.markdown
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: Kit.Palette.secondaryText
                            }
                        }
                    }
                }
                Component {
                    id: bullet
                    Row {
                        spacing: 8
                        Text {
                            text: "•"
                            font: BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                        TextEdit {
                            width: list.width - 20
                            readOnly: true
                            Accessible.editable: false
                            Accessible.readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            textFormat: modelData.verbatim ? TextEdit.PlainText : TextEdit.RichText
                            text: modelData.verbatim ? modelData.plain : modelData.styled
                            font: modelData.verbatim ? BrandFonts.mono(11.5, Font.Normal)
                                                     : BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.ink
                            onLinkActivated: link => {}
                        }
                    }
                }
            }
        }
    }

    Row {
        id: body
        x: 32
        y: 14
        width: charterPage.width - 64
        spacing: 36

        Column {
            id: main
            width: body.width - 190 - 36

            Markdown {
                visible: charterPage.page.lead !== undefined && charterPage.page.lead.length > 0
                width: main.width
                markdown: charterPage.page.lead || ""
                font: BrandFonts.sans(20, Font.DemiBold)
                bottomPadding: 8
            }
            Repeater {
                model: charterPage.blocks.length
                Loader {
                    required property int index
                    readonly property var modelData: charterPage.blocks[index]
                    width: main.width
                    sourceComponent: modelData.kind === "label" ? labelBlock
                                     : modelData.kind === "step" ? stepBlock
                                     : modelData.kind === "bullets" ? bulletsBlock : paragraphBlock
                    Component {
                        id: labelBlock
                        Label {
                            topPadding: 22
                            bottomPadding: 4
                            text: modelData.text
                        }
                    }
                    Component {
                        id: stepBlock
                        Column {
                            Rectangle { width: main.width; height: 1; color: Kit.Palette.divider }
                            Row {
                                topPadding: 12
                                bottomPadding: 12
                                spacing: 10
                                Text {
                                    width: 20
                                    text: modelData.number
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(15, Font.Black)
                                    color: Kit.Palette.accent
                                }
                                Column {
                                    width: main.width - 30
                                    spacing: 3
                                    Text {
                                        visible: text.length > 0
                                        text: modelData.title
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(13.5, Font.DemiBold)
                                        color: Kit.Palette.ink
                                    }
                                    Markdown {
                                        visible: modelData.markdown.length > 0
                                        width: parent.width
                                        markdown: modelData.markdown
                                    }
                                    ItemList {
                                        visible: modelData.list.items !== undefined
                                        width: parent.width
                                        topPadding: 8
                                        source: modelData.list
                                    }
                                }
                            }
                        }
                    }
                    Component {
                        id: bulletsBlock
                        ItemList {
                            topPadding: 8
                            source: modelData.list
                        }
                    }
                    Component {
                        id: paragraphBlock
                        Column {
                            topPadding: modelData.term.length > 0 ? 0 : 8
                            Item {
                                visible: modelData.term.length > 0
                                width: main.width
                                height: visible ? termRow.height + 28 : 0
                                Label {
                                    id: termRow
                                    y: 22
                                    text: modelData.term
                                }
                                LanternPress {
                                    objectName: "crewCharterLink"
                                    visible: modelData.link.length > 0
                                    anchors.right: parent.right
                                    y: 22
                                    width: linkText.implicitWidth
                                    height: linkText.implicitHeight
                                    Accessible.name: modelData.link
                                    onClicked: charterPage.openKind(modelData.linkKind)
                                    Text {
                                        id: linkText
                                        text: modelData.link
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(12.5, Font.DemiBold)
                                        color: Kit.Palette.accentText
                                    }
                                }
                            }
                            Markdown {
                                width: main.width
                                markdown: modelData.markdown
                            }
                        }
                    }
                }
            }
        }

        Column {
            id: side
            width: 190
            spacing: 18

            Column {
                spacing: 5
                Label { text: charterPage.page.titles ? charterPage.page.titles.model : "" }
                Text {
                    width: side.width
                    text: charterPage.page.model || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }
            }
            Column {
                spacing: 5
                Label { text: charterPage.page.titles ? charterPage.page.titles.tools : "" }
                Text {
                    visible: !charterPage.page.tools || charterPage.page.tools.length === 0
                    text: charterPage.page.everyTool || ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }
                ChipFlow {
                    objectName: "crewCharterTools"
                    width: side.width
                    spacing: 4
                    Repeater {
                        model: charterPage.page.tools ? charterPage.page.tools.length : 0
                        Rectangle {
                            required property int index
                            implicitWidth: chip.implicitWidth + 14
                            implicitHeight: chip.implicitHeight + 4
                            width: implicitWidth
                            height: implicitHeight
                            radius: 5
                            color: LanternPalette.page
                            Text {
                                id: chip
                                anchors.centerIn: parent
                                text: charterPage.page.tools[parent.index]
                                textFormat: Text.PlainText
                                font: BrandFonts.mono(11.5, Font.Medium)
                                color: Kit.Palette.ink
                            }
                        }
                    }
                }
            }
            Column {
                visible: charterPage.page.guard !== undefined
                spacing: 5
                Label { text: charterPage.page.titles ? charterPage.page.titles.guard : "" }
                Text {
                    width: side.width
                    wrapMode: Text.Wrap
                    // The model escapes both parts: the name inside is the member's own.
                    textFormat: Text.StyledText
                    font: BrandFonts.sans(13, Font.Normal)
                    color: charterPage.page.guard && charterPage.page.guard.good ? Kit.Palette.ink : Kit.Palette.danger
                    text: !charterPage.page.guard ? ""
                          : charterPage.page.guard.good
                            ? "<b><font color=\"" + Kit.Palette.good + "\">" + charterPage.page.guard.lead
                              + "</font></b>" + charterPage.page.guard.rest
                            : charterPage.page.guard.lead
                }
            }
            Column {
                spacing: 5
                Label { text: charterPage.page.titles ? charterPage.page.titles.memory : "" }
                Text {
                    width: side.width
                    text: charterPage.page.memory || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }
            }
            Column {
                visible: charterPage.page.hasSummary === true
                spacing: 5
                Label { text: charterPage.page.titles ? charterPage.page.titles.summary : "" }
                Text {
                    width: side.width
                    text: charterPage.page.summary || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }
            }
        }
    }
}
