import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.CrewSection
import QtQuick

// The crew section in the shell window's detail: the page of the shell's crew place. The overview and the
// report of a run started by hand are drawn here; every other page loads with the model the section made for
// it. Every page moves by asking the shell for another crew place.
//
//     CrewView { shell: shellModel; team: teamMonitor; calendar: calendarMonitor }
Item {
    id: view

    /// The shell window's model: its place and go(place).
    property QtObject shell: null
    /// The TeamMonitor and the CrewCalendarMonitor.
    property QtObject team: null
    property QtObject calendar: null

    objectName: "crewView"

    CrewViewModel {
        id: section
        shell: view.shell
        team: view.team
        calendar: view.calendar
    }

    Component.onCompleted: section.shown()

    CrewOverview {
        id: overview
        anchors.fill: parent
        visible: section.pageKind === "overview"
        model: section
    }

    // A page that comes in place of the one holding the focus (the hire page closing into the overview, a report's
    // Done) takes it on, on its first control: the focus is never left on nothing, and a screen reader says where
    // the user landed. A focus elsewhere (on the sidebar's entry that chose the page) stays where it is.
    function shownPage() {
        return section.pageKind === "overview" ? overview : section.pageKind === "report" ? reportSlot.item : slot.item;
    }
    function takeOnDroppedFocus() {
        const window = view.Window.window;
        const page = view.shownPage();
        if (window !== null && page !== null && LanternFocus.isDropped(window))
            LanternFocus.focusFirst(page);
    }

    Loader {
        id: slot
        objectName: "crewPageSlot"
        anchors.fill: parent

        function load() {
            if (String(section.pageUrl) !== "" && section.pageModel !== null)
                slot.setSource(section.pageUrl, { model: section.pageModel });
            else
                slot.source = "";
        }

        Component.onCompleted: slot.load()
    }

    Connections {
        target: section
        function onPageViewChanged() {
            slot.load();
            Qt.callLater(view.takeOnDroppedFocus);
        }
        function onPageChanged() { Qt.callLater(view.takeOnDroppedFocus); }
    }

    // The report is the page itself; it is read afresh with every change the monitors publish.
    Loader {
        id: reportSlot
        objectName: "crewReportSlot"
        anchors.fill: parent
        active: section.pageKind === "report"
        sourceComponent: CrewReportSheet {
            report: section.pageInputs
            close: () => section.goToOverview()
        }
    }

    LanternLoader {
        objectName: "crewReadingCrew"
        anchors.fill: parent
        visible: section.waitsForCrew
        label: section.readingCrew
        style: LanternLoader.Page
        dots: 6
    }
}
