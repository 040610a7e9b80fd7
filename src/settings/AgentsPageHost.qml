import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// The Diagnostics and Logs pages: "Back to About" over the agents' page that shows `pageView`. The page comes
// from the agents' module, which the app links whenever it hands the settings view such a view.
Item {
    id: host

    required property SettingsView view
    property bool backShown: true
    property url pageUrl
    property QtObject pageView: null
    // Whether the router's tab is this page. The host is kept while other tabs show; the page is told each
    // time it comes back, and does then what a first visit does.
    property bool current: true

    BackToAboutRow {
        id: back
        visible: host.backShown
        x: 24
        y: 14
        width: parent.width - 48
        view: host.view
    }

    Loader {
        id: page
        objectName: "agentsPageSlot"
        x: 24
        y: back.y + back.height + 12
        width: parent.width - 48
        height: parent.height - y - 14

        function load() {
            if (host.pageUrl.toString() !== "" && host.pageView !== null) {
                setSource(host.pageUrl, {
                    view: host.pageView,
                    current: host.current
                });
            } else {
                source = "";
            }
        }

        Component.onCompleted: load()

        Binding {
            target: page.item
            property: "current"
            value: host.current
            when: page.item !== null
        }

        Connections {
            target: host
            function onPageUrlChanged() {
                page.load();
            }
            function onPageViewChanged() {
                page.load();
            }
        }
    }
}
