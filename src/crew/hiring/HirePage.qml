import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Settings
import Tarnwick.Community
import Tarnwick.Hiring
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The hire page in the crew section: the pick, charter and done steps of one hire, and the library's two
// sheets over them. Every text, mark and rule is the model's.
//
//     HirePage { model: hireView }
Rectangle {
    id: page

    required property HireView model
    readonly property var texts: model.texts
    readonly property bool sheetOpen: model.sheet.length > 0

    objectName: "hirePage"
    color: Palette.surface

    // The page's Return waits while the focus is on a control that takes Return itself: a button, a tile, a row
    // of the sidebar, the job field (its own line breaks). Asked of the window rather than kept from the
    // controls' focus changes: a control goes with its step while it holds the focus, and says nothing then.
    readonly property bool focusTakesReturn: LanternFocus.takesReturn(Window.activeFocusItem)

    // One pair of keys for the whole page (a step's own shortcuts would outlive it while it is torn down, and two
    // shortcuts on one key cancel each other out). The sheets bind these keys while one is open.
    Shortcut {
        objectName: "hireReturnKey"
        sequences: ["Return", "Enter"]
        enabled: !page.sheetOpen && !page.focusTakesReturn && page.model.hasPrimaryAction
        onActivated: page.model.primaryAction()
    }
    Shortcut {
        objectName: "hireEscapeKey"
        sequences: ["Escape"]
        enabled: !page.sheetOpen && page.model.hasCancelAction
        onActivated: page.model.cancelAction()
    }

    // Set when the step about to come should take the focus: the step that goes held it (or it was dropped). The
    // new step's control that carries it on gets it once it is laid out: its `entry` (the button Return presses
    // there), else its first control. Each step is a panel named by its title, said as the focus moves in.
    property bool focusNextStep: false

    Loader {
        id: stepLoader
        objectName: "hireStepLoader"
        anchors.fill: parent
        onLoaded: {
            if (page.focusNextStep) {
                page.focusNextStep = false
                // A sheet opened meanwhile keeps the focus it took; it gives the focus back to its opener.
                Qt.callLater(() => {
                    const step = stepLoader.item
                    if (step !== null && !page.sheetOpen)
                        LanternFocus.focusOr(step.entry ?? null, step)
                })
            }
        }
    }

    // The step shown follows the model, set here rather than bound: the model reports all its changes at once,
    // and the steps themselves report some while the loader swaps them (the pick step places its row as it is
    // made). A change reported mid-swap is taken once the swap is through.
    property bool swappingStep: false
    function wantedStep() {
        return page.model.stepName === "pick" ? pickStep
               : !page.model.hasChosenRole ? null
               : page.model.stepName === "charter" ? charterStep : doneStep
    }
    function showStep() {
        const wanted = page.wantedStep()
        if (wanted === stepLoader.sourceComponent)
            return
        if (page.swappingStep) {
            Qt.callLater(page.showStep)
            return
        }
        page.swappingStep = true
        if (stepLoader.item !== null && LanternFocus.keepsFocus(stepLoader.item))
            page.focusNextStep = true
        stepLoader.sourceComponent = wanted
        page.swappingStep = false
    }
    Connections {
        target: page.model
        function onChanged() {
            page.showStep()
        }
    }
    Component.onCompleted: showStep()

    // A row of tiles that scrolls sideways. Every tile is made, in order, so the arrow keys walk the whole row (one
    // Tab stop, given as each tile's `group`); the tile that takes the focus is scrolled into view.
    component TileStrip: Flickable {
        id: strip

        /// The item holding the tiles: their group.
        readonly property Item row: tiles

        /// How many tiles the row holds.
        property int count: 0
        /// The tile: a HireTile given `index`.
        property alias tile: repeater.delegate
        /// The distance from one tile's leading edge to the next one's.
        readonly property real stride: HireKit.tileWidth + tiles.spacing

        /// The row moved to show the focused tile.
        signal revealed()

        // The tile at the leading edge: the first one while the row rests at its start margin.
        function leadingTile() {
            if (count === 0)
                return -1
            return Math.min(count - 1, Math.floor((Math.max(contentX, 0) + 1) / stride))
        }
        function clampedX(x) {
            return Math.max(-leftMargin, Math.min(x, contentWidth + rightMargin - width))
        }
        // Puts the tile at `index` at the leading edge, the first one at the start margin.
        function positionAtIndex(index) {
            contentX = index <= 0 ? -leftMargin : clampedX(index * stride)
        }
        // Scrolls just enough that `item`, a tile, lies wholly inside the row.
        function reveal(item) {
            if (LanternFocus.reveal(strip, item, 0))
                strip.revealed()
        }

        implicitHeight: HireKit.tileArchHeight + 70
        contentWidth: tiles.width
        contentHeight: height
        leftMargin: 32
        rightMargin: 32
        contentX: -leftMargin
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: tiles
            height: strip.height
            spacing: 2

            Repeater {
                id: repeater
                model: strip.count
                onItemAdded: (index, item) => item.control.activeFocusChanged.connect(() => {
                    if (item.control.activeFocus)
                        strip.reveal(item)
                })
            }
        }
    }

    // ---- Pick ----------------------------------------------------------------------------------------------
    Component {
        id: pickStep

        Flickable {
            id: scroller
            objectName: "hirePickStep"
            Accessible.role: Accessible.Pane
            Accessible.name: [page.texts.stageTop ?? "", page.texts.stageAccent ?? ""].join(" ").trim()
            contentHeight: pickColumn.implicitHeight
            clip: true
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            ScrollBar.vertical: LanternScrollBar { name: page.texts.hireTitle ?? ""; policy: ScrollBar.AsNeeded }
            Component.onCompleted: page.model.pickShown()
            // A card or tile that takes the focus below the fold is scrolled up into view.
            LanternFocusReveal { flickable: scroller }

            Connections {
                target: page.model
                function onNameFocusRequested() {
                    Qt.callLater(() => { if (nameField.visible) nameField.forceActiveFocus() })
                }
            }


            ColumnLayout {
                id: pickColumn
                width: scroller.width
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: stage.implicitHeight
                    color: LanternPalette.page

                    LanternScene {
                        id: stage
                        objectName: "hireStage"
                        width: parent.width
                        topLine: page.texts.stageTop ?? ""
                        accent: page.texts.stageAccent ?? ""
                        art: HireArch {
                            face: page.texts.stageFace ?? ""
                            name: page.texts.stageName ?? ""
                            width: 120
                            height: 156
                        }
                        actions: page.texts.stageOnCrew ? onCrewBadge : hireButton
                    }
                    Component { id: onCrewBadge; HireOnCrew { objectName: "hireStageOnCrew" } }
                    Component {
                        id: hireButton
                        LanternActions {
                            LanternButton {
                                objectName: "hireStageButton"
                                title: page.texts.hireTitle ?? ""
                                primary: true
                                Accessible.name: title
                                onClicked: page.model.goToCharter()
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    spacing: 6
                    LanternSectionHeader {
                        objectName: "hireHeading"
                        Layout.fillWidth: true
                        title: page.texts.heading
                    }
                    Repeater {
                        model: 2
                        LanternPress {
                            id: arrow
                            required property int index
                            readonly property bool back: index === 0
                            objectName: back ? "hireRowBack" : "hireRowForward"
                            depth: 0.97
                            focusRadius: 13
                            enabled: back ? page.model.canGoBack : page.model.canGoForward
                            opacity: enabled ? 1 : 0.35
                            Accessible.name: back ? page.texts.earlier : page.texts.further
                            action: () => page.model.scrollRow(back ? -1 : 1)
                            Rectangle {
                                implicitWidth: 26
                                implicitHeight: 26
                                radius: 13
                                color: LanternPalette.page
                                LineGlyph {
                                    anchors.centerIn: parent
                                    pathData: Glyphs.chevron
                                    size: 14
                                    lineWidth: 2.2
                                    color: LanternPalette.ink
                                    rotation: arrow.back ? 90 : -90
                                }
                            }
                        }
                    }
                }

                TileStrip {
                    id: roleRow
                    objectName: "hireRoleRow"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    count: page.model.roleCount
                    tile: Component {
                        HireTile {
                            required property int index
                            readonly property var modelData: page.model.roleTiles[index]
                            face: modelData.face
                            name: modelData.name
                            job: modelData.job
                            selected: modelData.selected
                            hired: modelData.hired
                            empty: modelData.empty
                            group: roleRow.row
                            action: () => page.model.selectRole(index)
                        }
                    }
                    function place() {
                        positionAtIndex(page.model.leadingIndex)
                    }
                    Component.onCompleted: Qt.callLater(place)
                    onRevealed: page.model.setLeadingIndex(leadingTile())
                    Connections {
                        target: page.model
                        function onChanged() {
                            if (!roleRow.moving && roleRow.leadingTile() !== page.model.leadingIndex)
                                roleRow.place()
                        }
                    }
                    onMovementEnded: {
                        const at = leadingTile()
                        if (at >= 0)
                            page.model.setLeadingIndex(at)
                    }
                }

                LanternText {
                    objectName: "hireUnreachable"
                    visible: page.model.communityState === "unreachable"
                    Layout.topMargin: 14
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    text: page.texts.unreachable
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5)
                    color: LanternPalette.secondaryText
                }

                ColumnLayout {
                    objectName: "hireCommunity"
                    visible: page.model.communityState === "members"
                    Layout.topMargin: 14
                    Layout.fillWidth: true
                    spacing: 6
                    LanternSectionHeader {
                        Layout.leftMargin: 32
                        Layout.rightMargin: 32
                        Layout.fillWidth: true
                        title: page.texts.communityHeader
                    }
                    TileStrip {
                        id: communityRow
                        objectName: "hireCommunityRow"
                        Layout.fillWidth: true
                        count: page.model.communityCount
                        tile: Component {
                            HireTile {
                                required property int index
                                readonly property var modelData: page.model.communityTiles[index]
                                face: modelData.face
                                name: modelData.name
                                job: modelData.job
                                selected: modelData.selected
                                hired: modelData.hired
                                group: communityRow.row
                                action: () => page.model.selectCommunity(index)
                            }
                        }
                    }
                }

                CardBackground {
                    objectName: "hireCard"
                    visible: !page.model.someoneNewChosen
                    radius: 14
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    implicitHeight: cardColumn.implicitHeight + 32

                    ColumnLayout {
                        id: cardColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 0
                        LanternText {
                            objectName: "hireCardFirst"
                            Layout.fillWidth: true
                            text: page.texts.cardFirst ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: page.texts.cardQuoteFirst ? BrandFonts.sans(14, Font.Medium)
                                  : LanternTextFit.tracked(BrandFonts.sans(11, Font.DemiBold), 0.7)
                            color: Palette.accentText
                        }
                        LanternText {
                            objectName: "hireCardDoes"
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            text: page.texts.cardDoes ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(14.5, Font.DemiBold)
                            color: LanternPalette.ink
                        }
                        LanternText {
                            Layout.fillWidth: true
                            Layout.topMargin: 3
                            text: page.texts.cardWorks ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeight: 1.1
                            font: BrandFonts.sans(12.5)
                            color: LanternPalette.secondaryText
                        }
                        RowLayout {
                            Layout.topMargin: 12
                            Layout.fillWidth: true
                            spacing: 10
                            LanternText {
                                objectName: "hireAskLabel"
                                text: page.texts.askLabel ?? ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12, Font.DemiBold)
                                color: LanternPalette.secondaryText
                            }
                            HireFirstJob {
                                Layout.fillWidth: true
                                text: page.texts.firstJob ?? ""
                            }
                        }
                        LanternText {
                            objectName: "hireCommunityNote"
                            visible: page.model.communityChosen
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            text: page.texts.communityNote ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12)
                            color: LanternPalette.secondaryText
                        }
                        LanternText {
                            objectName: "hireCardFailure"
                            visible: page.model.failure.length > 0
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            text: page.model.failure
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.danger
                        }
                    }
                }

                CardBackground {
                    objectName: "hireForm"
                    visible: page.model.someoneNewChosen
                    radius: 14
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    implicitHeight: formColumn.implicitHeight + 32

                    ColumnLayout {
                        id: formColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 8
                        TextField {
                            id: nameField
                            objectName: "hireNameField"
                            Layout.fillWidth: true
                            text: page.model.newName
                            placeholderText: page.texts.namePlaceholder
                            font: BrandFonts.sans(17, Font.Bold)
                            color: LanternPalette.ink
                            leftPadding: 11
                            rightPadding: 11
                            topPadding: 8
                            bottomPadding: 8
                            Accessible.name: "Name"
                            background: Rectangle {
                                radius: 10
                                color: LanternPalette.quietCard
                                border.width: 1
                                border.color: LanternPalette.cardBorder
                                LanternFocusRing { target: nameField; radius: 10 }
                            }
                            onTextEdited: page.model.newName = text
                            onActiveFocusChanged: page.model.setNameFocused(activeFocus)
                            // The field goes with its step without a focus change.
                            Component.onDestruction: if (page.model && activeFocus) page.model.setNameFocused(false)
                        }
                        TextArea {
                            id: jobField
                            objectName: "hireJobField"
                            Layout.fillWidth: true
                            text: page.model.newJob
                            placeholderText: page.texts.jobPlaceholder
                            font: BrandFonts.sans(13.5)
                            color: LanternPalette.ink
                            wrapMode: TextEdit.Wrap
                            leftPadding: 11
                            rightPadding: 11
                            topPadding: 8
                            bottomPadding: 8
                            implicitHeight: 2 * fontMetrics.lineSpacing + 16
                            Layout.preferredHeight: implicitHeight
                            Accessible.name: "Job"
                            KeyNavigation.priority: KeyNavigation.BeforeItem
                            KeyNavigation.tab: nextItemInFocusChain(true)
                            FontMetrics { id: fontMetrics; font: jobField.font }
                            background: Rectangle {
                                radius: 10
                                color: LanternPalette.quietCard
                                border.width: 1
                                border.color: LanternPalette.cardBorder
                                LanternFocusRing { target: jobField; radius: 10 }
                            }
                            onTextChanged: if (text !== page.model.newJob) page.model.newJob = text
                        }
                        LanternText {
                            Layout.fillWidth: true
                            Layout.topMargin: 2
                            text: page.texts.formNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: LanternPalette.secondaryText
                        }
                        LanternText {
                            objectName: "hireFormFailure"
                            visible: page.model.failure.length > 0
                            Layout.fillWidth: true
                            text: page.model.failure
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.danger
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    spacing: 8
                    LanternText {
                        text: page.texts.requestLine
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5)
                        color: LanternPalette.secondaryText
                    }
                    LanternPress {
                        id: requestLink
                        objectName: "hireRequestLink"
                        depth: 0.97
                        Accessible.name: page.texts.requestLinkName
                        Accessible.description: page.texts.requestHint
                        action: () => {
                            requestSheet.opener = requestLink
                            page.model.showRequest()
                        }
                        Text {
                            text: page.texts.requestLink
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.accentText
                        }
                    }
                    Item { Layout.fillWidth: true }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    Layout.bottomMargin: 24
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    spacing: 8
                    LineGlyph {
                        pathData: "M12.2 8a3.2 3.2 0 1 1-6.4 0a3.2 3.2 0 1 1 6.4 0M3 19.5a6 6 0 0 1 12 0M19.3 9.2a2.4 2.4 0 1 1-4.8 0a2.4 2.4 0 1 1 4.8 0M17.2 14.6a4.6 4.6 0 0 1 3.8 4.9"
                        size: 15
                        lineWidth: 1.8
                        color: LanternPalette.secondaryText
                    }
                    LanternText {
                        Layout.fillWidth: true
                        text: page.texts.teamsLine
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5)
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 12.5 * 0.9
                        elide: Text.ElideRight
                        color: LanternPalette.secondaryText
                    }
                    LanternPress {
                        objectName: "hireTeamsLink"
                        Layout.leftMargin: 8
                        depth: 0.97
                        Accessible.name: page.texts.teamsLinkName
                        Accessible.description: page.texts.teamsHint
                        action: () => page.model.openTeams()
                        Text {
                            text: page.texts.teamsLink
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.accentText
                        }
                    }
                }
            }
        }
    }

    // ---- Charter -------------------------------------------------------------------------------------------
    Component {
        id: charterStep

        ColumnLayout {
            id: charterRoot
            objectName: "hireCharterStep"
            spacing: 20
            // Return on the charter hires: the focus comes in on the button that does.
            readonly property Item entry: charterHire
            Accessible.role: Accessible.Pane
            Accessible.name: page.texts.charterTitle ?? ""


            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 52
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: 16
                LanternPageTitle {
                    objectName: "hireCharterTitle"
                    Layout.fillWidth: true
                    title: page.texts.charterTitle ?? ""
                    about: page.texts.charterNote ?? ""
                }
                LanternActions {
                    Layout.alignment: Qt.AlignTop
                    LanternButton {
                        objectName: "hireCharterBack"
                        title: page.texts.back
                        Accessible.name: title
                        onClicked: page.model.backToPick()
                    }
                    LanternButton {
                        id: charterHire
                        objectName: "hireCharterHire"
                        title: page.texts.charterHire ?? ""
                        primary: true
                        Accessible.name: title
                        onClicked: page.model.hire()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.bottomMargin: 24
                spacing: 16

                CardBackground {
                    radius: 14
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Flickable {
                        id: previewScroll
                        width: parent.width
                        height: parent.height
                        contentHeight: preview.implicitHeight + 32
                        clip: true
                        ScrollBar.vertical: LanternScrollBar {
                            name: page.texts.charterTitle ?? ""
                            policy: ScrollBar.AlwaysOn
                        }
                        TextEdit {
                            id: preview
                            objectName: "hireCharterPreview"
                            x: 16
                            y: 16
                            width: previewScroll.width - 32
                            text: page.texts.preview ?? ""
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            selectByKeyboard: true
                            activeFocusOnTab: true
                            wrapMode: TextEdit.Wrap
                            font: BrandFonts.mono(11)
                            color: LanternPalette.ink
                            selectionColor: Palette.accentTint
                            selectedTextColor: LanternPalette.ink
                            // Escape goes back while the charter is read, as it does everywhere on the step: the
                            // text area takes the key before the page's shortcut sees it.
                            Keys.onEscapePressed: event => {
                                if (!page.sheetOpen && page.model.hasCancelAction)
                                    page.model.cancelAction()
                                else
                                    event.accepted = false
                            }
                            // A text to read, not to edit: read-only, so a reader does not offer to type into it.
                            Accessible.role: Accessible.EditableText
                            Accessible.readOnly: true
                            Accessible.multiLine: true
                            Accessible.name: page.texts.charterTitle ?? ""
                            LanternFocusRing { target: preview; radius: 6; inset: -6 }
                        }
                    }
                }

                ColumnLayout {
                    Layout.preferredWidth: 196
                    Layout.maximumWidth: 196
                    Layout.fillHeight: true
                    spacing: 0
                    HireArch {
                        Layout.topMargin: 4
                        face: page.texts.face ?? ""
                        name: page.texts.name ?? ""
                        width: 72
                        height: 90
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 90
                    }
                    LanternText {
                        objectName: "hireCharterName"
                        Layout.topMargin: 12
                        Layout.fillWidth: true
                        text: page.texts.name ?? ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: LanternTextFit.tracked(BrandFonts.sans(20, Font.Bold), -0.6)
                        color: LanternPalette.ink
                    }
                    LanternText {
                        Layout.fillWidth: true
                        text: page.texts.title ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(13)
                        color: LanternPalette.secondaryText
                    }
                    LanternText {
                        objectName: "hireCharterByline"
                        visible: page.model.communityChosen
                        Layout.topMargin: 2
                        Layout.fillWidth: true
                        text: page.texts.byline ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.accentText
                    }
                    LanternText {
                        Layout.topMargin: 20
                        text: page.texts.thinksWith
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12, Font.DemiBold)
                        color: LanternPalette.secondaryText
                    }
                    LanternComboBox {
                        id: modelPicker
                        objectName: "hireModelPicker"
                        name: page.texts.thinksWith
                        Layout.topMargin: 4
                        model: page.model.modelLabels
                        currentIndex: page.model.modelIndex
                        font: BrandFonts.sans(12.5)
                        // The shown choice is a plain text out of the tree (the style's own is an unnamed text
                        // field): the name carries it.
                        Accessible.name: modelPicker.displayText.length > 0
                                         ? page.texts.thinksWith + ", " + modelPicker.displayText : page.texts.thinksWith
                        onActivated: index => page.model.modelIndex = index
                        contentItem: Text {
                            objectName: "hireModelPickerText"
                            leftPadding: modelPicker.mirrored ? 1 : 12
                            rightPadding: modelPicker.mirrored ? 12 : 1
                            text: modelPicker.displayText
                            textFormat: Text.PlainText
                            font: modelPicker.font
                            color: modelPicker.palette.text
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        LanternFocusRing { target: modelPicker; radius: 6 }
                    }
                    LanternText {
                        Layout.topMargin: 6
                        Layout.fillWidth: true
                        text: page.texts.plan
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: LanternPalette.secondaryText
                    }
                    Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
                    LanternText {
                        objectName: "hireCharterFileLine"
                        Layout.fillWidth: true
                        text: page.texts.fileLine ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.1
                        font: BrandFonts.sans(12)
                        color: LanternPalette.secondaryText
                    }
                    LanternText {
                        objectName: "hireCharterFailure"
                        visible: page.model.failure.length > 0
                        Layout.topMargin: 8
                        Layout.fillWidth: true
                        text: page.model.failure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.danger
                    }
                }
            }
        }
    }

    // ---- Done ----------------------------------------------------------------------------------------------
    Component {
        id: doneStep

        Flickable {
            id: doneScroll
            objectName: "hireDoneStep"
            Accessible.role: Accessible.Pane
            Accessible.name: [page.texts.name ?? "", page.texts.onCrewAccent ?? ""].join(" ").trim()
            contentHeight: doneColumn.implicitHeight
            clip: true
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            LanternFocusReveal { flickable: doneScroll }


            ColumnLayout {
                id: doneColumn
                width: doneScroll.width
                spacing: 0

                LanternScene {
                    objectName: "hireDoneScene"
                    Layout.fillWidth: true
                    topLine: page.texts.name ?? ""
                    accent: page.texts.onCrewAccent
                    art: Item {
                        implicitWidth: 120
                        implicitHeight: 156
                        HireArch {
                            anchors.fill: parent
                            face: page.texts.face ?? ""
                            name: page.texts.name ?? ""
                        }
                        Rectangle {
                            objectName: "hireDoneBadge"
                            width: 32
                            height: 32
                            radius: 16
                            x: parent.width - width / 2 + 8
                            y: -height / 2 + 14
                            color: Palette.goodTint
                            border.width: 3
                            border.color: LanternPalette.page
                            Accessible.ignored: true
                            LineGlyph {
                                anchors.centerIn: parent
                                pathData: "M5 12.5l4.5 4.5L19 7.5"
                                size: 16
                                lineWidth: 2.6
                                color: Palette.good
                            }
                        }
                    }
                    actions: LanternActions {
                        LanternButton {
                            objectName: "hireBackToToday"
                            title: page.texts.backToToday
                            primary: true
                            Accessible.name: title
                            onClicked: page.model.closePage()
                        }
                        LanternButton {
                            objectName: "hireAnother"
                            title: page.texts.hireAnother
                            Accessible.name: title
                            // The pick step that comes back takes the focus this step's going drops.
                            onClicked: {
                                page.focusNextStep = true
                                page.model.hireAnother()
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    Layout.bottomMargin: 24
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    spacing: 12

                    LanternSectionHeader {
                        Layout.fillWidth: true
                        title: page.texts.firstJobHeader
                    }

                    CardBackground {
                        radius: 14
                        Layout.fillWidth: true
                        implicitHeight: jobColumn.implicitHeight + 32
                        ColumnLayout {
                            id: jobColumn
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 10
                            LanternText {
                                objectName: "hireDoneSentence"
                                Layout.fillWidth: true
                                text: page.texts.doneSentence ?? ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(13.5)
                                color: LanternPalette.ink
                            }
                            HireFirstJob {
                                Layout.fillWidth: true
                                text: page.texts.firstJob ?? ""
                            }
                            LanternText {
                                Layout.fillWidth: true
                                text: page.texts.doneNote
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: BrandFonts.sans(12.5)
                                color: LanternPalette.secondaryText
                            }
                        }
                    }

                    CardBackground {
                        objectName: "hireShareCard"
                        visible: page.model.someoneNewChosen
                        radius: 14
                        Layout.fillWidth: true
                        implicitHeight: shareRow.implicitHeight + 28
                        RowLayout {
                            id: shareRow
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 14
                            PembleSprite {
                                walking: false
                                scaleFactor: 0.6
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                LanternText {
                                    objectName: "hireShareQuestion"
                                    Layout.fillWidth: true
                                    text: page.texts.shareQuestion ?? ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: BrandFonts.sans(13.5, Font.DemiBold)
                                    color: LanternPalette.ink
                                }
                                LanternText {
                                    Layout.fillWidth: true
                                    text: page.texts.shareNote
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: BrandFonts.sans(12.5)
                                    color: LanternPalette.secondaryText
                                }
                            }
                            Rectangle {
                                implicitWidth: shareButton.implicitWidth + 8
                                implicitHeight: shareButton.implicitHeight + 8
                                radius: height / 2
                                color: LanternPalette.tray
                                LanternButton {
                                    id: shareButton
                                    objectName: "hireShareButton"
                                    anchors.centerIn: parent
                                    title: page.texts.shareButton
                                    Accessible.name: title
                                    onClicked: {
                                        submitSheet.opener = shareButton
                                        page.model.showSubmit()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Sheets ------------------------------------------------------------------------------------------------
    // The model says which sheet is up; closing one by any means tells the model. Each sheet is given its form as
    // it opens (the form is made anew for each showing), and the control that opened it takes the focus back.
    function syncSheets() {
        if (model.sheet === "submit") {
            submitSheet.model = page.model.submitForm()
            submitSheet.open()
        } else {
            submitSheet.close()
        }
        if (model.sheet === "request") {
            requestSheet.model = page.model.requestForm()
            requestSheet.open()
        } else {
            requestSheet.close()
        }
    }
    Connections {
        target: page.model
        function onChanged() { page.syncSheets() }
    }

    CommunitySubmitSheet {
        id: submitSheet
        objectName: "hireSubmitSheet"
        onClosed: if (page.model.sheet === "submit") page.model.dismissSheet()
    }

    CommunityRequestSheet {
        id: requestSheet
        objectName: "hireRequestSheet"
        onClosed: if (page.model.sheet === "request") page.model.dismissSheet()
    }
}
