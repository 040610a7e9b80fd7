import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Sounds
import QtQuick
import QtQml
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts

// The Sounds page: the pack hero and strip, then the tools card (first while sounds are off), the own-hooks
// banner, the moments, the quiet times and the foot note, all bound to one SoundsPane. The settings view keeps
// the page alive: it reads its state again when built and each time it becomes `current`.
//
//     SoundsPage { pane: soundsPane; current: view.tab === "sounds" }
SettingsPageFrame {
    id: page

    required property SoundsPane pane
    property bool current: true
    readonly property var texts: pane.texts
    readonly property bool soundsOn: pane.enabled
    readonly property var hero: pane.hero
    /// The shared sound menu and file dialog, for tests and tools.
    readonly property alias soundMenu: menu
    readonly property alias fileDialog: dialog
    readonly property alias reviewPopup: review

    objectName: "settingsSoundsPage"
    title: texts.title
    margins: false
    spacing: 0

    Component.onCompleted: {
        if (page.width > 0) {
            page.pane.pageWidth = page.width;
        }
        page.pane.refresh();
    }
    onCurrentChanged: {
        if (page.current) {
            page.pane.refresh();
        }
    }
    onWidthChanged: {
        if (page.width > 0) {
            page.pane.pageWidth = page.width;
        }
    }

    // A tool's switch pressed: it holds the focus through the change. Sounds turning on or off move the tools
    // card, which is built anew in its other place; the new switch of the same tool takes the focus back there
    // (see the cards' onLoaded), so the user stays on the switch they pressed and hears its new state. A tool
    // turned off that is not found here leaves the list: the focus goes to the first switch then.
    property string toolInHand
    function toggleTool(toolSwitch) {
        const tool = toolSwitch.row.tool;
        toolSwitch.forceActiveFocus();
        page.toolInHand = tool;
        page.pane.toggleTool(tool, toolSwitch.row.on);
        page.toolInHand = "";
        const card = page.soundsOn ? toolsLast.item : toolsFirst.item;
        const holder = card ? (card.switchFor(tool) || card.firstSwitch()) : null;
        if (holder && !holder.activeFocus) {
            holder.forceActiveFocus();
        }
    }
    function takeBackFocus(card) {
        const toolSwitch = card && page.toolInHand.length > 0 ? card.switchFor(page.toolInHand) : null;
        if (toolSwitch) {
            toolSwitch.forceActiveFocus();
        }
    }

    // ---- The hero ---------------------------------------------------------------------------------------

    LanternScene {
        id: scene
        objectName: "soundsHero"
        width: parent.width
        topLine: page.hero.top
        accent: page.hero.accent

        // Another pack in the hero fades in over 0.22 s; the first one simply shows.
        property string shownId: page.hero.id
        property string lastId
        onShownIdChanged: {
            const previous = scene.lastId;
            scene.lastId = scene.shownId;
            if (previous.length === 0 || previous === scene.shownId) {
                return;
            }
            fade.stop();
            if (!Appearance.reduceMotion) {
                scene.opacity = 0;
                fade.start();
            }
        }
        Component.onCompleted: scene.lastId = scene.shownId
        NumberAnimation {
            id: fade
            target: scene
            property: "opacity"
            to: 1
            duration: 220
            easing.type: Easing.InOutQuad
        }

        art: SoundPackArt {
            objectName: "soundsHeroArt"
            pack: page.hero.pack
            artWidth: page.pane.artWidth
            radius: 12
            glow: true
        }
        actions: LanternActions {
            objectName: "soundsHeroActions"

            LanternButton {
                objectName: "soundsHeroUse"
                visible: !page.hero.inUse
                primary: true
                title: page.hero.useTitle
                Accessible.name: page.hero.useAccessibleName
                action: () => page.pane.usePack(page.hero.id)
            }
            LanternButton {
                objectName: "soundsHeroSample"
                primary: page.hero.inUse
                title: page.hero.sampleTitle
                Accessible.name: page.hero.sampleAccessibleName
                action: () => page.pane.playSample(page.hero.id)
            }
            SoundPackInUse {
                objectName: "soundsHeroInUse"
                visible: page.hero.inUse
                title: page.pane.inUseTitle
            }
        }
        extra: LanternText {
            objectName: "soundsHeroDetail"
            width: Math.min(300, implicitWidth)
            text: page.hero.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(14)
            color: LanternPalette.secondaryText
        }
    }

    // ---- The packs header and strip -----------------------------------------------------------------------

    Item {
        width: parent.width
        height: 20
    }
    RowLayout {
        objectName: "soundsPacksHeader"
        x: 32
        width: parent.width - 64
        spacing: 4

        LanternSectionHeader {
            Layout.fillWidth: true
            title: page.texts.packs
        }

        Repeater {
            id: pagers
            model: [{"earlier": true}, {"earlier": false}]

            LanternPress {
                id: pager
                required property var modelData
                readonly property bool earlier: modelData.earlier
                objectName: pager.earlier ? "soundsEarlierPacks" : "soundsMorePacks"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                enabled: pager.earlier ? page.pane.canShowEarlier : page.pane.canShowMore
                opacity: enabled ? 1 : 0.35
                depth: 0.97
                focusRadius: 13
                hitShape: LanternHitShape {
                    width: pager.width
                    height: pager.height
                    radius: 13
                }
                Accessible.name: pager.earlier ? page.texts.earlierPacks : page.texts.morePacks
                action: () => pager.earlier ? page.pane.showEarlierPacks() : page.pane.showMorePacks()
                // At either end of the strip the arrow that turned off hands the focus to the other one.
                handsFocusTo: pagers.count === 2 ? pagers.itemAt(pager.earlier ? 1 : 0) : null

                Rectangle {
                    radius: 13
                    color: LanternPalette.page

                    LineGlyph {
                        anchors.centerIn: parent
                        pathData: Glyphs.chevron
                        size: 14
                        lineWidth: 2.2
                        color: LanternPalette.ink
                        rotation: pager.earlier ? 90 : -90
                    }
                }
            }
        }
    }
    Item {
        width: parent.width
        height: 6
    }

    // The strip: every tile made at once (eight of them), so scrolling creates nothing. It keeps the page's
    // margins and shows whole tiles only (its width is the model's rule); the rest scroll in by the arrows.
    Flickable {
        id: strip
        objectName: "soundsPackStrip"
        readonly property real step: page.pane.tileWidth + tiles.spacing
        readonly property int count: tileRepeater.count
        x: page.pane.stripX
        width: page.pane.stripWidth
        height: 150
        contentWidth: tiles.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // The pack that takes the focus is scrolled sideways into view.
        LanternFocusReveal { flickable: strip }

        Row {
            id: tiles
            spacing: page.pane.tileSpacing

            Repeater {
                id: tileRepeater
                model: SoundPackStyle.packs

                SoundPackTile {
                    required property var modelData
                    width: page.pane.tileWidth
                    height: strip.height
                    pack: modelData
                    showing: page.hero.id === modelData.id
                    inUse: page.pane.inUsePackId === modelData.id
                    inUseTitle: page.pane.inUseTitle
                    play: () => page.pane.playSample(modelData.id)
                    action: () => page.pane.browse(modelData.id)
                    group: tiles
                }
            }
        }

        function contentXFor(index) {
            const most = Math.max(0, contentWidth - width);
            return Math.max(0, Math.min(most, index * step));
        }
        function place(animated) {
            scroll.stop();
            const target = contentXFor(page.pane.leadingIndex);
            if (animated && !Appearance.reduceMotion) {
                scroll.to = target;
                scroll.start();
            } else {
                contentX = target;
            }
        }
        onWidthChanged: place(false)
        onContentWidthChanged: place(false)
        onMovementEnded: {
            const index = Math.round(contentX / step);
            page.pane.setLeadingIndex(Math.max(0, Math.min(count - 1, index)));
        }
        Connections {
            target: page.pane
            function onLeadingChanged() {
                strip.place(true);
            }
        }
        NumberAnimation {
            id: scroll
            objectName: "soundsPackScroll"
            target: strip
            property: "contentX"
            duration: 300
            easing.type: Easing.OutQuad
        }
    }

    // ---- The lower sections -------------------------------------------------------------------------------

    Column {
        objectName: "soundsLowerSections"
        x: 32
        width: parent.width - 64
        topPadding: 22
        bottomPadding: 26
        spacing: 18

        Loader {
            id: toolsFirst
            objectName: "soundsToolsFirst"
            active: !page.soundsOn
            visible: active
            width: parent.width
            sourceComponent: toolsCard
            onLoaded: page.takeBackFocus(item)
        }

        Rectangle {
            objectName: "soundsOwnHooksBanner"
            visible: page.pane.ownHooksText.length > 0
            width: parent.width
            height: visible ? bannerRow.implicitHeight + 20 : 0
            radius: 12
            color: Palette.warnTint

            RowLayout {
                id: bannerRow
                x: 14
                y: 10
                width: parent.width - 28
                spacing: 10

                LanternText {
                    objectName: "soundsOwnHooksText"
                    Layout.fillWidth: true
                    text: page.pane.ownHooksText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.warn
                }
                Item {
                    Layout.minimumWidth: 8
                }
                LanternPress {
                    id: reviewButton
                    objectName: "soundsOwnHooksReview"
                    depth: 0.97
                    focusInset: -3
                    focusRadius: 4
                    Accessible.name: page.texts.review
                    action: () => {
                        page.pane.reviewingOwnSounds = true;
                    }

                    Item {
                        implicitWidth: reviewLabel.implicitWidth
                        implicitHeight: reviewLabel.implicitHeight

                        Text {
                            id: reviewLabel
                            text: page.texts.review
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(12.5, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }

                        Popup {
                            id: review
                            objectName: "soundsOwnHooksPopup"
                            y: reviewButton.height + 6
                            x: Math.min(0, reviewButton.width - width)
                            width: 280
                            padding: 16
                            // Tab moves among the review's own controls while it is open.
                            focus: true
                            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                            onClosed: page.pane.reviewingOwnSounds = false
                            background: Rectangle {
                                color: Palette.surface
                                radius: 10
                                border.width: 1
                                border.color: Palette.border
                            }

                            Column {
                                width: review.availableWidth
                                spacing: 10

                                LanternText {
                                    width: parent.width
                                    text: page.texts.reviewTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: BrandFonts.sans(13, Font.DemiBold)
                                    color: Palette.ink
                                }
                                Column {
                                    spacing: 4

                                    Repeater {
                                        model: page.pane.ownMomentTitles

                                        LanternText {
                                            required property string modelData
                                            objectName: "soundsOwnMoment"
                                            text: modelData
                                            textFormat: Text.PlainText
                                            font: BrandFonts.sans(13)
                                            color: Palette.ink
                                        }
                                    }
                                }
                                PillButton {
                                    objectName: "soundsTurnOffOwn"
                                    title: page.texts.turnOff
                                    prominent: true
                                    action: () => page.pane.turnOffOwnMoments()
                                }
                                LanternText {
                                    width: parent.width
                                    text: page.texts.reviewNote
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: BrandFonts.sans(12)
                                    color: Palette.secondaryText
                                }
                            }
                        }
                        Connections {
                            target: page.pane
                            function onChanged() {
                                if (page.pane.reviewingOwnSounds && !review.opened) {
                                    review.open();
                                } else if (!page.pane.reviewingOwnSounds && review.visible) {
                                    review.close();
                                }
                            }
                        }
                    }
                }
            }
        }

        Column {
            objectName: "soundsMoments"
            width: parent.width
            spacing: 8
            enabled: page.soundsOn
            opacity: page.soundsOn ? 1 : 0.55

            LanternGroupTitle {
                text: page.texts.moments
            }
            CardBackground {
                objectName: "soundsMomentsCard"
                width: parent.width
                height: momentList.implicitHeight
                radius: 14

                Column {
                    id: momentList
                    width: parent.width

                    // The rows stay while the model changes, so the focus stays on the control in use.
                    Repeater {
                        model: page.pane.moments.length

                        Column {
                            id: momentItem
                            required property int index
                            readonly property var modelData: page.pane.moments[index]
                            width: momentList.width

                            Rectangle {
                                visible: momentItem.index > 0
                                width: parent.width
                                height: 1
                                color: Palette.divider
                            }
                            SoundMomentRow {
                                width: parent.width
                                row: momentItem.modelData
                                openMenu: (cue, anchor) => page.openMenu(cue, anchor)
                                play: cue => page.pane.previewCue(cue)
                                setOn: (cue, on) => page.pane.setCueOn(cue, on)
                            }
                        }
                    }
                }
            }
        }

        Loader {
            id: toolsLast
            objectName: "soundsToolsLast"
            active: page.soundsOn
            visible: active
            width: parent.width
            sourceComponent: toolsCard
            onLoaded: page.takeBackFocus(item)
        }

        CardBackground {
            objectName: "soundsQuietTimes"
            width: parent.width
            height: quietList.implicitHeight
            radius: 14
            enabled: page.soundsOn
            opacity: page.soundsOn ? 1 : 0.55

            Column {
                id: quietList
                width: parent.width

                RowLayout {
                    x: 16
                    width: parent.width - 26
                    height: implicitHeight + 20
                    spacing: 10

                    LineGlyph {
                        pathData: Glyphs.symbol("moon.fill")
                        size: 12
                        lineWidth: 2.4
                        color: Palette.tertiaryText
                    }
                    Text {
                        text: page.texts.quietTimes
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13.5, Font.DemiBold)
                        color: Palette.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    LanternText {
                        objectName: "soundsQuietNone"
                        visible: page.pane.quietTimes.length === 0
                        text: page.texts.none
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12.5)
                        color: Palette.secondaryText
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    PillButton {
                        id: addQuiet
                        objectName: "soundsAddQuietTime"
                        title: page.texts.add
                        accessibleName: page.texts.addAccessibleName
                        action: () => page.pane.addQuietTime()

                        LanternToolTip {
                            shown: addQuiet.hovering
                            text: page.texts.addHelp
                        }
                    }
                }

                Repeater {
                    model: page.pane.quietTimes.length

                    Column {
                        id: quietItem
                        required property int index
                        readonly property var modelData: page.pane.quietTimes[index]
                        objectName: "soundsQuietTimeRow"
                        width: quietList.width

                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Palette.divider
                        }
                        RowLayout {
                            x: 16
                            width: parent.width - 26
                            height: implicitHeight + 12
                            spacing: 10

                            LanternText {
                                text: page.texts.from
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(13.5)
                                color: Palette.ink
                            }
                            SoundTimePicker {
                                objectName: "soundsQuietFrom"
                                label: page.texts.quietFrom
                                hour: quietItem.modelData.startHour
                                minute: quietItem.modelData.startMinute
                                uses24Hour: page.pane.uses24HourClock
                                picked: (h, m) => page.pane.setQuietTime(quietItem.modelData.id, false, h, m)
                            }
                            LanternText {
                                text: page.texts.to
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(13.5)
                                color: Palette.ink
                            }
                            SoundTimePicker {
                                objectName: "soundsQuietUntil"
                                label: page.texts.quietUntil
                                hour: quietItem.modelData.endHour
                                minute: quietItem.modelData.endMinute
                                uses24Hour: page.pane.uses24HourClock
                                picked: (h, m) => page.pane.setQuietTime(quietItem.modelData.id, true, h, m)
                            }
                            LanternText {
                                objectName: "soundsQuietNextDay"
                                visible: quietItem.modelData.nextDay
                                text: page.texts.nextDay
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(12.5)
                                color: Palette.tertiaryText
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }
                            LanternPress {
                                id: removeQuiet
                                objectName: "soundsRemoveQuietTime"
                                Layout.preferredWidth: 30
                                Layout.preferredHeight: 30
                                depth: 0.9
                                focusRadius: 15
                                hitShape: LanternHitShape {
                                    width: removeQuiet.width
                                    height: removeQuiet.height
                                    radius: 15
                                }
                                Accessible.name: page.texts.remove
                                action: () => page.pane.removeQuietTime(quietItem.modelData.id)

                                Item {
                                    LineGlyph {
                                        anchors.centerIn: parent
                                        pathData: Glyphs.symbol("minus.circle")
                                        size: 14
                                        lineWidth: 2
                                        color: Palette.secondaryText
                                    }

                                    LanternToolTip {
                                        shown: removeQuiet.hovered
                                        text: page.texts.remove
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        LanternText {
            objectName: "soundsFoot"
            x: page.pane.footIsError ? 0 : 2
            width: parent.width - x
            text: page.pane.footText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(page.pane.footIsError ? 12.5 : 12)
            color: page.pane.footIsError ? Palette.danger : Palette.tertiaryText
        }
    }

    // ---- The tools card -----------------------------------------------------------------------------------

    Component {
        id: toolsCard

        CardBackground {
            objectName: "soundsToolsCard"
            radius: 14
            implicitHeight: toolsColumn.implicitHeight + 28

            // The switch of a tool ("claude", "codex", "vibe"), or null when the tool is not listed.
            function switchFor(tool) {
                for (let at = 0; at < switchRepeater.count; ++at) {
                    const toolSwitch = switchRepeater.itemAt(at);
                    if (toolSwitch && toolSwitch.row.tool === tool) {
                        return toolSwitch;
                    }
                }
                return null;
            }
            function firstSwitch() {
                return switchRepeater.count > 0 ? switchRepeater.itemAt(0) : null;
            }

            Column {
                id: toolsColumn
                x: 16
                y: 14
                width: parent.width - 32
                spacing: 10

                RowLayout {
                    width: parent.width
                    spacing: 14

                    Column {
                        spacing: 8

                        LanternText {
                            text: page.texts.playSoundsIn
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(14.5, Font.DemiBold)
                            color: Palette.ink
                        }
                        Flow {
                            objectName: "soundsToolSwitches"
                            spacing: 6

                            Repeater {
                                id: switchRepeater
                                model: page.pane.tools.length

                                SoundToolSwitch {
                                    id: toolSwitch
                                    required property int index
                                    row: page.pane.tools[index]
                                    action: () => page.toggleTool(toolSwitch)
                                }
                            }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    Row {
                        id: volumeControl
                        objectName: "soundsVolume"
                        spacing: 8
                        enabled: page.soundsOn
                        opacity: page.soundsOn ? 1 : 0.5

                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.symbol("speaker.fill")
                            size: 11
                            lineWidth: 2.4
                            color: Palette.tertiaryText
                        }
                        Slider {
                            id: slider
                            objectName: "soundsVolumeSlider"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 130
                            from: 0.1
                            to: 1.0
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: page.texts.volume
                            // Qt 6.4 passes on no disabled state: while sounds are off the slider leaves the tree.
                            Accessible.ignored: !enabled
                            onMoved: page.pane.setVolume(value)
                            // The model's volume, except while the hand is on the slider.
                            Binding on value {
                                value: page.pane.volume
                                when: !slider.pressed
                                restoreMode: Binding.RestoreNone
                            }
                            // Let go: by the pointer, or the release of an arrow key (the slider counts a key
                            // as a press too).
                            onPressedChanged: {
                                if (!pressed) {
                                    page.pane.commitVolume();
                                }
                            }
                            background: Rectangle {
                                x: slider.leftPadding
                                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                                width: slider.availableWidth
                                height: 4
                                radius: 2
                                color: Palette.track

                                Rectangle {
                                    width: slider.visualPosition * parent.width
                                    height: parent.height
                                    radius: 2
                                    color: Palette.accent
                                }
                            }
                            handle: Rectangle {
                                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                                width: 14
                                height: 14
                                radius: 7
                                color: "#ffffff"
                                border.width: 1
                                border.color: Palette.border

                                LanternFocusRing {
                                    target: slider
                                    radius: 7
                                }
                            }
                        }
                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.symbol("speaker.wave.3.fill")
                            size: 11
                            lineWidth: 2.4
                            color: Palette.tertiaryText
                        }

                        HoverHandler {
                            id: volumeHover
                        }
                        LanternToolTip {
                            shown: volumeHover.hovered
                            text: page.texts.volume
                        }
                    }
                }

                Repeater {
                    model: page.pane.tools.length

                    Column {
                        id: toolTexts
                        required property int index
                        readonly property var modelData: page.pane.tools[index]
                        width: toolsColumn.width
                        spacing: 4

                        LanternText {
                            objectName: "soundsToolNote"
                            visible: text.length > 0
                            width: parent.width
                            text: toolTexts.modelData.note
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12)
                            color: Palette.secondaryText
                        }
                        LanternText {
                            objectName: "soundsToolError"
                            visible: text.length > 0
                            width: parent.width
                            text: toolTexts.modelData.error
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12)
                            color: Palette.danger
                        }
                    }
                }

                LanternText {
                    objectName: "soundsToolsIntro"
                    width: parent.width
                    text: page.pane.toolsIntro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12)
                    color: Palette.tertiaryText
                }
            }
        }
    }

    // ---- The sound menu and the file dialog ---------------------------------------------------------------

    function openMenu(cue, anchor) {
        menu.cue = cue;
        menu.name = page.pane.menuName(cue);
        menu.entries = page.pane.menuEntries(cue);
        menu.popup(anchor, 0, anchor.height + 4);
    }

    LanternMenu {
        id: menu
        objectName: "soundsMenu"
        name: ""
        property string cue
        property var entries: []

        Instantiator {
            model: menu.entries
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: modelData.header ? "soundsMenuHeader" : "soundsMenuItem"
                enabled: !modelData.header
                text: modelData.text
                Accessible.name: modelData.text
                Accessible.checkable: !modelData.header
                Accessible.checked: modelData.checked === true
                indicator: Item {}
                contentItem: Row {
                    spacing: 6
                    leftPadding: entry.modelData.header ? 0 : 4

                    LineGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !entry.modelData.header
                        opacity: entry.modelData.checked === true ? 1 : 0
                        pathData: Glyphs.checkMark
                        size: 12
                        lineWidth: 2.4
                        color: Palette.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.text
                        textFormat: Text.PlainText
                        font: entry.modelData.header ? BrandFonts.sans(11.5, Font.DemiBold)
                                                     : BrandFonts.sans(13)
                        color: entry.modelData.header ? Palette.secondaryText : Palette.ink
                    }
                }
                onTriggered: {
                    if (page.pane.chooseMenuItem(menu.cue, entry.modelData.section, entry.modelData.item)) {
                        dialog.cue = menu.cue;
                        dialog.title = page.pane.filePanelTitle(menu.cue);
                        dialog.open();
                    }
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    FileDialog {
        id: dialog
        objectName: "soundsFileDialog"
        property string cue
        fileMode: FileDialog.OpenFile
        nameFilters: page.pane.audioNameFilters
        onAccepted: page.pane.addChosenFile(dialog.cue, dialog.selectedFile)
    }
}
