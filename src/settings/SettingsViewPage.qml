import Tarnwick.Kit
import Tarnwick.Agents
import Tarnwick.Settings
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
                active: root.view.visited.indexOf(modelData) >= 0
                opacity: current ? 1 : 0
                enabled: current
                // Hidden, not only see-through: a transparent layer's controls would still be read out as showing.
                visible: current
                Accessible.ignored: !current
                // The tab's page from its address, with the properties its tab gives; a tab without one shows an
                // empty frame.
                function load() {
                    if (!active || status !== Loader.Null)
                        return;
                    const url = root.view.tabPageUrl(modelData);
                    if (url.toString() === "")
                        sourceComponent = emptyPage;
                    else
                        setSource(url, root.view.tabPageProperties(modelData));
                }
                onActiveChanged: load()
                Component.onCompleted: load()
                // The page fills the area once made: a loader of a size of its own would size the page before it
                // has its properties, and a page that reacts to its width would find them missing.
                onLoaded: {
                    item.width = Qt.binding(() => area.width);
                    item.height = Qt.binding(() => area.height);
                }

                // Told while its tab shows, when it asks to be.
                Binding {
                    target: layer.item
                    property: "current"
                    value: layer.current
                    when: layer.item !== null && root.view.tabToldWhenCurrent(layer.modelData)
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
        id: emptyPage
        SettingsPageFrame {
            objectName: "settingsEmptyPage"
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

    // A sheet named by its title, with the focus on its first control as it opens and back on "Add tool" as it
    // closes (LanternSheet), no taller than the window: its rows scroll between the title and Cancel.
    LanternSheet {
        id: sheet
        objectName: "addToolSheetPopup"
        title: root.pageState.sheetTitle
        preferredWidth: 300
        padding: 20
        visible: root.pageState.isAddingTool

        contentItem: AddToolSheet {
            id: addToolSheet
            pageState: root.pageState
        }
    }
}
