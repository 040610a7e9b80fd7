import Tarnwick.Awake
import QtQuick

// The Awake feature in the shell window: the overview, or one of the other Awake pages padded 32 left and
// right, 52 at the top and 24 at the bottom. The page is the shell's: it follows the shell's place, and the
// overview's links and cards move the shell. The shell also takes the lid page's questions.
//
//     AwakeView { anchors.fill: parent; model: awake; shell: shellModel }   // the AwakeModel, the shell's model
Item {
    id: view

    /// The AwakeModel.
    property QtObject model: null
    /// The shell window's model: its place, go(place) and ask(question).
    property QtObject shell: null
    readonly property AwakeViewModel viewModel: AwakeViewModel {
        model: view.model
        shell: view.shell
    }
    /// The page item shown now.
    readonly property Item pageItem: loader.item

    objectName: "awakeView"
    implicitWidth: 682
    implicitHeight: 720

    Loader {
        id: loader
        readonly property bool overview: view.viewModel.shownPage === "overview"
        objectName: "awakeViewPage"
        anchors.fill: parent
        anchors.leftMargin: overview ? 0 : 32
        anchors.rightMargin: overview ? 0 : 32
        anchors.topMargin: overview ? 0 : 52
        anchors.bottomMargin: overview ? 0 : 24
        sourceComponent: {
            switch (view.viewModel.shownPage) {
            case "sessions":
                return sessionsPage;
            case "agents":
                return agentsPage;
            case "timer":
                return timerPage;
            case "apps":
                return appsPage;
            case "lid":
                return lidPage;
            case "limits":
                return limitsPage;
            case "log":
                return logPage;
            }
            return overviewPage;
        }
    }

    Component {
        id: overviewPage
        AwakeOverview {
            viewModel: view.viewModel
        }
    }
    Component {
        id: sessionsPage
        AwakeSessionsPage {
            model: view.model
        }
    }
    Component {
        id: agentsPage
        AwakeAgentsPage {
            model: view.model
        }
    }
    Component {
        id: timerPage
        AwakeTimerPage {
            model: view.model
        }
    }
    Component {
        id: appsPage
        AwakeAppsPage {
            model: view.model
        }
    }
    Component {
        id: lidPage
        AwakeLidPage {
            model: view.model
            asker: view.shell
        }
    }
    Component {
        id: limitsPage
        AwakeLimitsPage {
            model: view.model
        }
    }
    Component {
        id: logPage
        AwakeLogPage {
            model: view.model
        }
    }
}
