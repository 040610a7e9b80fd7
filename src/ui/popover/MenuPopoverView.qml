import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The popover's whole menu content, 344 wide and as tall as what it holds: the header, the column (the
// features' cards, page tabs, connection note, town invites, the page) and the footer (banner rows, "Open Tarnwick" and
// "More"), with the hidden Ctrl shortcuts behind it. Held shorter than that (the popover never outgrows its
// screen), the column scrolls between the header and the footer and follows the keyboard focus. Every rule and
// text comes from its MenuPopoverModel; every action goes back to the controller through it.
//
// The status bar hands its controller in `controller` when it builds the content.
Rectangle {
    id: view

    /// The status-bar controller (a StatusBarController).
    property QtObject controller
    /// The rules and texts of everything shown.
    readonly property alias model: popoverModel
    readonly property int hPad: 14

    implicitWidth: 344
    implicitHeight: stack.implicitHeight
    color: LauncherPalette.popoverBackground

    MenuPopoverModel {
        id: popoverModel
        controller: view.controller
        onChanged: view.settlePending = true
    }

    // Wrapped texts need another layout pass once their width is known, and Qt Quick Layouts give up on
    // nested passes after two rounds, leaving rows at their old sizes. So after a change, once the next frame
    // is out, every layout is asked for one more pass.
    property bool settlePending: true
    onWidthChanged: settlePending = true
    onVisibleChanged: settlePending = true
    onSettlePendingChanged: if (settlePending && Window.window) Window.window.update()

    Connections {
        target: view.Window.window
        function onFrameSwapped() {
            if (view.settlePending) {
                view.settlePending = false
                LayoutSettler.settle(stack)
            }
        }
    }

    // The popover takes the keyboard on its first control as it opens. A page switch by its shortcut can hide the
    // control that held the focus: the page switch's segment of the new page takes it then (or, without the
    // switch, the first control of the column).
    function focusDropped() {
        const window = view.Window.window;
        return window !== null && view.visible && LanternFocus.isDropped(window);
    }
    // Set from the popover's opening until its focus is placed: the page it opens on is no page switch.
    property bool opening: false
    function settleFocusOnPage() {
        if (view.opening)
            view.settleFocusOnOpening();
        else if (view.focusDropped() && !(pageSwitch.visible && pageSwitch.focusSegment("")))
            LanternFocus.focusFirst(view);
    }
    function settleFocusOnOpening() {
        view.opening = false;
        if (view.focusDropped())
            LanternFocus.focusFirst(view);
    }
    readonly property string shownPage: popoverModel.pageContent
    onShownPageChanged: Qt.callLater(view.settleFocusOnPage)
    Connections {
        target: view.controller
        function onPopoverOpenChanged() {
            if (view.controller !== null && view.controller.popoverOpen) {
                view.opening = true;
                Qt.callLater(view.settleFocusOnOpening);
            }
        }
    }

    // The hidden shortcuts: no space, no clicks, no accessibility; they answer while this content is shown
    // in the focused popover window.
    Item {
        id: keyboardShortcuts
        objectName: "keyboardShortcuts"
        width: 0
        height: 0
        opacity: 0
        anchors.centerIn: parent
        Accessible.ignored: true

        Shortcut {
            objectName: "refreshShortcut"
            enabled: view.visible
            sequence: "Ctrl+R"
            onActivated: popoverModel.refresh()
        }

        Repeater {
            model: popoverModel.pageShortcuts

            Item {
                required property var modelData

                Shortcut {
                    enabled: view.visible
                    sequence: modelData.sequence
                    onActivated: popoverModel.choosePage(modelData.page)
                }
            }
        }

        Shortcut {
            enabled: view.visible
            sequence: "Ctrl+O"
            onActivated: popoverModel.send("openApp")
        }

        Shortcut {
            enabled: view.visible
            sequence: "Ctrl+D"
            onActivated: popoverModel.send("dashboard")
        }

        Shortcut {
            enabled: view.visible
            sequence: "Ctrl+,"
            onActivated: popoverModel.send("settings")
        }

        Shortcut {
            enabled: view.visible
            sequence: "Ctrl+Q"
            onActivated: popoverModel.send("quit")
        }
    }

    ColumnLayout {
        id: stack
        width: view.width
        height: view.height
        spacing: 0

        PopoverHeaderRow {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            tag: popoverModel.headerTag
            offline: popoverModel.isOffline
            age: popoverModel.lastReadText
            wordmark: popoverModel.wordmark
            ageHelp: popoverModel.lastReadHelp
            refreshTitle: popoverModel.refreshTitle
            refreshHelp: popoverModel.refreshHelp
            onRefresh: popoverModel.refresh()
        }

        // The middle: as tall as the column while there is room, else scrolled.
        Flickable {
            id: middle
            objectName: "popoverScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.preferredHeight: column.implicitHeight
            contentWidth: width
            contentHeight: column.implicitHeight
            interactive: contentHeight > height + 0.5
            clip: interactive
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: LanternScrollBar {
                objectName: "popoverScrollBar"
                name: popoverModel.scrollBarName
                policy: middle.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            LanternFocusReveal { flickable: middle }

            ColumnLayout {
                id: column
                objectName: "column"
                width: middle.width
                spacing: 12

                // The features' cards above the page switch (the inbox's, say), each while its model shows it.
                Repeater {
                    objectName: "topCards"
                    model: popoverModel.topCards

                    PopoverCardSlot {
                        required property var modelData

                        Layout.fillWidth: true
                        Layout.leftMargin: view.hPad
                        Layout.rightMargin: view.hPad
                        card: modelData
                        now: popoverModel.now
                        perform: (kind, payload) => popoverModel.send(kind, payload)
                    }
                }

                PopoverPageSwitch {
                    id: pageSwitch
                    objectName: "popoverTabs"
                    visible: popoverModel.showsTabs
                    Layout.fillWidth: true
                    Layout.leftMargin: view.hPad
                    Layout.rightMargin: view.hPad
                    segments: popoverModel.tabs
                    onPageChosen: (page) => popoverModel.choosePage(page)
                }

                ConnectionNoteView {
                    objectName: "connectionNote"
                    visible: popoverModel.hasNote
                    Layout.fillWidth: true
                    Layout.leftMargin: view.hPad
                    Layout.rightMargin: view.hPad
                    text: popoverModel.noteText
                    actionTitle: popoverModel.noteActionTitle
                    critical: popoverModel.noteCritical
                    onActivated: popoverModel.activateNote()
                }

                Repeater {
                    objectName: "townInvites"
                    model: popoverModel.invites

                    TownInviteRow {
                        required property var modelData

                        objectName: "townInvite_" + modelData.id
                        Layout.fillWidth: true
                        Layout.leftMargin: view.hPad
                        Layout.rightMargin: view.hPad
                        text: modelData.text
                        joinTitle: modelData.joinTitle
                        accessibleName: modelData.accessibleName
                        helpText: modelData.help
                        onClicked: popoverModel.joinInvite(modelData.inviteId)
                    }
                }

                // The features' pages, each drawn by its own component over its model while it is the page shown. Each
                // is made once and kept, so a page keeps its state across page switches.
                Repeater {
                    objectName: "featurePages"
                    model: popoverModel.featurePages

                    Loader {
                        id: pageSlot
                        required property var modelData

                        objectName: modelData.key + "PageSlot"
                        visible: popoverModel.pageContent === modelData.key
                        Layout.fillWidth: true
                        Component.onCompleted: setSource(modelData.component,
                                                         {pageModel: modelData.pageModel, hPad: view.hPad})
                        onLoaded: {
                            item.now = Qt.binding(() => popoverModel.now);
                            item.popoverOpen = Qt.binding(() => view.controller !== null &&
                                                                view.controller.popoverOpen);
                            item.perform = (kind, payload) => popoverModel.send(kind, payload);
                        }
                    }
                }

                // The Code page.
                LauncherUsageCard {
                    objectName: "usageCard"
                    visible: popoverModel.pageContent === "code" && popoverModel.showsUsageCard
                    Layout.fillWidth: true
                    Layout.leftMargin: view.hPad
                    Layout.rightMargin: view.hPad
                    model: popoverModel.usageCard
                    openable: true
                    onOpen: popoverModel.send("dashboard")
                }

                LauncherUsageWaiting {
                    objectName: "usageWaiting"
                    visible: popoverModel.pageContent === "code" && popoverModel.showsWaitingCard
                    Layout.fillWidth: true
                    Layout.leftMargin: view.hPad
                    Layout.rightMargin: view.hPad
                    text: popoverModel.usageWaitingText
                }

                // The "Open" heading and the launcher card.
                Column {
                    id: launcherSection
                    objectName: "launcherSection"
                    visible: popoverModel.pageContent === "code" && popoverModel.showsLauncherSection
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8

                    Text {
                        objectName: "launcherHeading"
                        x: 16
                        text: qsTr("Open")
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13.5, Font.Bold)
                        color: LanternPalette.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    CardBackground {
                        objectName: "launcherCard"
                        x: view.hPad
                        width: Math.max(0, launcherSection.width - 2 * view.hPad)
                        height: launcherCard.implicitHeight
                        radius: 14

                        Column {
                            id: launcherCard
                            width: parent.width
                            spacing: 0

                            // What the features draw, by their order (the boards' leaderboard row first): every row
                            // after the first has a divider above it, absent with its row.
                            Repeater {
                                objectName: "drawnRows"
                                model: popoverModel.launcherRows

                                Column {
                                    id: drawn
                                    required property int index
                                    required property string name
                                    required property var glyph
                                    required property url component
                                    required property var rowModel

                                    visible: !!rowModel && rowModel.shown !== false
                                    width: parent !== null ? parent.width : 0

                                    Rectangle {
                                        objectName: drawn.name + "Divider"
                                        visible: drawn.index > 0
                                        width: drawn.width
                                        height: 1
                                        color: Palette.divider
                                    }

                                    Loader {
                                        width: drawn.width
                                        Component.onCompleted: setSource(drawn.component,
                                                                         {objectName: drawn.name,
                                                                          glyph: drawn.glyph,
                                                                          rowModel: drawn.rowModel})
                                    }
                                }
                            }
                        }
                    }
                }

                // The features' cards at the foot of the Code page (the screen-saver invite, say).
                Repeater {
                    objectName: "codePageCards"
                    model: popoverModel.codePageCards

                    PopoverCardSlot {
                        required property var modelData

                        visible: popoverModel.pageContent === "code" && shows
                        Layout.fillWidth: true
                        Layout.leftMargin: view.hPad
                        Layout.rightMargin: view.hPad
                        card: modelData
                        now: popoverModel.now
                        perform: (kind, payload) => popoverModel.send(kind, payload)
                    }
                }
            }
        }

        ColumnLayout {
            id: footer
            objectName: "footer"
            Layout.fillWidth: true
            Layout.leftMargin: view.hPad
            Layout.rightMargin: view.hPad
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 8

            PopoverBannerRow {
                objectName: "bannerRow"
                visible: popoverModel.showsBannerRow
                Layout.fillWidth: true
                text: popoverModel.bannerText
                actionTitle: popoverModel.bannerActionTitle
                onClicked: popoverModel.send("banner")
            }

            PopoverBannerRow {
                objectName: "messagesRow"
                visible: popoverModel.showsMessagesRow
                Layout.fillWidth: true
                text: popoverModel.messagesText
                actionTitle: popoverModel.messagesActionTitle
                onClicked: popoverModel.send("openMessages")
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                LauncherOpenButton {
                    objectName: "openButton"
                    Layout.fillWidth: true
                    title: popoverModel.openTitle
                    shortcut: popoverModel.openShortcut
                    helpText: popoverModel.openHelp
                    onClicked: popoverModel.send("openApp")
                }

                MoreMenuButton {
                    objectName: "moreButton"
                    title: popoverModel.moreTitle
                    helpText: popoverModel.moreHelp
                    items: popoverModel.moreMenuItems
                    onChosen: (action) => popoverModel.send(action)
                }
            }
        }
    }
}
