import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Controls

// The run report presented over the calendar page while the page's `report` is set. However it goes ("Done",
// Return, Escape), the page's `report` is cleared, and a new report opens it again.
//
//     CrewReportPopup { page: calendarPage }
Popup {
    id: popup

    /// The page that holds `report` (any object with a writable `report`).
    property var page: null
    readonly property var report: popup.page ? popup.page.report : null

    function follow() {
        if (popup.report) {
            popup.open();
        } else {
            popup.close();
        }
    }

    objectName: "crewReportPopup"
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    // 600 × 520 where the window has room, else the window less 20 on each side: the title and "Done" stay in
    // view and the report's text scrolls between them.
    width: parent ? Math.min(600, parent.width - 40) : 600
    height: parent ? Math.min(520, parent.height - 40) : 520
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onReportChanged: popup.follow()
    Component.onCompleted: popup.follow()
    onClosed: {
        if (popup.page && popup.page.report) {
            popup.page.report = null;
        }
    }

    background: Item {}
    contentItem: CrewReportSheet {
        report: popup.report
        onDismissRequested: popup.close()
    }
}
