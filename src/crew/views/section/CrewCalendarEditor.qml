import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.CrewSection
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The editor mode of the calendar page: who does what, where and when, and whether they ask first, with the
// card beside it that says the job in plain words and lists its next three runs. Every control writes straight
// into the page model's draft; the pickers are fed by the model (no date arithmetic here).
ColumnLayout {
    id: editor

    property CrewCalendarPageModel model
    // The task field holds the keyboard: Return is a line break there.
    readonly property bool typing: taskField.activeFocus
    readonly property bool popupOpen: weekdayBox.popup.visible || monthPopup.visible
    readonly property var summary: editor.model ? editor.model.summary : ({})
    readonly property var monthGrid: editor.model ? editor.model.month : ({})
    readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(34, Font.ExtraBold), -1.02)

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font: BrandFonts.sans(11.5, Font.DemiBold)
        color: Kit.Palette.secondaryText
    }
    // A number box whose text field carries the box's name, so the keyboard lands on a named field.
    component NumberBox: SpinBox {
        id: box
        property string name
        editable: true
        font: BrandFonts.sansNS(13.5, Font.Normal, true)
        Accessible.name: box.name
        contentItem: TextInput {
            text: box.displayText
            font: box.font
            color: Kit.Palette.ink
            selectionColor: Kit.Palette.accent
            selectedTextColor: Kit.Palette.onAccent
            horizontalAlignment: Qt.AlignHCenter
            verticalAlignment: Qt.AlignVCenter
            readOnly: !box.editable
            validator: box.validator
            inputMethodHints: Qt.ImhDigitsOnly
            Accessible.name: box.name
        }
        palette.base: Kit.Palette.surface
        palette.button: Kit.Palette.page
        palette.buttonText: Kit.Palette.ink
        palette.text: Kit.Palette.ink
        palette.window: Kit.Palette.surface
        palette.windowText: Kit.Palette.ink
        palette.mid: Kit.Palette.border
        palette.dark: Kit.Palette.border
        palette.light: Kit.Palette.page
        palette.highlight: Kit.Palette.accent
        LanternFocusRing { target: box; radius: 6; shown: box.activeFocus || box.contentItem.activeFocus }
    }
    component Segment: LanternPress {
        id: segment
        property string title
        property bool selected: false
        implicitWidth: segmentText.implicitWidth + 2 * segment.inset
        implicitHeight: segmentText.implicitHeight + 10
        property real inset: 8
        focusRadius: 8
        hitShape: LanternHitShape { width: segment.width; height: segment.height; radius: 8 }
        chosen: segment.selected
        Accessible.name: segment.title
        Rectangle {
            width: segment.width
            height: segment.height
            radius: 8
            color: segment.selected ? Kit.Palette.surface : "transparent"
            Text {
                id: segmentText
                anchors.centerIn: parent
                text: segment.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5, Font.DemiBold)
                color: segment.selected ? Kit.Palette.ink : Kit.Palette.secondaryText
            }
        }
    }

    objectName: "crewCalendarEditor"
    spacing: 16

    // The sentence's placeholder words take the secondary colour of the appearance on show.
    Binding {
        target: editor.model
        property: "quietColour"
        value: String(Kit.Palette.secondaryText)
        when: editor.model !== null
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            id: title
            objectName: "crewCalendarEditorTitle"
            Layout.fillWidth: true
            text: editor.model ? editor.model.editorTitle : ""
            textFormat: Text.PlainText
            font: LanternTextFit.fit(title.text, editor.titleFont, title.width, 1, 0.7)
            color: Kit.Palette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            text: "Something one of your crew does on a set day and time."
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Normal)
            color: Kit.Palette.secondaryText
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 18

        // ---- The form ----
        Flickable {
            id: formScroll
            objectName: "crewCalendarForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: LanternScrollBar {
                name: title.text
                policy: ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: form
                width: formScroll.width
                spacing: 7

                FieldLabel { text: "Who" }
                ChipFlow {
                    objectName: "crewCalendarChips"
                    Layout.fillWidth: true
                    width: form.width
                    spacing: 6
                    Repeater {
                        model: editor.model ? editor.model.chips.length : 0
                        delegate: LanternPress {
                            id: chip
                            required property int index
                            readonly property var modelData: editor.model.chips[index] ?? ({})
                            objectName: "crewCalendarChip"
                            implicitWidth: chipRow.implicitWidth + 16
                            implicitHeight: 38
                            focusRadius: 19
                            hitShape: LanternHitShape { width: chip.width; height: chip.height; radius: 19 }
                            action: () => editor.model.chooseAgent(chip.modelData.agent)
                            Accessible.name: chip.modelData.name ?? ""
                            Accessible.selected: chip.modelData.selected ?? false
                            Rectangle {
                                width: chip.width
                                height: chip.height
                                radius: height / 2
                                color: chip.modelData.selected ? Kit.Palette.accentTint : Kit.Palette.page
                                border.width: chip.modelData.selected ? 1.5 : 0
                                border.color: Kit.Palette.accent
                                Row {
                                    id: chipRow
                                    x: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 7
                                    CrewFace {
                                        anchors.verticalCenter: parent.verticalCenter
                                        face: chip.modelData.face ?? ""
                                        name: chip.modelData.name ?? ""
                                        size: 30
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: chip.modelData.name ?? ""
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(13, Font.DemiBold)
                                        color: chip.modelData.selected ? Kit.Palette.accentText : Kit.Palette.ink
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "crewCalendarAgentDetail"
                    readonly property var detail: editor.model ? editor.model.agentDetail : ({})
                    visible: detail.description !== undefined
                    Layout.fillWidth: true
                    Layout.topMargin: 3
                    text: (detail.title ?? "").length > 0 ? detail.title + ". " + detail.description
                                                           : (detail.description ?? "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.1
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }

                FieldLabel { text: "What"; Layout.topMargin: 9 }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 3 * taskMetrics.lineSpacing + 16
                    radius: 10
                    color: Kit.Palette.surface
                    border.width: 1
                    border.color: Kit.Palette.border
                    FontMetrics { id: taskMetrics; font: taskField.font }
                    ScrollView {
                        anchors.fill: parent
                        ScrollBar.vertical: LanternScrollBar { name: taskField.Accessible.name }
                        TextArea {
                            id: taskField
                            objectName: "crewCalendarTask"
                            text: editor.model ? editor.model.task : ""
                            textFormat: TextEdit.PlainText
                            placeholderText: editor.model ? editor.model.taskPrompt : ""
                            placeholderTextColor: Kit.Palette.secondaryText
                            wrapMode: TextEdit.Wrap
                            leftPadding: 11
                            rightPadding: 11
                            topPadding: 8
                            bottomPadding: 8
                            background: null
                            font: BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.ink
                            Accessible.name: "What"
                            onTextChanged: {
                                if (editor.model && editor.model.task !== text) {
                                    editor.model.task = text;
                                }
                            }
                            // Tab leaves the field rather than typing a tab.
                            Keys.onTabPressed: taskField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            Keys.onBacktabPressed: taskField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        }
                    }
                    LanternFocusRing { target: taskField; radius: 10 }
                }

                FieldLabel { text: "Where"; Layout.topMargin: 9 }
                Rectangle {
                    objectName: "crewCalendarFolders"
                    Layout.fillWidth: true
                    implicitHeight: folderColumn.implicitHeight
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Kit.Palette.border
                    Column {
                        id: folderColumn
                        width: parent.width
                        Repeater {
                            model: editor.model ? editor.model.folders.length : 0
                            delegate: Column {
                                id: folderRow
                                required property int index
                                readonly property var modelData: editor.model.folders[index] ?? ({})
                                width: folderColumn.width
                                RowLayout {
                                    width: parent.width
                                    height: 34
                                    spacing: 10
                                    Text {
                                        Layout.leftMargin: 11
                                        Layout.fillWidth: true
                                        text: folderRow.modelData.shown ?? ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        font: BrandFonts.mono(12)
                                        color: Kit.Palette.ink
                                    }
                                    LanternPress {
                                        id: removeButton
                                        objectName: "crewCalendarRemoveFolder"
                                        Layout.rightMargin: 11
                                        implicitWidth: removeText.implicitWidth
                                        implicitHeight: removeText.implicitHeight
                                        focusRadius: 4
                                        action: () => editor.model.removeFolder(folderRow.modelData.path)
                                        Accessible.name: folderRow.modelData.removeLabel ?? ""
                                        Text {
                                            id: removeText
                                            text: "Remove"
                                            textFormat: Text.PlainText
                                            font: BrandFonts.sans(12, Font.Medium)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }
                                }
                                Rectangle { width: parent.width; height: 1; color: Kit.Palette.border }
                            }
                        }
                        LanternPress {
                            id: addRow
                            objectName: "crewCalendarAddFolder"
                            readonly property var row: editor.model ? editor.model.addRow : ({})
                            width: folderColumn.width
                            height: 36
                            focusRadius: 10
                            action: () => editor.model.pickFolders()
                            Accessible.name: addRow.row.label ?? ""
                            RowLayout {
                                width: addRow.width
                                height: addRow.height
                                spacing: 10
                                Text {
                                    Layout.leftMargin: 11
                                    Layout.fillWidth: true
                                    text: addRow.row.text ?? ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: BrandFonts.sans(13, Font.Normal)
                                    color: Kit.Palette.secondaryText
                                }
                                Text {
                                    Layout.rightMargin: 11
                                    text: addRow.row.action ?? ""
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(12.5, Font.DemiBold)
                                    color: Kit.Palette.accentText
                                }
                            }
                        }
                    }
                }

                FieldLabel { text: "When"; Layout.topMargin: 9 }
                Rectangle {
                    objectName: "crewCalendarRepeats"
                    implicitWidth: repeatsRow.implicitWidth + 6
                    implicitHeight: repeatsRow.implicitHeight + 6
                    radius: 10
                    color: Kit.Palette.page
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "Repeats"
                    Row {
                        id: repeatsRow
                        x: 3
                        y: 3
                        spacing: 2
                        Repeater {
                            model: ["Once", "Every day", "Weekdays", "Weekly", "Monthly"]
                            delegate: Segment {
                                required property int index
                                required property string modelData
                                title: modelData
                                selected: editor.model !== null && editor.model.repeats === index
                                action: () => editor.model.setRepeats(index)
                            }
                        }
                    }
                }
                // Wraps rather than widening the form: a row wider than the form would push every full-width
                // part of it (the folders' Remove, the add row, the chips) under the summary card.
                Flow {
                    id: whenFlow
                    objectName: "crewCalendarWhen"
                    Layout.fillWidth: true
                    spacing: 8
                    // The words sit on the middle of the boxes beside them.
                    readonly property real lineHeight: hourBox.implicitHeight
                    readonly property int repeats: editor.model ? editor.model.repeats : 2
                    // The day and the time each stay on one line: the flow wraps between them, never inside.
                    Row {
                        visible: whenFlow.repeats === 0 || whenFlow.repeats === 3 || whenFlow.repeats === 4
                        spacing: 8
                        Text {
                            height: whenFlow.lineHeight
                            verticalAlignment: Text.AlignVCenter
                            visible: whenFlow.repeats === 0 || whenFlow.repeats === 3 || whenFlow.repeats === 4
                            text: whenFlow.repeats === 4 ? "on day" : "on"
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                        Button {
                            id: dayButton
                            palette.base: Kit.Palette.surface
                            palette.button: Kit.Palette.page
                            palette.buttonText: Kit.Palette.ink
                            palette.text: Kit.Palette.ink
                            palette.window: Kit.Palette.surface
                            palette.windowText: Kit.Palette.ink
                            palette.mid: Kit.Palette.border
                            palette.dark: Kit.Palette.border
                            palette.light: Kit.Palette.page
                            palette.highlight: Kit.Palette.accent
                            objectName: "crewCalendarDay"
                            visible: whenFlow.repeats === 0
                            text: editor.model ? editor.model.dayText : ""
                            font: BrandFonts.sans(13.5, Font.Normal)
                            Accessible.name: "Day"
                            onClicked: monthPopup.open()
                            LanternFocusRing { target: dayButton; radius: 6 }
                        }
                        Kit.LanternComboBox {
                            id: weekdayBox
                            name: "Weekday"
                            palette.base: Kit.Palette.surface
                            palette.button: Kit.Palette.page
                            palette.buttonText: Kit.Palette.ink
                            palette.text: Kit.Palette.ink
                            palette.window: Kit.Palette.surface
                            palette.windowText: Kit.Palette.ink
                            palette.mid: Kit.Palette.border
                            palette.dark: Kit.Palette.border
                            palette.light: Kit.Palette.page
                            palette.highlight: Kit.Palette.accent
                            objectName: "crewCalendarWeekday"
                            visible: whenFlow.repeats === 3
                            model: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
                            currentIndex: editor.model ? editor.model.weekday - 1 : 0
                            font: BrandFonts.sans(13.5, Font.Normal)
                            Accessible.name: "Weekday"
                            onActivated: index => editor.model.setWeekday(index + 1)
                            LanternFocusRing { target: weekdayBox; radius: 6 }
                        }
                        NumberBox {
                            id: dayOfMonthBox
                            name: "Day of the month"
                            objectName: "crewCalendarDayOfMonth"
                            visible: whenFlow.repeats === 4
                            from: 1
                            to: 31
                            value: editor.model ? editor.model.dayOfMonth : 1
                            Accessible.description: String(value)
                            onValueModified: editor.model.setDayOfMonth(value)
                        }
                    }
                    Row {
                        objectName: "crewCalendarTime"
                        spacing: 8
                        Text {
                            height: whenFlow.lineHeight
                            verticalAlignment: Text.AlignVCenter
                            text: "at"
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                        NumberBox {
                            id: hourBox
                            name: "Hour"
                            objectName: "crewCalendarHour"
                            from: 0
                            to: 23
                            value: editor.model ? editor.model.hour : 9
                            textFromValue: value => (value < 10 ? "0" : "") + value
                            onValueModified: editor.model.setTime(value, minuteBox.value)
                        }
                        Text {
                            height: whenFlow.lineHeight
                            verticalAlignment: Text.AlignVCenter
                            text: ":"
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }
                        NumberBox {
                            id: minuteBox
                            name: "Minute"
                            objectName: "crewCalendarMinute"
                            from: 0
                            to: 59
                            value: editor.model ? editor.model.minute : 0
                            textFromValue: value => (value < 10 ? "0" : "") + value
                            onValueModified: editor.model.setTime(hourBox.value, value)
                        }
                    }
                }

                FieldLabel { text: "When it’s due"; Layout.topMargin: 9 }
                Rectangle {
                    objectName: "crewCalendarRunMode"
                    implicitWidth: runModeRow.implicitWidth + 6
                    implicitHeight: runModeRow.implicitHeight + 6
                    radius: 10
                    color: Kit.Palette.page
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "When it’s due"
                    Row {
                        id: runModeRow
                        x: 3
                        y: 3
                        spacing: 2
                        Segment {
                            inset: 11
                            title: "Run on its own"
                            selected: editor.model !== null && !editor.model.asksFirst
                            action: () => editor.model.setAsksFirst(false)
                        }
                        Segment {
                            inset: 11
                            title: "Ask me first"
                            selected: editor.model !== null && editor.model.asksFirst
                            action: () => editor.model.setAsksFirst(true)
                        }
                    }
                }
                Text {
                    objectName: "crewCalendarRunModeNote"
                    Layout.fillWidth: true
                    text: editor.model ? editor.model.runModeNote : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
            }
        }

        // ---- The summary card ----
        Rectangle {
            objectName: "crewCalendarSummary"
            Layout.preferredWidth: 220
            Layout.fillHeight: true
            radius: 20
            color: Kit.Palette.page
            Accessible.role: Accessible.StaticText
            Accessible.name: (editor.model ? editor.model.sentence : "") + " Next three: " + (editor.summary.next ?? []).join(", ")

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 0
                // The card speaks as one element (its name above).
                Accessible.ignored: true

                Rectangle {
                    Layout.preferredWidth: 102
                    Layout.preferredHeight: 102
                    radius: 51
                    color: Kit.Palette.surface
                    CrewFace {
                        visible: editor.summary.hasMember ?? false
                        anchors.centerIn: parent
                        face: editor.summary.face ?? ""
                        name: editor.summary.name ?? ""
                        size: 92
                    }
                    Rectangle {
                        visible: !(editor.summary.hasMember ?? false)
                        anchors.centerIn: parent
                        width: 92
                        height: 92
                        radius: 46
                        color: Kit.Palette.page
                        LineGlyph {
                            anchors.centerIn: parent
                            pathData: "M12.2 8a3.2 3.2 0 1 1-6.4 0a3.2 3.2 0 1 1 6.4 0M3 19.5a6 6 0 0 1 12 0M19.3 9.2a2.4 2.4 0 1 1-4.8 0a2.4 2.4 0 1 1 4.8 0M17.2 14.6a4.6 4.6 0 0 1 3.8 4.9"
                            size: 34
                            lineWidth: 1.6
                            color: Kit.Palette.secondaryText
                        }
                    }
                }
                Text {
                    objectName: "crewCalendarSummaryName"
                    visible: editor.summary.hasMember ?? false
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: editor.summary.name ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: LanternTextFit.tracked(BrandFonts.sans(22, Font.Bold), -0.66)
                    color: Kit.Palette.ink
                }
                Text {
                    visible: (editor.summary.hasMember ?? false) && (editor.summary.title ?? "").length > 0
                    Layout.fillWidth: true
                    text: editor.summary.title ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: BrandFonts.sans(13, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
                Text {
                    Layout.topMargin: 18
                    Layout.bottomMargin: 4
                    text: "IN PLAIN WORDS"
                    textFormat: Text.PlainText
                    font: LanternTextFit.tracked(BrandFonts.sans(11.5, Font.DemiBold), 0.7)
                    color: Kit.Palette.accentText
                }
                Text {
                    id: sentence
                    objectName: "crewCalendarSentence"
                    // The model escapes every outside character and writes only the placeholders' colour.
                    Layout.fillWidth: true
                    text: editor.model ? editor.model.sentenceMarkup : ""
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 24
                    font: LanternTextFit.tracked(BrandFonts.sans(17, Font.DemiBold), -0.17)
                    color: Kit.Palette.ink
                }
                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: 18
                }
                Text {
                    text: "Next three"
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11.5, Font.DemiBold)
                    color: Kit.Palette.secondaryText
                    Layout.bottomMargin: 6
                }
                Text {
                    objectName: "crewCalendarPassed"
                    visible: (editor.summary.next ?? []).length === 0
                    text: editor.model ? editor.model.passedText : ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
                Repeater {
                    model: (editor.summary.next ?? []).length
                    delegate: Text {
                        required property int index
                        objectName: "crewCalendarNextRun"
                        Layout.topMargin: index > 0 ? 3 : 0
                        text: editor.summary.next[index] ?? ""
                        textFormat: Text.PlainText
                        font: BrandFonts.mono(11.5)
                        color: Kit.Palette.ink
                    }
                }
            }
        }
    }

    // The one-off day's month grid, from this month on.
    Popup {
        id: monthPopup
        objectName: "crewCalendarMonth"
        parent: dayButton
        y: dayButton.height + 4
        padding: 10
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: monthGridView.forceActiveFocus()
        background: Rectangle {
            radius: 10
            color: Kit.Palette.surface
            border.width: 1
            border.color: Kit.Palette.border
        }
        contentItem: Column {
            id: monthGridView
            spacing: 6
            RowLayout {
                width: 7 * 32
                LanternPress {
                    objectName: "crewCalendarMonthBack"
                    implicitWidth: 24
                    implicitHeight: 24
                    focusRadius: 12
                    enabled: editor.monthGrid.canGoBack ?? false
                    opacity: enabled ? 1 : 0.35
                    action: () => editor.model.moveMonth(-1)
                    Accessible.name: "Previous month"
                    LineGlyph { anchors.centerIn: parent; pathData: Glyphs.chevron; size: 13; rotation: 90; color: Kit.Palette.ink }
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: editor.monthGrid.title ?? ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.DemiBold)
                    color: Kit.Palette.ink
                }
                LanternPress {
                    objectName: "crewCalendarMonthNext"
                    implicitWidth: 24
                    implicitHeight: 24
                    focusRadius: 12
                    action: () => editor.model.moveMonth(1)
                    Accessible.name: "Next month"
                    LineGlyph { anchors.centerIn: parent; pathData: Glyphs.chevron; size: 13; rotation: -90; color: Kit.Palette.ink }
                }
            }
            Grid {
                columns: 7
                spacing: 2
                Repeater {
                    model: (editor.monthGrid.weekdays ?? []).length
                    delegate: Text {
                        required property int index
                        width: 30
                        horizontalAlignment: Text.AlignHCenter
                        text: editor.monthGrid.weekdays[index] ?? ""
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(10.5, Font.Normal)
                        color: Kit.Palette.secondaryText
                    }
                }
                Repeater {
                    model: (editor.monthGrid.cells ?? []).length
                    delegate: LanternPress {
                        id: cell
                        required property int index
                        readonly property var modelData: editor.monthGrid.cells[index] ?? ({})
                        width: 30
                        height: 26
                        focusRadius: 6
                        visible: (cell.modelData.number ?? 0) > 0
                        enabled: cell.modelData.enabled ?? false
                        action: () => {
                            editor.model.chooseDay(cell.modelData.number);
                            monthPopup.close();
                        }
                        Accessible.name: cell.modelData.label ?? ""
                        Accessible.selected: cell.modelData.selected ?? false
                        Rectangle {
                            width: cell.width
                            height: cell.height
                            radius: 6
                            color: cell.modelData.selected ? Kit.Palette.accentTint : "transparent"
                            Text {
                                anchors.centerIn: parent
                                text: String(cell.modelData.number ?? "")
                                textFormat: Text.PlainText
                                font: BrandFonts.sansNS(12.5, Font.Normal, true)
                                color: cell.enabled ? Kit.Palette.ink : Kit.Palette.tertiaryText
                            }
                        }
                    }
                }
            }
        }
    }
}
