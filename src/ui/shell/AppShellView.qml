pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Shell
import QtQuick
import QtQuick.Controls

// The shell window's content: the sidebar of features (or, folded, the rail of icons), a 1-point divider and
// the page of the current place; over everything the confirmation of a pending question. Every rule lives in
// the view model; this file only lays it out. The sidebar and the rail are made once and shown by turns (Qt 6.4's
// Loader cannot make components bound to this file); the features' page lists, footers and pages and the
// question's dialog come from the registry and are loaded by address.
//
//     AppShellView { shell: model }   // made by AppShellWindow
Item {
    id: view

    required property AppShellModel shell
    /// The settings page and the confirmation dialog while they are made, for tools and tests.
    readonly property QtObject settingsPage: settingsLoader.item
    readonly property QtObject questionDialog: dialogLoader.item
    /// The window's one selection pill, shared by every page list.
    readonly property ShellPill windowPill: pill

    // The slot under the open feature's row when `kind` is the open feature's page list, else the holder.
    // `revision` is read so that the answer is taken again when the rows are made anew.
    function pagesSlot(revision: int, kind: string): Item {
        if (revision < 0 || view.shell.pagesKind !== kind || view.shell.openIndex < 0) {
            return pagesHolder;
        }
        // A row's block holds the row, then its slot.
        const block = featureRows.itemAt(view.shell.openIndex);
        return block !== null && block.children.length > 1 ? block.children[1] : pagesHolder;
    }

    objectName: "appShellView"
    implicitWidth: 870
    implicitHeight: 790

    // Ctrl+W closes the window, as a Linux user expects of a window (the window manager's Alt+F4 as well).
    Shortcut {
        objectName: "closeWindowShortcut"
        sequence: "Ctrl+W"
        context: Qt.WindowShortcut
        onActivated: view.Window.window.close()
    }

    Rectangle {
        anchors.fill: parent
        color: Palette.surface
    }

    Row {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: sidebarColumn
            objectName: "shellSidebarColumn"
            width: view.shell.sidebarWidth
            height: parent.height
            color: LanternPalette.page
            clip: true

            Behavior on width {
                enabled: !Appearance.reduceMotion
                NumberAnimation { duration: 340; easing.type: Easing.OutCubic }
            }

            // The one selection pill of the window, behind every page list; hidden with the row that holds it. It
            // lies in a frame that clips it as the feature list clips its rows, so that a selected row scrolled
            // out of the list takes its pill along instead of leaving it over the Settings column; while the
            // Settings list shows, no feature's list is open and the frame is the whole sidebar.
            Item {
                id: pillFrame
                readonly property bool inList: !view.shell.collapsed && !view.shell.showsSettingsPages

                x: inList ? featureList.x : 0
                y: inList ? featureList.y : 0
                width: inList ? featureList.width : sidebarColumn.width
                height: inList ? featureList.height : sidebarColumn.height
                clip: true
                onXChanged: pill.follow()
                onYChanged: pill.follow()
                onWidthChanged: pill.follow()
                onHeightChanged: pill.follow()

                ShellPill {
                    id: pill
                    scope: sidebarColumn
                    visible: target !== null && target.visible
                }
            }

            // ---- The expanded sidebar -----------------------------------------------------------------------

            Item {
                id: sidebar
                objectName: "shellSidebar"
                anchors.fill: parent
                visible: !view.shell.collapsed

                Item {
                    id: header
                    x: 10
                    width: sidebar.width - 20
                    height: 8 + 24 + 20

                    CollapseButton {
                        id: sidebarCollapse
                        shell: view.shell
                        anchors.right: parent.right
                        y: 8
                        onToggled: hadFocus => { if (hadFocus) Qt.callLater(view.settleCollapseFocus) }
                    }
                }

                // The features and the open one's page list, between the header and the Settings column with at
                // least 12 points to spare; when they do not fit they scroll (by wheel, by flick, and to the row
                // that takes the focus).
                Flickable {
                    id: featureList
                    objectName: "shellFeatureList"

                    x: 10
                    y: header.height
                    width: sidebar.width - 20
                    height: Math.max(0, settingsColumn.y - 12 - y)
                    contentWidth: width
                    contentHeight: featureColumn.height
                    clip: true
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    // A shorter list (another feature opened, a taller window) never leaves its end scrolled past.
                    onContentHeightChanged: keepInBounds()
                    onHeightChanged: keepInBounds()
                    function keepInBounds() {
                        contentY = Math.max(0, Math.min(contentY, contentHeight - height));
                    }

                    // The row that takes the focus, by Tab or otherwise, is brought into view.
                    LanternFocusReveal { flickable: featureList }

                    // Shown for as long as the list is longer than its room: a list that ends on a row's edge
                    // gives no other sign that more lie below.
                    ScrollBar.vertical: LanternScrollBar {
                        objectName: "shellFeatureScrollBar"
                        name: "Scroll the sidebar"
                        policy: featureList.contentHeight > featureList.height ? ScrollBar.AlwaysOn
                                                                               : ScrollBar.AlwaysOff
                    }

                    Column {
                        id: featureColumn
                        width: featureList.width
                        spacing: 0

                        Repeater {
                            id: featureRows
                            // Bumped whenever the rows are made anew (other parts), so that the page lists find
                            // the open row's slot again.
                            property int revision: 0

                            model: view.shell.features
                            onItemAdded: revision += 1
                            onItemRemoved: revision += 1

                            Column {
                                id: block
                                required property var modelData

                                width: featureColumn.width

                                ShellFeatureRow {
                                    width: block.width
                                    title: block.modelData.title
                                    glyph: block.modelData.glyph
                                    open: block.modelData.feature === view.shell.openFeature
                                    action: () => view.shell.select(block.modelData.feature)
                                }

                                // The open feature's page list comes here, right under its row.
                                Column {
                                    id: slot
                                    objectName: "shellPagesSlot"
                                    width: block.width
                                }
                            }
                        }
                    }
                }

                // Where the page lists wait while their feature is not open.
                Item {
                    id: pagesHolder
                    visible: false
                }

                // Each feature's page list, made once and kept for the window's life; only the open one shows. The
                // repeater's own items stay here while the lists move to their rows' slots.
                Repeater {
                    model: view.shell.pageLists

                    Item {
                        id: pageListHolder
                        required property string modelData

                        Loader {
                            objectName: "shellFeaturePages"
                            parent: view.pagesSlot(featureRows.revision, pageListHolder.modelData)
                            width: featureColumn.width
                            visible: view.shell.pagesKind === pageListHolder.modelData
                            Component.onCompleted: {
                                const key = pageListHolder.modelData;
                                const properties = view.shell.pageListProperties(key);
                                properties.pill = view.windowPill;
                                setSource(view.shell.pageListUrl(key), properties);
                            }
                        }
                    }
                }

                Column {
                    id: settingsColumn
                    x: 10
                    width: sidebar.width - 20
                    anchors.bottom: sidebar.bottom
                    anchors.bottomMargin: 14
                    spacing: 0

                    ShellFeatureRow {
                        objectName: "shellSettingsRow"
                        width: settingsColumn.width
                        title: view.shell.settingsTitle
                        glyph: view.shell.settingsGlyph
                        open: view.shell.settingsOpen
                        action: () => view.shell.selectSettings()
                    }

                    ShellPages {
                        objectName: "shellSettingsPages"
                        width: settingsColumn.width
                        visible: view.shell.showsSettingsPages
                        rows: visible ? view.shell.settingsRows : []
                        pill: view.windowPill
                        onChosen: (index) => view.shell.chooseSetting(index)
                    }

                    Item {
                        width: 1
                        height: 10
                        visible: view.shell.footerKind !== ""
                    }

                    Repeater {
                        model: view.shell.footers

                        Loader {
                            required property string modelData

                            objectName: "shellFooter"
                            width: settingsColumn.width
                            visible: view.shell.footerKind === modelData
                            Component.onCompleted: setSource(view.shell.footerUrl(modelData),
                                                             view.shell.footerProperties(modelData))
                        }
                    }
                }
            }

            // ---- The rail -------------------------------------------------------------------------------------

            Item {
                id: rail
                objectName: "shellRail"
                anchors.fill: parent
                visible: view.shell.collapsed

                Column {
                    anchors.horizontalCenter: rail.horizontalCenter
                    y: 50
                    spacing: 4

                    CollapseButton {
                        id: railCollapse
                        shell: view.shell
                        anchors.horizontalCenter: parent.horizontalCenter
                        onToggled: hadFocus => { if (hadFocus) Qt.callLater(view.settleCollapseFocus) }
                    }

                    // 10 below the button, with the column's spacing on both sides.
                    Item { width: 1; height: 2 }

                    Repeater {
                        model: view.shell.features

                        ShellRailButton {
                            required property var modelData
                            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                            title: modelData.title
                            glyph: modelData.glyph
                            open: modelData.feature === view.shell.openFeature
                            action: () => view.shell.select(modelData.feature)
                        }
                    }
                }

                ShellRailButton {
                    objectName: "shellSettingsRailButton"
                    anchors.horizontalCenter: rail.horizontalCenter
                    anchors.bottom: rail.bottom
                    anchors.bottomMargin: 14
                    title: view.shell.settingsTitle
                    glyph: view.shell.settingsGlyph
                    open: view.shell.settingsOpen
                    action: () => view.shell.selectSettings()
                }
            }
        }

        Rectangle {
            objectName: "shellDivider"
            width: 1
            height: parent.height
            color: LanternPalette.rule
        }

        Item {
            id: detail
            objectName: "shellDetail"
            width: parent.width - sidebarColumn.width - 1
            height: parent.height
            clip: true

            // Each change of place cross-fades the page in (at once under reduced motion).
            NumberAnimation {
                id: pageFade
                target: detail
                property: "opacity"
                from: 0
                to: 1
                duration: 320
                easing.type: Easing.OutCubic
            }
            Connections {
                target: view.shell
                function onPlaceChanged() {
                    if (!Appearance.reduceMotion) {
                        pageFade.restart();
                    }
                }
            }

            // The settings page, made on the first settings place and kept for the window's life.
            Loader {
                id: settingsLoader
                objectName: "shellSettingsHost"
                readonly property bool wanted: view.shell.showsSettings && String(view.shell.settingsUrl) !== ""

                anchors.fill: parent
                visible: view.shell.showsSettings
                onWantedChanged: load()
                Component.onCompleted: load()
                function load() {
                    if (wanted && String(source) === "") {
                        setSource(view.shell.settingsUrl, view.shell.settingsProperties());
                    }
                }
            }

            // One host per registered page; a page is made on its feature's first visit.
            Repeater {
                model: view.shell.pageKeys

                Loader {
                    id: host
                    required property string modelData
                    // Read again each time the made pages change.
                    readonly property bool wanted: view.shell.loadedPages.length >= 0 && view.shell.isLoaded(modelData)

                    objectName: "shellPageHost"
                    anchors.fill: parent
                    visible: view.shell.shownPageKey === modelData
                    onWantedChanged: load()
                    Component.onCompleted: load()
                    function load() {
                        if (wanted && String(source) === "") {
                            setSource(view.shell.pageUrl(modelData), view.shell.pageProperties(modelData));
                        } else if (!wanted && String(source) !== "") {
                            source = "";
                        }
                    }
                }
            }

            ShellPager {
                objectName: "shellPagerOverlay"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 18
                visible: view.shell.pagerShown
                title: view.shell.pagerTitle
                previous: view.shell.hasPreviousPage ? (() => view.shell.previousPage()) : null
                next: view.shell.hasNextPage ? (() => view.shell.nextPage()) : null
            }
        }
    }

    // The pending question's dialog over everything; it fades in.
    Loader {
        id: dialogLoader
        objectName: "shellQuestionHost"
        readonly property bool wanted: view.shell.asking

        anchors.fill: parent
        focus: true
        onWantedChanged: {
            if (wanted) {
                setSource(view.shell.dialogUrl, {
                    question: view.shell.question,
                    dismiss: () => view.shell.dismissQuestion()
                });
            } else {
                source = "";
            }
        }
        onLoaded: {
            if (Appearance.reduceMotion) {
                item.opacity = 1;
            } else {
                dialogFade.restart();
            }
            item.forceActiveFocus();
        }

        NumberAnimation {
            id: dialogFade
            target: dialogLoader.item
            property: "opacity"
            from: 0
            to: 1
            duration: 150
            easing.type: Easing.OutQuad
        }
    }

    // The window takes the keyboard on its first control as it opens, and whenever it comes back to the front
    // with the focus on nothing.
    Connections {
        target: view.Window.window
        function onActiveChanged() {
            const window = view.Window.window;
            if (window !== null && window.active && LanternFocus.isDropped(window))
                LanternFocus.focusFirst(view);
        }
    }

    // The button that folds the sidebar goes out of sight with it: the focus it held moves to the button that
    // shows the sidebar again (the rail's, and back), or the window's first control.
    function settleCollapseFocus() {
        LanternFocus.focusOr(view.shell.collapsed ? railCollapse : sidebarCollapse, view);
    }

    // The button that folds the sidebar to its rail and back.
    component CollapseButton: LanternPress {
        id: collapse
        required property AppShellModel shell

        /// After a press: whether the button held the keyboard focus.
        signal toggled(bool hadFocus)

        objectName: "shellCollapseButton"
        depth: 0.9
        implicitWidth: 28
        implicitHeight: 24
        focusRadius: 6
        action: () => {
            const hadFocus = collapse.activeFocus;
            collapse.shell.toggleSidebar();
            collapse.toggled(hadFocus);
        }
        Accessible.name: collapse.shell.collapseHelp

        readonly property LanternToolTip toolTip: LanternToolTip {
            parent: collapse
            shown: collapse.hovered
            text: collapse.shell.collapseHelp
        }

        Item {
            LanternFocusRing {
                target: collapse
                radius: 6
            }

            LineGlyph {
                anchors.centerIn: parent
                size: 16
                lineWidth: 1.6
                pathData: collapse.shell.collapseGlyph
                color: Palette.secondaryText
            }
        }
    }
}
