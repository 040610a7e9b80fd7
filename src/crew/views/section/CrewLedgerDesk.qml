import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.Team
import Tarnwick.CrewSection
import QtQuick

// A member's findings ledger desk: the filter chips and the findings by project on the left, the current
// finding and its ruling panel on the right. Up and Down move through the list, K and D rule an open finding,
// while the reason field does not hold the keyboard.
//
//     CrewLedgerDesk { anchors.fill: parent; desk: fileModel.desk }
Item {
    id: deskView

    property CrewLedgerDeskModel desk
    readonly property var detail: desk ? desk.detail : ({})
    readonly property bool keysOn: deskView.desk !== null && deskView.visible && !deskView.desk.typing

    objectName: "crewLedgerDesk"

    // The reason field gave the keyboard back: the desk holds it, so the keys reach the desk again.
    Connections {
        target: deskView.desk
        function onTypingChanged() {
            if (!deskView.desk.typing && deskView.visible) {
                deskView.forceActiveFocus();
            }
        }
    }

    Shortcut {
        sequence: "Down"
        enabled: deskView.keysOn
        onActivated: deskView.desk.moveSelection(1)
    }
    Shortcut {
        sequence: "Up"
        enabled: deskView.keysOn
        onActivated: deskView.desk.moveSelection(-1)
    }
    Shortcut {
        sequence: "K"
        enabled: deskView.keysOn
        onActivated: deskView.desk.ruleByKey("kept")
    }
    Shortcut {
        sequence: "D"
        enabled: deskView.keysOn
        onActivated: deskView.desk.ruleByKey("dismissed")
    }

    Rectangle {
        width: parent.width
        height: 1
        z: 2
        color: Kit.Palette.divider
    }

    // ---- The list column ----
    Rectangle {
        id: listColumn
        width: 300
        height: parent.height
        color: LanternPalette.quietCard

        ChipFlow {
            id: chips
            objectName: "crewLedgerChips"
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 4
            Repeater {
                model: deskView.desk ? deskView.desk.chips.length : 0
                LanternPress {
                    id: chip
                    required property int index
                    readonly property var modelData: deskView.desk.chips[index]

                    objectName: "crewLedgerChip"
                    width: implicitWidth
                    height: 24
                    depth: 0.97
                    focusRadius: 6
                    Accessible.name: modelData ? modelData.label + ", " + modelData.count : ""
                    chosen: modelData ? modelData.chosen === true : false
                    onClicked: deskView.desk.chooseFilter(modelData.name)

                    Rectangle {
                        implicitWidth: chipLabel.implicitWidth + 16
                        implicitHeight: 24
                        radius: 6
                        color: chip.modelData && chip.modelData.chosen ? LanternPalette.buttonFill : "transparent"
                        Row {
                            id: chipLabel
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                text: chip.modelData ? chip.modelData.label : ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, Font.DemiBold)
                                color: chip.modelData && chip.modelData.chosen ? LanternPalette.buttonText
                                                                               : Kit.Palette.secondaryText
                            }
                            Text {
                                text: chip.modelData ? String(chip.modelData.count) : ""
                                textFormat: Text.PlainText
                                opacity: 0.6
                                font: BrandFonts.sansNS(12, Font.DemiBold, true)
                                color: chip.modelData && chip.modelData.chosen ? LanternPalette.buttonText
                                                                               : Kit.Palette.secondaryText
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: chipsDivider
            y: chips.y + chips.height + 10
            width: parent.width
            height: 1
            color: Kit.Palette.divider
        }

        ListView {
            id: list
            objectName: "crewLedgerList"
            anchors.top: chipsDivider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: deskView.desk ? deskView.desk.rows : null
            reuseItems: false

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 150
                easing.type: Easing.OutQuad
            }

            function reveal(index) {
                const from = list.contentY;
                list.positionViewAtIndex(index, ListView.Contain);
                const to = list.contentY;
                if (Appearance.reduceMotion || from === to) {
                    return;
                }
                list.contentY = from;
                scrollAnimation.from = from;
                scrollAnimation.to = to;
                scrollAnimation.restart();
            }

            section.property: "project"
            section.delegate: Item {
                id: header
                required property string section
                width: ListView.view.width
                height: headerText.implicitHeight + 20
                Text {
                    id: headerText
                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: deskView.desk ? deskView.desk.projectTitle(header.section) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: {
                        const face = BrandFonts.sans(10.5, Font.Bold);
                        face.letterSpacing = 0.8;
                        return face;
                    }
                    color: Kit.Palette.tertiaryText
                }
                HoverHandler { id: headerHover }
                LanternToolTip {
                    shown: headerHover.hovered
                    text: header.section
                }
            }

            delegate: LanternPress {
                id: row
                required property int line
                required property string fileName
                required property string date
                required property string summary
                required property string status
                required property bool suspected
                required property bool current
                required property string label

                objectName: "crewLedgerRow"
                width: ListView.view.width
                implicitHeight: rowContent.implicitHeight + 20
                height: implicitHeight
                depth: 0.985
                Accessible.name: row.label
                Accessible.selected: row.current
                onClicked: deskView.desk.select(row.line)

                Item {
                    Rectangle {
                        anchors.fill: parent
                        visible: row.current
                        color: LanternPalette.card
                    }
                    Rectangle {
                        visible: row.current
                        width: 3
                        height: parent.height
                        color: Kit.Palette.accent
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Kit.Palette.divider
                    }
                    Row {
                        id: rowContent
                        x: 12
                        y: 10
                        width: parent.width - 26
                        spacing: 9
                        Rectangle {
                            y: 4
                            width: 7
                            height: 7
                            radius: 3.5
                            color: row.status === "open" ? Kit.Palette.accent
                                 : row.status === "kept" ? Kit.Palette.warn
                                 : row.status === "dismissed" ? LanternPalette.cardBorderHover
                                 : Kit.Palette.good
                        }
                        Column {
                            width: rowContent.width - 16
                            spacing: 3
                            Item {
                                width: parent.width
                                height: Math.max(rowFile.implicitHeight, rowDate.implicitHeight)
                                Text {
                                    id: rowFile
                                    width: Math.min(implicitWidth, parent.width - rowDate.implicitWidth - 4)
                                    text: row.fileName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    font: BrandFonts.mono(11, Font.Medium)
                                    color: Kit.Palette.accentText
                                }
                                Text {
                                    id: rowDate
                                    anchors.right: parent.right
                                    anchors.baseline: rowFile.baseline
                                    text: row.date
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(11.5, Font.Normal)
                                    color: Kit.Palette.tertiaryText
                                }
                            }
                            CrewInlineText {
                                width: parent.width
                                markdown: row.summary
                                opensLinks: false
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font: BrandFonts.sans(12.8, Font.Normal)
                                color: row.status === "dismissed" ? Kit.Palette.tertiaryText : Kit.Palette.ink
                            }
                            Text {
                                visible: row.suspected
                                text: "suspected"
                                textFormat: Text.PlainText
                                font: {
                                    const face = BrandFonts.sans(11, Font.Normal);
                                    face.italic = true;
                                    return face;
                                }
                                color: Kit.Palette.accentText
                            }
                        }
                    }
                }
            }
        }

        Connections {
            target: deskView.desk
            function onScrollRequested(index) {
                list.reveal(index);
            }
        }
    }

    Rectangle {
        id: columnDivider
        anchors.left: listColumn.right
        width: 1
        height: parent.height
        color: Kit.Palette.divider
    }

    // ---- The detail side ----
    Item {
        id: side
        anchors.left: columnDivider.right
        anchors.right: parent.right
        height: parent.height

        Text {
            objectName: "crewLedgerEmpty"
            visible: deskView.desk !== null && !deskView.desk.hasCurrent
            anchors.centerIn: parent
            text: deskView.desk ? deskView.desk.emptyText : ""
            textFormat: Text.PlainText
            font: BrandFonts.sans(13.5, Font.Normal)
            color: Kit.Palette.secondaryText
        }

        // A fresh panel for each current row, so it opens scrolled to the top.
        Loader {
            id: panelLoader
            objectName: "crewLedgerPanel"
            anchors.fill: parent
            active: deskView.desk !== null && deskView.desk.hasCurrent
            sourceComponent: panelComponent
            // The line the panel shows, followed by hand rather than bound: the old panel's reason field gives up
            // the typing as it goes, which changes the desk again in the middle of the swap.
            property int shownLine: 0
            function follow() {
                const line = deskView.desk ? deskView.desk.currentLine : 0;
                if (line === shownLine) {
                    return;
                }
                shownLine = line;
                sourceComponent = null;
                sourceComponent = panelComponent;
            }
            Component.onCompleted: shownLine = deskView.desk ? deskView.desk.currentLine : 0
            Connections {
                target: deskView.desk
                function onChanged() {
                    panelLoader.follow();
                }
            }
            Connections {
                target: deskView
                function onDeskChanged() {
                    panelLoader.follow();
                }
            }
        }
    }

    Component {
        id: panelComponent
        CrewLedgerDetail {
            desk: deskView.desk
            detail: deskView.detail
        }
    }
}
