import Tarnwick.Settings
import QtQuick

// The Diagnostics tab: the agents' checks page over the app's diagnostics view. Without that view it shows
// nothing at all, not even the way back. Told when its tab comes back, it runs the checks again.
AgentsPageHost {
    objectName: "settingsDiagnosticsPage"
    backShown: view.hasDiagnostics
    pageUrl: view.diagnosticsPageUrl
    pageView: view.diagnosticsView
}
