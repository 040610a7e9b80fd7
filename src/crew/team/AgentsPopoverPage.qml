import QtQuick

// The popover's Agents page: the crew's team page once the crew has made it (its AgentsPageModel's teamPage). It
// is made once and kept, so the page's rows keep their state across page switches.
Loader {
    id: slot
    objectName: "agentsPageSlot"

    /// What the page shows (an AgentsPageModel).
    property var pageModel: null
    property real hPad: 14
    /// The popover's clock.
    property date now: new Date()
    property bool popoverOpen: false
    /// Sends a popover action: perform(kind, payload).
    property var perform: null

    readonly property QtObject teamPage: slot.pageModel ? slot.pageModel.teamPage : null

    function place() {
        if (slot.teamPage !== null) {
            setSource("qrc:/Tarnwick/Team/TeamView.qml", {page: slot.teamPage, hPad: slot.hPad});
        } else {
            source = "";
        }
    }
    onTeamPageChanged: place()
    Component.onCompleted: place()
    onLoaded: item.now = Qt.binding(() => slot.now)
}
