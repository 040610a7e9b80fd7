import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.CrewSection
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The week mode of the calendar page: the title with the week's range and its controls, the seven day tiles
// with their entries, and the card of the picked occurrence.
ColumnLayout {
    id: week

    property CrewCalendarPageModel model
    readonly property var days: week.model ? week.model.days : []
    readonly property var card: week.model ? week.model.pickCard : ({})
    readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(34, Font.ExtraBold), -1.02)

    objectName: "crewCalendarWeek"
    spacing: 16

    // ---- Header ----
    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            spacing: 2
            Text {
                id: title
                objectName: "crewCalendarTitle"
                Layout.fillWidth: true
                text: "Calendar"
                textFormat: Text.PlainText
                font: LanternTextFit.fit(title.text, week.titleFont, title.width, 1, 0.7)
                color: Kit.Palette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Kit.LanternText {
                objectName: "crewCalendarRange"
                text: week.model ? week.model.weekRange : ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(13, Font.Normal)
                color: Kit.Palette.secondaryText
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignBottom
            spacing: 6

            LanternPress {
                id: previous
                objectName: "crewCalendarPrevious"
                implicitWidth: 28
                implicitHeight: 28
                focusRadius: 14
                hitShape: LanternHitShape { width: 28; height: 28; radius: 14 }
                action: () => week.model.moveWeek(-7)
                Accessible.name: "Previous week"
                Rectangle {
                    width: 28; height: 28; radius: 14
                    LanternToolTip { shown: previous.hovered; text: "Previous week" }
                    color: Kit.Palette.page
                    LineGlyph {
                        anchors.centerIn: parent
                        pathData: Glyphs.chevron
                        size: 15
                        lineWidth: 2
                        rotation: 90
                        color: Kit.Palette.ink
                    }
                }
            }
            LanternPress {
                objectName: "crewCalendarThisWeek"
                implicitWidth: thisWeekText.implicitWidth + 24
                implicitHeight: 28
                focusRadius: 14
                hitShape: LanternHitShape { width: thisWeekText.implicitWidth + 24; height: 28; radius: 14 }
                action: () => week.model.showThisWeek()
                Accessible.name: "This week"
                Rectangle {
                    width: thisWeekText.implicitWidth + 24; height: 28; radius: 14
                    color: Kit.Palette.page
                    Text {
                        id: thisWeekText
                        anchors.centerIn: parent
                        text: "This week"
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5, Font.DemiBold)
                        color: Kit.Palette.ink
                    }
                }
            }
            LanternPress {
                id: next
                objectName: "crewCalendarNext"
                implicitWidth: 28
                implicitHeight: 28
                focusRadius: 14
                hitShape: LanternHitShape { width: 28; height: 28; radius: 14 }
                action: () => week.model.moveWeek(7)
                Accessible.name: "Next week"
                Rectangle {
                    width: 28; height: 28; radius: 14
                    LanternToolTip { shown: next.hovered; text: "Next week" }
                    color: Kit.Palette.page
                    LineGlyph {
                        anchors.centerIn: parent
                        pathData: Glyphs.chevron
                        size: 15
                        lineWidth: 2
                        rotation: -90
                        color: Kit.Palette.ink
                    }
                }
            }
            LanternPress {
                id: newJob
                objectName: "crewCalendarNewJob"
                Layout.leftMargin: 4
                implicitWidth: newJobRow.implicitWidth + 26
                implicitHeight: 28
                focusRadius: 14
                enabled: week.model !== null && week.model.canAddJob
                opacity: newJob.enabled ? 1 : 0.45
                hitShape: LanternHitShape { width: newJob.width; height: 28; radius: 14 }
                action: () => week.model.newJob()
                Accessible.name: "New job"
                Accessible.description: week.model && !week.model.canAddJob ? week.model.newJobHelp : ""
                Rectangle {
                    width: newJob.width; height: 28; radius: 14
                    LanternToolTip { shown: newJob.hovered; text: week.model ? week.model.newJobHelp : "" }
                    color: LanternPalette.buttonFill
                    Row {
                        id: newJobRow
                        anchors.centerIn: parent
                        spacing: 5
                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.plus
                            size: 13
                            lineWidth: 2.4
                            color: LanternPalette.buttonText
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "New job"
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: LanternPalette.buttonText
                        }
                    }
                }
            }
        }
    }

    // ---- The day tiles ----
    RowLayout {
        objectName: "crewCalendarDays"
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 4

        Repeater {
            model: week.days.length
            delegate: Rectangle {
                id: tile
                required property int index
                readonly property var modelData: week.days[index] ?? ({})
                readonly property var entries: tile.modelData.entries ?? []

                objectName: "crewCalendarDay"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                radius: 12
                color: tile.modelData.isToday ? Kit.Palette.accentTint : Kit.Palette.page

                ColumnLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 2
                        Layout.rightMargin: 2
                        Layout.bottomMargin: 4
                        Accessible.role: Accessible.Heading
                        Accessible.name: tile.modelData.label ?? ""
                        Text {
                            text: tile.modelData.weekday ?? ""
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12, Font.Normal)
                            color: Kit.Palette.secondaryText
                            Accessible.ignored: true
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            text: tile.modelData.number ?? ""
                            textFormat: Text.PlainText
                            font: BrandFonts.sansNS(15, Font.Bold, true)
                            color: tile.modelData.isToday ? Kit.Palette.accentText : Kit.Palette.ink
                            Accessible.ignored: true
                        }
                    }

                    Text {
                        visible: tile.entries.length === 0
                        Layout.leftMargin: 3
                        Layout.topMargin: 4
                        text: "Nothing"
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(11.5, Font.Normal)
                        color: Kit.Palette.secondaryText
                        opacity: 0.7
                    }
                    Item {
                        visible: tile.entries.length === 0
                        Layout.fillHeight: true
                    }

                    Flickable {
                        visible: tile.entries.length > 0
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        contentHeight: entryColumn.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: LanternScrollBar {
                            name: tile.modelData.label ?? ""
                            policy: ScrollBar.AsNeeded
                        }

                        Column {
                            id: entryColumn
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: tile.entries.length
                                delegate: LanternPress {
                                    id: entryButton
                                    required property int index
                                    readonly property var entry: tile.entries[index] ?? ({})

                                    objectName: "crewCalendarEntry"
                                    width: entryColumn.width
                                    height: entryCard.implicitHeight
                                    focusRadius: 9
                                    hitShape: LanternHitShape { width: entryButton.width; height: entryButton.height; radius: 9 }
                                    action: () => week.model.pickEntry(tile.index, entryButton.index)
                                    Accessible.name: entryButton.entry.label ?? ""
                                    Accessible.selected: entryButton.entry.selected ?? false

                                    Rectangle {
                                        id: entryCard
                                        width: entryButton.width
                                        implicitHeight: entryContent.implicitHeight + 13
                                        radius: 9
                                        color: entryButton.entry.missed ? "transparent" : Kit.Palette.surface
                                        border.width: entryButton.entry.selected ? 1.5 : 0
                                        border.color: Kit.Palette.accent

                                        // The dashed outline of a missed occurrence.
                                        Canvas {
                                            anchors.fill: parent
                                            visible: entryButton.entry.missed && !entryButton.entry.selected
                                            property color stroke: Kit.Palette.border
                                            onStrokeChanged: requestPaint()
                                            onPaint: {
                                                const context = getContext("2d");
                                                context.reset();
                                                context.setLineDash([4 / 1.5, 3 / 1.5]);
                                                context.lineWidth = 1.5;
                                                context.strokeStyle = stroke;
                                                context.beginPath();
                                                context.roundedRect(0.75, 0.75, width - 1.5, height - 1.5, 9, 9);
                                                context.stroke();
                                            }
                                        }

                                        Column {
                                            id: entryContent
                                            x: 5
                                            y: 6
                                            width: parent.width - 10
                                            spacing: 3
                                            Row {
                                                spacing: 4
                                                CrewFace {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    face: entryButton.entry.face ?? ""
                                                    name: entryButton.entry.name ?? ""
                                                    size: 18
                                                    opacity: entryButton.entry.missed ? 0.5 : 1
                                                }
                                                Text {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: entryButton.entry.time ?? ""
                                                    textFormat: Text.PlainText
                                                    font: BrandFonts.mono(11)
                                                    color: Kit.Palette.secondaryText
                                                }
                                            }
                                            Text {
                                                width: parent.width
                                                text: entryButton.entry.task ?? ""
                                                textFormat: Text.PlainText
                                                wrapMode: Text.Wrap
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                                font: BrandFonts.sans(12, entryButton.entry.missed ? Font.Medium : Font.DemiBold)
                                                color: entryButton.entry.missed ? Kit.Palette.secondaryText : Kit.Palette.ink
                                            }
                                            Row {
                                                objectName: "crewCalendarChip"
                                                visible: (entryButton.entry.chip ?? "").length > 0
                                                spacing: 4
                                                LineGlyph {
                                                    visible: entryButton.entry.chipKind === "done"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    pathData: Glyphs.checkMark
                                                    size: 10
                                                    lineWidth: 2.6
                                                    color: Kit.Palette.good
                                                }
                                                Text {
                                                    text: entryButton.entry.chip ?? ""
                                                    textFormat: Text.PlainText
                                                    font: BrandFonts.sans(11, entryButton.entry.chipKind === "due" ? Font.DemiBold : Font.Normal)
                                                    color: entryButton.entry.chipKind === "failed" ? Kit.Palette.danger
                                                         : entryButton.entry.chipKind === "due" ? Kit.Palette.accentText
                                                         : Kit.Palette.secondaryText
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- The picked occurrence ----
    Rectangle {
        objectName: "crewCalendarPickCard"
        Layout.fillWidth: true
        Layout.preferredHeight: 164
        radius: 14
        color: Kit.Palette.page

        Text {
            objectName: "crewCalendarPickEmpty"
            visible: week.card.name === undefined
            anchors.centerIn: parent
            text: week.model ? week.model.pickEmptyText : ""
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Normal)
            color: Kit.Palette.secondaryText
        }

        RowLayout {
            visible: week.card.name !== undefined
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 16
            anchors.bottomMargin: 16
            spacing: 14

            CrewFace {
                Layout.alignment: Qt.AlignTop
                face: week.card.face ?? ""
                name: week.card.name ?? ""
                size: 44
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "crewCalendarPickTitle"
                    Layout.fillWidth: true
                    text: week.card.title ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: BrandFonts.sans(15, Font.Bold)
                    color: Kit.Palette.ink
                }
                Text {
                    objectName: "crewCalendarPickSchedule"
                    Layout.fillWidth: true
                    text: week.card.schedule ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    implicitHeight: taskBox.implicitHeight + 16
                    radius: 9
                    color: Kit.Palette.surface
                    TextEdit {
                        id: taskBox
                        x: 11
                        y: 8
                        width: parent.width - 22
                        text: week.card.task ?? ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: BrandFonts.mono(11.5)
                        color: Kit.Palette.ink
                        clip: true
                        height: Math.min(implicitHeight, 2 * fontMetrics.lineSpacing)
                        FontMetrics { id: fontMetrics; font: taskBox.font }
                    }
                }
                Text {
                    objectName: "crewCalendarPickSummary"
                    Layout.fillWidth: true
                    text: week.card.summary ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
                TextEdit {
                    objectName: "crewCalendarPickFailure"
                    visible: (week.card.failure ?? "").length > 0
                    Layout.fillWidth: true
                    text: week.card.failure ?? ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.danger
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 104
                Layout.minimumWidth: 104
                Layout.maximumWidth: 104
                spacing: 6
                CrewPill {
                    objectName: "crewCalendarRunNow"
                    Layout.fillWidth: true
                    compact: true
                    primary: true
                    title: week.card.runTitle ?? ""
                    enabled: week.card.runnable ?? false
                    action: () => week.model.runNow()
                }
                CrewPill {
                    objectName: "crewCalendarSeeReport"
                    visible: week.card.hasReport ?? false
                    Layout.fillWidth: true
                    compact: true
                    primary: false
                    title: "See report"
                    action: () => week.model.showReport()
                }
                CrewPill {
                    objectName: "crewCalendarEdit"
                    Layout.fillWidth: true
                    compact: true
                    primary: false
                    title: "Edit"
                    action: () => week.model.editJob()
                }
                CrewPill {
                    objectName: "crewCalendarPause"
                    Layout.fillWidth: true
                    compact: true
                    primary: false
                    title: week.card.pauseTitle ?? ""
                    action: () => week.model.togglePause()
                }
            }
        }
    }
}
