import QtQuick
import QtQuick.Layouts

// The popover's Infra page: the AWS costs (with the Actions section under them) once there is a cost monitor, or
// the Actions section alone once there is an Actions monitor, as its InfraPageModel says. The popover makes it
// once and keeps it; each of the two is made as it shows and let go as it hides.
ColumnLayout {
    id: page

    /// What the page shows (an InfraPageModel).
    property var pageModel: null
    property real hPad: 14
    /// The popover's clock.
    property date now: new Date()
    property bool popoverOpen: false
    /// Sends a popover action: perform(kind, payload).
    property var perform: null

    readonly property string content: page.pageModel ? page.pageModel.content : ""

    spacing: 0

    Loader {
        id: awsCostsSlot
        objectName: "awsCostsSlot"
        visible: page.content === "awsCosts"
        Layout.fillWidth: true
        active: visible && page.pageModel.costMonitor !== null
        source: active ? "qrc:/Tarnwick/Costs/AWSCostsView.qml" : ""

        onLoaded: {
            item.hPad = page.hPad;
            item.monitor = Qt.binding(() => page.pageModel.costMonitor);
            item.now = Qt.binding(() => page.now);
            item.note = Qt.binding(() => page.pageModel.note);
            item.perform = (kind, payload) => page.perform(kind, payload);
            // The controller goes before the page at quit: the binding reads no monitor then.
            item.actions = Qt.binding(() => page.pageModel.actionsMonitor);
        }
    }

    // The content is built once: each opening starts the page afresh.
    onPopoverOpenChanged: if (page.popoverOpen && awsCostsSlot.item !== null) awsCostsSlot.item.model.startOver()

    Loader {
        id: actionsUsageSlot
        objectName: "actionsUsageSlot"
        visible: page.content === "actionsUsage"
        Layout.fillWidth: true
        active: visible && page.pageModel.actionsMonitor !== null
        source: active ? "qrc:/Tarnwick/Costs/ActionsUsageSection.qml" : ""

        // The moment the section draws for, renewed every 30 s while it shows.
        property date now: new Date()
        Timer {
            interval: 30000
            repeat: true
            running: actionsUsageSlot.active
            onTriggered: actionsUsageSlot.now = new Date()
        }
        onActiveChanged: if (active) now = new Date()

        onLoaded: {
            item.showsEmpty = true;
            item.hPad = page.hPad;
            item.monitor = Qt.binding(() => page.pageModel.actionsMonitor);
            item.now = Qt.binding(() => actionsUsageSlot.now);
            item.perform = (kind, payload) => page.perform(kind, payload);
        }
    }
}
