import Tarnwick.Kit
import Tarnwick.Agents
import Tarnwick.Settings
import Tarnwick.Sounds
import QtQuick
import QtQuick.Controls

// The settings as the shell window shows them: the heading of the router's tab over its page. A page is made on
// its tab's first visit and then kept, hidden, so it keeps its scroll position and what it started; only the
// current tab's page is shown, takes input and is seen by accessibility. The Add-tool sheet opens over it.
Rectangle {
    id: root

    required property SettingsView view
    readonly property SettingsPageState pageState: view.pageState
    readonly property alias pageArea: area

    objectName: "settingsView"
    color: Palette.surface
    Component.onCompleted: view.appeared()

    LanternPageTitle {
        id: heading
        objectName: "settingsHeading"
        visible: root.view.hasHeading
        x: 32
        y: 52
        width: root.width - 64
        title: root.view.heading
    }

    Item {
        id: area
        objectName: "settingsPageArea"
        y: root.view.hasHeading ? heading.y + heading.height + 4 : root.view.pageAreaOffset
        width: root.width
        height: root.height - y

        Repeater {
            id: layers
            model: root.view.tabs

            Loader {
                id: layer
                required property string modelData
                readonly property bool current: root.view.tab === modelData

                objectName: "settingsLayer_" + modelData
                // Named by the page's title: moving the focus into a page that has just come says its title.
                Accessible.role: Accessible.Pane
                Accessible.name: current ? root.view.pageTitle : ""
                anchors.fill: parent
                active: root.view.visited.indexOf(modelData) >= 0
                opacity: current ? 1 : 0
                enabled: current
                // Hidden, not only see-through: a transparent layer's controls would still be read out as showing.
                visible: current
                Accessible.ignored: !current
                sourceComponent: {
                    switch (modelData) {
                    case "preferences": return generalPage;
                    case "notifications": return notificationsPage;
                    case "sounds": return soundsPage;
                    case "tools": return toolsPage;
                    case "screensaver": return screensaverPage;
                    case "account": return accountPage;
                    case "aws": return root.view.awsPageUrl.toString() !== "" ? awsPage : emptyPage;
                    case "diagnostics": return diagnosticsPage;
                    case "logs": return logsPage;
                    case "about": return aboutPage;
                    default: return root.view.tabPageUrl(modelData).toString() !== "" ? addedPage : emptyPage;
                    }
                }
            }
        }
    }

    // A page reached from a control of the page before it (Diagnostics, Logs, Back to About) takes the focus that
    // control's going out of sight dropped: the new page's first control gets it. A tab chosen from the tab bar
    // keeps the focus on its tab.
    function settleFocus() {
        const window = root.Window.window;
        if (window === null || !LanternFocus.isDropped(window))
            return;
        const layer = layers.itemAt(root.view.tabs.indexOf(root.view.tab));
        if (layer !== null && layer.item !== null)
            LanternFocus.focusFirst(layer.item);
    }
    Connections {
        target: root.view
        function onTabChanged() {
            Qt.callLater(root.settleFocus);
        }
    }

    Component {
        id: generalPage
        GeneralPage { view: root.view }
    }
    Component {
        id: notificationsPage
        NotificationsPage { view: root.view }
    }
    Component {
        id: toolsPage
        ToolsPage { view: root.view }
    }
    // The Sounds page fills its frame to the edges; kept alive, it reads its state again each time it shows.
    Component {
        id: soundsPage
        SoundsPage {
            pane: root.view.soundsPane
            current: root.view.tab === "sounds"
        }
    }
    Component {
        id: screensaverPage
        ScreensaverPage { view: root.view }
    }
    Component {
        id: accountPage
        AccountPage { view: root.view }
    }
    // AWS: the cost views' page over the application's model; each time its tab shows it reads ~/.aws again.
    Component {
        id: awsPage
        Loader {
            id: awsLoader
            objectName: "settingsAwsPage"
            Component.onCompleted: setSource(root.view.awsPageUrl, {
                pane: root.view.awsPane,
                current: root.view.tab === "aws"
            })
            Binding {
                target: awsLoader.item
                property: "current"
                value: root.view.tab === "aws"
                when: awsLoader.item !== null
            }
        }
    }
    // A tab a feature added: its own page by address, told while its tab shows when it asks to be. The layer's
    // key reaches it through the loader that holds it.
    Component {
        id: addedPage
        Loader {
            id: addedLoader
            readonly property string key: parent !== null && parent.modelData !== undefined ? parent.modelData : ""
            objectName: "settingsAddedPage"
            Component.onCompleted: setSource(root.view.tabPageUrl(key), root.view.tabPageProperties(key))
            Binding {
                target: addedLoader.item
                property: "current"
                value: root.view.tab === addedLoader.key
                when: addedLoader.item !== null && root.view.tabToldWhenCurrent(addedLoader.key)
            }
        }
    }
    // AWS without the page: an ordinary frame.
    Component {
        id: emptyPage
        SettingsPageFrame {
            objectName: "settingsEmptyPage"
        }
    }
    Component {
        id: aboutPage
        AboutPage { view: root.view }
    }
    // Diagnostics shows nothing at all, not even the way back, without the app's diagnostics view. Both pages
    // are told when their tab comes back: the checks run again, the log opens at its end.
    Component {
        id: diagnosticsPage
        AgentsPageHost {
            objectName: "settingsDiagnosticsPage"
            view: root.view
            backShown: root.view.hasDiagnostics
            pageUrl: root.view.diagnosticsPageUrl
            pageView: root.view.diagnosticsView
            current: root.view.tab === "diagnostics"
        }
    }
    Component {
        id: logsPage
        AgentsPageHost {
            objectName: "settingsLogsPage"
            view: root.view
            pageUrl: root.view.debugLogPageUrl
            pageView: root.view.debugLogView
            current: root.view.tab === "logs"
        }
    }

    Popup {
        id: cloudSheet
        objectName: "cloudWalkthroughPopup"
        parent: Overlay.overlay
        modal: true
        // The sheet takes the keyboard as it opens: Tab, Space and Escape reach it, not the page behind.
        focus: true
        padding: 0
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? Math.max(20, (parent.height - height) / 3) : 0
        closePolicy: Popup.CloseOnEscape
        // Escape closes the sheet as Done does; the state is told either way.
        onClosed: root.view.cloud.closeWalkthrough()

        Connections {
            target: root.view.cloud
            function onShowWalkthroughChanged() {
                if (root.view.cloud.showWalkthrough) {
                    cloudSheet.open();
                } else {
                    cloudSheet.close();
                }
            }
        }
        background: Rectangle {
            color: Palette.surface
            radius: 12
            border.width: 1
            border.color: Palette.border
        }

        CloudSetupWalkthroughSheet {
            walkthrough: root.view.cloud.walkthrough
            focus: true
        }
    }

    // A dialog, which a screen reader names by its title (a plain popup is an unnamed one); the sheet draws the
    // title itself, so the dialog's own header and footer are left out.
    Dialog {
        id: sheet
        objectName: "addToolSheetPopup"
        title: root.pageState.sheetTitle
        header: null
        footer: null
        parent: Overlay.overlay
        modal: true
        focus: true
        width: 300
        padding: 20
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? Math.max(20, (parent.height - height) / 3) : 0
        closePolicy: Popup.NoAutoClose
        visible: root.pageState.isAddingTool
        // The focus goes to its first control rather than to the dialog itself, and back to the control that had it
        // (the "Add" button) when the sheet closes. The window is the page's: a popup is not an item, so the window
        // attached to it is none.
        property Item opener: null
        onAboutToShow: sheet.opener = root.Window.activeFocusItem
        onOpened: LanternFocus.focusFirst(addToolSheet)
        onClosed: {
            const back = sheet.opener;
            sheet.opener = null;
            if (back !== null && back.visible && back.enabled && LanternFocus.isDropped(root.Window.window))
                back.forceActiveFocus(Qt.TabFocusReason);
        }
        background: Rectangle {
            color: Palette.surface
            radius: 12
            border.width: 1
            border.color: Palette.border
        }

        AddToolSheet {
            id: addToolSheet
            width: sheet.availableWidth
            pageState: root.pageState
        }
    }
}
