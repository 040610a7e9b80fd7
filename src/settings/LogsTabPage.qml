import Tarnwick.Settings
import QtQuick

// The Logs tab: the agents' debug log page over the app's log view. Told when its tab comes back, it opens at
// the log's end.
AgentsPageHost {
    objectName: "settingsLogsPage"
    pageUrl: view.debugLogPageUrl
    pageView: view.debugLogView
}
