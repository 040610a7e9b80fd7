import Tarnwick.Kit
import Tarnwick.Disk
import Tarnwick.Shell
import QtQuick

// The shell window's content: the sidebar of features (or, folded, the rail of icons), a 1-point divider and
// the page of the current place; over everything the confirmation of a pending question. Every rule lives in
// the view model; this file only lays it out. (Its sidebar and rail are swapped by a Loader, which Qt 6.4 does
// not allow for components bound to their creation context, so the file is not Bound.)
//
//     AppShellView { shell: model }   // made by AppShellWindow
Item {
    id: view

    required property AppShellModel shell
    /// The page items made for the detail, for tools and tests: the settings page and one per feature.
    readonly property Item settingsPage: settingsLoader.item
    readonly property Item questionDialog: dialogLoader.item
    /// The window's one selection pill, shared by every page list.
    readonly property ShellPill windowPill: pill

    objectName: "appShellView"
    implicitWidth: 870
    implicitHeight: 790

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

            // The one selection pill of the window, behind every page list.
            ShellPill {
                id: pill
            }

            Loader {
                id: sidebarLoader
                anchors.fill: parent
                sourceComponent: view.shell.collapsed ? railComponent : sidebarComponent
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
                anchors.fill: parent
                visible: view.shell.showsSettings
                property bool wanted: view.shell.showsSettings && String(view.shell.settingsUrl) !== ""
                onWantedChanged: load()
                Component.onCompleted: load()
                function load() {
                    if (wanted && String(source) === "") {
                        setSource(view.shell.settingsUrl, view.shell.settingsProperties());
                    }
                }
            }

            // One host per feature; a registered page is made on its feature's first visit.
            Repeater {
                model: view.shell.featureCount

                Loader {
                    id: host
                    required property int index
                    readonly property bool wanted: (view.shell.loadedPages & (1 << index)) !== 0

                    objectName: "shellPageHost"
                    anchors.fill: parent
                    visible: !view.shell.showsSettings && view.shell.openFeature === index
                    onWantedChanged: load()
                    Component.onCompleted: load()
                    function load() {
                        if (wanted && String(source) === "") {
                            setSource(view.shell.pageUrl(index), view.shell.pageProperties(index));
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

    Loader {
        id: dialogLoader
        objectName: "shellQuestionHost"
        anchors.fill: parent
        focus: true
        active: view.shell.asking
        onLoaded: {
            item.opacity = 0;
            if (Appearance.reduceMotion) {
                item.opacity = 1;
            } else {
                dialogFade.restart();
            }
            item.forceActiveFocus();
        }
        sourceComponent: DiskDialog {
            question: view.shell.question
            dismiss: () => view.shell.dismissQuestion()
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

    // The button that folds the sidebar to its rail and back.
    component CollapseButton: LanternPress {
        id: collapse
        required property AppShellModel shell

        objectName: "shellCollapseButton"
        depth: 0.9
        implicitWidth: 28
        implicitHeight: 24
        focusRadius: 6
        action: () => collapse.shell.toggleSidebar()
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

    Component {
        id: sidebarComponent

        Item {
            objectName: "shellSidebar"

            Component {
                id: awakePages

                AwakeSidebarPages {
                    awake: view.shell.awake
                    place: view.shell.place
                    pill: view.windowPill
                    onChosen: (place) => view.shell.go(place)
                }
            }

            Component {
                id: diskPages

                DiskSidebarPages {
                    place: view.shell.place
                    pill: view.windowPill
                    onChosen: (place) => view.shell.go(place)
                }
            }

            Component {
                id: crewPages

                Loader {
                    Component.onCompleted: setSource(view.shell.crewPagesUrl, view.shell.crewPagesProperties())
                }
            }

            Component {
                id: awakeFooter

                Item {
                    implicitHeight: footer.implicitHeight

                    AwakeSidebarFooter {
                        id: footer
                        y: 10
                        width: parent.width
                        awake: view.shell.awake
                    }
                }
            }

            Component {
                id: diskFooter

                Item {
                    implicitHeight: footer.implicitHeight

                    DiskSidebarFooter {
                        id: footer
                        y: 10
                        width: parent.width
                        monitor: view.shell.disk
                    }
                }
            }

            Column {
                id: featureColumn
                x: 10
                width: parent.width - 20
                spacing: 0

                Item {
                    width: featureColumn.width
                    height: 8 + 24 + 20

                    CollapseButton {
                        shell: view.shell
                        anchors.right: parent.right
                        y: 8
                    }
                }

                Repeater {
                    model: view.shell.features

                    Column {
                        id: featureBlock
                        required property var modelData
                        width: featureColumn.width

                        ShellFeatureRow {
                            width: featureBlock.width
                            title: featureBlock.modelData.title
                            symbol: featureBlock.modelData.symbol
                            open: featureBlock.modelData.open
                            action: () => view.shell.select(featureBlock.modelData.feature)
                        }

                        Loader {
                            width: featureBlock.width
                            active: featureBlock.modelData.open && view.shell.pagesKind !== ""
                            visible: active
                            sourceComponent: view.shell.pagesKind === "awake" ? awakePages
                                           : view.shell.pagesKind === "cleanUp" ? diskPages
                                           : view.shell.pagesKind === "crew" ? crewPages : null
                        }
                    }
                }
            }

            Column {
                id: settingsColumn
                x: 10
                width: parent.width - 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                spacing: 0

                ShellFeatureRow {
                    objectName: "shellSettingsRow"
                    width: settingsColumn.width
                    title: view.shell.settingsRow.title
                    symbol: view.shell.settingsRow.symbol
                    open: view.shell.settingsRow.open
                    action: () => view.shell.select(view.shell.settingsRow.feature)
                }

                ShellPages {
                    objectName: "shellSettingsPages"
                    width: settingsColumn.width
                    visible: view.shell.showsSettingsPages
                    height: visible ? implicitHeight : 0
                    rows: visible ? view.shell.settingsRows : []
                    pill: view.windowPill
                    onChosen: (index) => view.shell.chooseSetting(index)
                }

                Loader {
                    width: settingsColumn.width
                    active: view.shell.footerKind !== ""
                    visible: active
                    height: active && item ? 10 + item.implicitHeight : 0
                    sourceComponent: view.shell.footerKind === "awake" ? awakeFooter : diskFooter
                }
            }
        }
    }

    Component {
        id: railComponent

        Item {
            objectName: "shellRail"

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 50
                spacing: 4

                CollapseButton {
                    shell: view.shell
                    anchors.horizontalCenter: parent.horizontalCenter
                }

                // 10 below the button, with the column's spacing on both sides.
                Item { width: 1; height: 2 }

                Repeater {
                    model: view.shell.features

                    ShellRailButton {
                        required property var modelData
                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        title: modelData.title
                        symbol: modelData.symbol
                        open: modelData.open
                        action: () => view.shell.select(modelData.feature)
                    }
                }
            }

            ShellRailButton {
                objectName: "shellSettingsRailButton"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                title: view.shell.settingsRow.title
                symbol: view.shell.settingsRow.symbol
                open: view.shell.settingsRow.open
                action: () => view.shell.select(view.shell.settingsRow.feature)
            }
        }
    }
}
