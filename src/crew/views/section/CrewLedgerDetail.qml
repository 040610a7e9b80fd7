pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.Team
import Tarnwick.CrewSection
import QtQuick

// The current finding of the ledger desk: where it is, what it says, when it was raised, how sure the member
// is, its rechecks and status; under it the ruling panel for its status. Every text comes from the desk.
//
//     CrewLedgerDetail { desk: fileModel.desk; detail: fileModel.desk.detail }
Item {
    id: panel

    property CrewLedgerDeskModel desk
    property var detail: ({})
    readonly property string status: detail.statusName || ""

    objectName: "crewLedgerDetail"

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.bottom: rulingArea.top
        width: parent.width
        contentHeight: facts.implicitHeight + 38
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: facts
            x: 28
            y: 22
            width: scroller.width - 56
            spacing: 0

            Item {
                objectName: "crewLedgerPath"
                width: parent.width
                height: pathFile.implicitHeight
                Text {
                    id: pathPrefix
                    width: Math.min(implicitWidth, parent.width - pathFile.implicitWidth)
                    text: panel.detail.path || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: BrandFonts.mono(11.5, Font.Normal)
                    color: Kit.Palette.tertiaryText
                }
                Text {
                    id: pathFile
                    x: pathPrefix.width
                    width: Math.min(implicitWidth, parent.width)
                    text: panel.detail.file || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: BrandFonts.mono(11.5, Font.Normal)
                    color: Kit.Palette.accentText
                }
                HoverHandler { id: pathHover }
                LanternToolTip {
                    shown: pathHover.hovered
                    text: panel.detail.place || ""
                }
            }
            Item { width: 1; height: 12 }
            CrewInlineText {
                objectName: "crewLedgerTitle"
                width: parent.width
                markdown: panel.detail.title || ""
                opensLinks: false
                font: {
                    const face = BrandFonts.sans(19, Font.DemiBold);
                    face.letterSpacing = -0.15;
                    return face;
                }
                lineHeightMode: Text.FixedHeight
                lineHeight: 26
                color: Kit.Palette.ink
            }
            Item { width: 1; height: 20 }
            Rectangle { width: parent.width; height: 1; color: Kit.Palette.divider }
            Item { width: 1; height: 16 }

            Grid {
                id: grid
                columns: 2
                columnSpacing: 18
                rowSpacing: 11
                width: parent.width

                component FactLabel: Text {
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
                component LineLink: LanternPress {
                    id: link
                    property int line
                    property string title
                    objectName: "crewLedgerLineLink"
                    focusRadius: 4
                    focusInset: -2
                    Accessible.name: link.title
                    onClicked: panel.desk.goTo(link.line)
                    Text {
                        text: link.title
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.DemiBold)
                        color: Kit.Palette.accentText
                    }
                }

                FactLabel { text: "Raised" }
                Text {
                    objectName: "crewLedgerRaised"
                    width: grid.width - 120
                    text: panel.detail.raised || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }

                FactLabel {
                    visible: panel.detail.tags !== undefined && panel.detail.tags.length > 0
                    text: "How sure"
                }
                Row {
                    visible: panel.detail.tags !== undefined && panel.detail.tags.length > 0
                    spacing: 6
                    Repeater {
                        model: panel.detail.tags ? panel.detail.tags.length : 0
                        Rectangle {
                            id: tag
                            required property int index
                            readonly property var modelData: panel.detail.tags[index]
                            implicitWidth: tagText.implicitWidth + 16
                            implicitHeight: tagText.implicitHeight + 4
                            radius: 5
                            color: tag.modelData && tag.modelData.suspected ? "transparent" : LanternPalette.page
                            border.width: tag.modelData && tag.modelData.suspected ? 1 : 0
                            border.color: Kit.Palette.accentSoft
                            Text {
                                id: tagText
                                anchors.centerIn: parent
                                text: tag.modelData ? tag.modelData.title : ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, Font.DemiBold)
                                color: tag.modelData && tag.modelData.suspected ? Kit.Palette.accentText
                                                                               : Kit.Palette.secondaryText
                            }
                        }
                    }
                }

                FactLabel {
                    visible: panel.detail.looksAgain !== undefined && panel.detail.looksAgain.line !== undefined
                    text: "Looks again at"
                }
                Row {
                    visible: panel.detail.looksAgain !== undefined && panel.detail.looksAgain.line !== undefined
                    spacing: 6
                    LineLink {
                        line: panel.detail.looksAgain ? panel.detail.looksAgain.line || 0 : 0
                        title: panel.detail.looksAgain ? panel.detail.looksAgain.link || "" : ""
                    }
                    Text {
                        width: Math.max(0, grid.width - 200)
                        text: panel.detail.looksAgain ? panel.detail.looksAgain.text || "" : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Kit.Palette.secondaryText
                    }
                }

                FactLabel {
                    visible: panel.detail.lookedAgain !== undefined && panel.detail.lookedAgain.length > 0
                    text: "Looked at again"
                }
                Row {
                    visible: panel.detail.lookedAgain !== undefined && panel.detail.lookedAgain.length > 0
                    spacing: 8
                    Repeater {
                        model: panel.detail.lookedAgain ? panel.detail.lookedAgain.length : 0
                        LineLink {
                            required property int index
                            line: panel.detail.lookedAgain[index].line
                            title: panel.detail.lookedAgain[index].link
                        }
                    }
                }

                FactLabel { text: "Status" }
                Text {
                    objectName: "crewLedgerStatus"
                    width: grid.width - 120
                    text: panel.detail.status || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.ink
                }
            }
        }
    }

    // ---- The ruling panel ----
    Item {
        id: rulingArea
        anchors.bottom: parent.bottom
        width: parent.width
        height: ruling.implicitHeight + 28 + 18

        Rectangle {
            x: 28
            width: parent.width - 56
            height: ruling.implicitHeight + 28
            radius: 12
            color: LanternPalette.page

            Column {
                id: ruling
                objectName: "crewLedgerRuling"
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 10
                enabled: panel.desk !== null && !panel.desk.busy

                // Open: the heading, the explanation, the reason field and the ruling row.
                Column {
                    visible: panel.status === "open"
                    width: parent.width
                    spacing: 3
                    Text {
                        text: "Your ruling"
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13.5, Font.DemiBold)
                        color: Kit.Palette.ink
                    }
                    Text {
                        width: parent.width
                        text: panel.detail.explanation || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5, Font.Normal)
                        color: Kit.Palette.secondaryText
                    }
                }
                Rectangle {
                    visible: panel.status === "open" && panel.detail.hasNotebook === true
                    width: parent.width
                    height: 32
                    radius: 8
                    color: LanternPalette.card
                    border.width: 1
                    border.color: reasonField.activeFocus ? Kit.Palette.accent : LanternPalette.cardBorder

                    TextInput {
                        id: reasonField
                        objectName: "crewLedgerReason"
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        clip: true
                        text: panel.desk ? panel.desk.reason : ""
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Kit.Palette.ink
                        selectByMouse: true
                        activeFocusOnTab: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Why it’s not a problem (optional)"
                        onTextEdited: panel.desk.reason = text
                        onActiveFocusChanged: panel.desk.typing = activeFocus
                        // The panel goes when another row is chosen, the field with it and without a focus change.
                        Component.onDestruction: if (panel.desk && activeFocus) panel.desk.typing = false
                        Keys.onReturnPressed: panel.desk.ruleFromReason()
                        Keys.onEnterPressed: panel.desk.ruleFromReason()
                        Keys.onEscapePressed: {
                            reasonField.focus = false;
                            panel.desk.typing = false;
                        }
                        Text {
                            visible: reasonField.text.length === 0
                            text: "Why it’s not a problem (optional)"
                            textFormat: Text.PlainText
                            font: reasonField.font
                            color: Kit.Palette.tertiaryText
                        }
                    }
                    Connections {
                        target: panel.desk
                        function onTypingChanged() {
                            if (!panel.desk.typing && reasonField.activeFocus) {
                                reasonField.focus = false;
                            }
                        }
                    }
                }
                Row {
                    visible: panel.status === "open"
                    width: parent.width
                    spacing: 8
                    layoutDirection: Qt.RightToLeft
                    TriageButton {
                        objectName: "crewLedgerKeep"
                        id: keepButton
                        Accessible.description: panel.detail.keepHelp || ""
                        readonly property LanternToolTip tip: LanternToolTip {
                            parent: keepButton
                            shown: keepButton.hovered
                            text: panel.detail.keepHelp || ""
                        }
                        title: "It’s real"
                        key: "K"
                        prominent: true
                        onClicked: panel.desk.ruleCurrent("kept")
                    }
                    TriageButton {
                        objectName: "crewLedgerDismiss"
                        id: dismissButton
                        Accessible.description: panel.detail.dismissHelp || ""
                        readonly property LanternToolTip tip: LanternToolTip {
                            parent: dismissButton
                            shown: dismissButton.hovered
                            text: panel.detail.dismissHelp || ""
                        }
                        title: "Not a problem"
                        key: panel.detail.dismissKey || ""
                        onClicked: panel.desk.ruleCurrent("dismissed")
                    }
                    Item { width: 8; height: 1 }
                    CrewOpenButton {
                        visible: file.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        file: panel.detail.located || ""
                    }
                }

                // Dismissed or fixed: the ruled sentence and "Reopen".
                Row {
                    visible: panel.status === "dismissed" || panel.status === "fixed"
                    width: parent.width
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - reopen.width - ruledOpen.width - 24
                        text: panel.detail.ruledText || ""
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Kit.Palette.ink
                    }
                    CrewOpenButton {
                        id: ruledOpen
                        visible: file.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        file: panel.detail.located || ""
                    }
                    TriageButton {
                        id: reopen
                        objectName: "crewLedgerReopen"
                        Accessible.description: panel.detail.reopenHelp || ""
                        readonly property LanternToolTip tip: LanternToolTip {
                            parent: reopen
                            shown: reopen.hovered
                            text: panel.detail.reopenHelp || ""
                        }
                        title: "Reopen"
                        onClicked: panel.desk.ruleCurrent("open")
                    }
                }

                // Kept: "To fix" or "With Claude Code".
                Column {
                    objectName: "crewLedgerToFix"
                    visible: panel.status === "kept"
                    width: parent.width
                    spacing: 10
                    readonly property bool folderKnown: (panel.detail.folder || "").length > 0

                    Column {
                        width: parent.width
                        spacing: 3
                        Text {
                            objectName: "crewLedgerToFixTitle"
                            text: panel.detail.toFixTitle || ""
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13.5, Font.DemiBold)
                            color: Kit.Palette.ink
                        }
                        Text {
                            width: parent.width
                            text: panel.detail.hint || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                    }
                    Text {
                        visible: !parent.folderKnown
                        width: parent.width
                        text: panel.detail.unknownFolder || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5, Font.Normal)
                        color: Kit.Palette.secondaryText
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        layoutDirection: Qt.RightToLeft
                        TriageButton {
                            objectName: "crewLedgerChooseFolder"
                            id: chooseButton
                            Accessible.description: panel.detail.chooseHelp || ""
                            readonly property LanternToolTip tip: LanternToolTip {
                                parent: chooseButton
                                shown: chooseButton.hovered
                                text: panel.detail.chooseHelp || ""
                            }
                            visible: !parent.parent.folderKnown
                            title: "Choose the folder…"
                            prominent: true
                            onClicked: panel.desk.chooseFolderCurrent()
                        }
                        TriageButton {
                            objectName: "crewLedgerHandOff"
                            id: handOffButton
                            Accessible.description: panel.detail.handOffHelp || ""
                            readonly property LanternToolTip tip: LanternToolTip {
                                parent: handOffButton
                                shown: handOffButton.hovered
                                text: panel.detail.handOffHelp || ""
                            }
                            visible: parent.parent.folderKnown
                            title: panel.detail.handOffTitle || ""
                            prominent: panel.detail.handedOff !== true
                            onClicked: panel.desk.handOffCurrent()
                        }
                        TriageButton {
                            objectName: "crewLedgerAsk"
                            id: askButton
                            Accessible.description: panel.detail.askHelp || ""
                            readonly property LanternToolTip tip: LanternToolTip {
                                parent: askButton
                                shown: askButton.hovered
                                text: panel.detail.askHelp || ""
                            }
                            visible: parent.parent.folderKnown && panel.detail.canAsk === true
                            enabled: panel.detail.asked !== true
                            title: panel.detail.askTitle || ""
                            onClicked: panel.desk.askRecheckCurrent()
                        }
                    }
                    Item {
                        width: parent.width
                        height: copyRow.implicitHeight
                        Row {
                            id: copyRow
                            spacing: 14
                            component TextButton: LanternPress {
                                id: textButton
                                property string title
                                focusRadius: 4
                                focusInset: -2
                                Accessible.name: textButton.title
                                Text {
                                    text: textButton.title
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(12, Font.DemiBold)
                                    color: Kit.Palette.accentText
                                }
                            }
                            TextButton {
                                objectName: "crewLedgerCopy"
                                id: copyButton
                                Accessible.description: panel.detail.copyHelp || ""
                                readonly property LanternToolTip tip: LanternToolTip {
                                    parent: copyButton
                                    shown: copyButton.hovered
                                    text: panel.detail.copyHelp || ""
                                }
                                title: panel.detail.copyTitle || ""
                                onClicked: panel.desk.copyBriefCurrent()
                            }
                            TextButton {
                                objectName: "crewLedgerToFixReopen"
                                id: toFixReopen
                                Accessible.description: panel.detail.reopenHelp || ""
                                readonly property LanternToolTip tip: LanternToolTip {
                                    parent: toFixReopen
                                    shown: toFixReopen.hovered
                                    text: panel.detail.reopenHelp || ""
                                }
                                title: "Reopen"
                                onClicked: panel.desk.ruleCurrent("open")
                            }
                        }
                        CrewOpenButton {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: file.length > 0
                            file: panel.detail.located || ""
                        }
                    }
                    Text {
                        visible: panel.detail.asked === true
                        width: parent.width
                        text: panel.detail.askedNote || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5, Font.Normal)
                        color: Kit.Palette.good
                    }
                }

                Text {
                    objectName: "crewLedgerProblem"
                    visible: text.length > 0
                    width: parent.width
                    text: panel.desk ? panel.desk.problem : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.danger
                }
            }
        }
    }
}
