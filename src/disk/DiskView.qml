import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// The clean-up feature in the shell window: the overview, or another clean-up page under the notices, padded
// 32 left and right, 52 at the top and 24 at the bottom. The page is the shell's: it follows the shell's
// place, and the pages' links and cards move the shell, which also takes their questions. The worktrees page
// comes from its own module by its address, so the two modules need not import each other.
//
//     DiskView { anchors.fill: parent; monitor: diskMonitor; shell: shellModel }   // the DiskMonitor
Item {
    id: view

    /// The DiskMonitor.
    property QtObject monitor: null
    /// The shell window's model: its place, go(place) and ask(question).
    property QtObject shell: null
    /// The PaceNotifier of the automation page, or null.
    property QtObject notifier: null
    readonly property DiskViewModel viewModel: DiskViewModel {
        monitor: view.monitor
        shell: view.shell
    }
    /// The page item shown now.
    readonly property Item pageItem: view.viewModel.pageCase === "overview" ? overviewLoader.item
                                     : view.viewModel.pageCase === "worktrees" ? worktreesLoader.item : pageLoader.item

    objectName: "diskView"
    implicitWidth: 682
    implicitHeight: 720

    Loader {
        id: overviewLoader
        objectName: "diskViewOverview"
        anchors.fill: parent
        active: view.viewModel.pageCase === "overview"
        sourceComponent: DiskOverview {
            viewModel: view.viewModel
        }
    }

    ColumnLayout {
        objectName: "diskViewPageColumn"
        visible: view.viewModel.pageCase !== "overview"
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 52
        anchors.bottomMargin: 24
        spacing: 16

        DiskNotices {
            Layout.fillWidth: true
            viewModel: view.viewModel
        }

        Loader {
            id: pageLoader
            objectName: "diskViewPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: item !== null
            sourceComponent: {
                switch (view.viewModel.pageCase) {
                case "items":
                    return itemsPage;
                case "automation":
                    return automationPage;
                case "sharing":
                    return sharingPage;
                case "history":
                    return historyPage;
                case "spotlight":
                    return spotlightPage;
                case "backups":
                    return backupsPage;
                case "icloud":
                    return icloudPage;
                }
                return null;
            }
        }
        Loader {
            id: worktreesLoader
            objectName: "diskViewWorktrees"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: active
            active: view.viewModel.pageCase === "worktrees"
            onActiveChanged: load()
            Component.onCompleted: load()

            function load() {
                if (active && source.toString() === "") {
                    setSource("qrc:/Tarnwick/Worktrees/WorktreesPage.qml", {disk: view.monitor, asker: view.shell});
                }
            }
        }
    }

    Component {
        id: itemsPage
        DiskItemsPage {
            monitor: view.monitor
            kind: view.viewModel.pageKind
            asker: view.shell
        }
    }
    Component {
        id: automationPage
        DiskAutomationPage {
            monitor: view.monitor
            asker: view.shell
            notifier: view.notifier
        }
    }
    Component {
        id: sharingPage
        DiskSharingPage {
            monitor: view.viewModel.worktrees
        }
    }
    Component {
        id: historyPage
        DiskHistoryPage {
            monitor: view.monitor
        }
    }
    Component {
        id: spotlightPage
        SpotlightPage {
            monitor: view.viewModel.speed
        }
    }
    Component {
        id: backupsPage
        BackupsPage {
            monitor: view.viewModel.speed
        }
    }
    Component {
        id: icloudPage
        SyncedFoldersPage {
            monitor: view.viewModel.speed
        }
    }
}
