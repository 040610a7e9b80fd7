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
        anchors.fill: parent
        visible: section.pageKind === "overview"
        model: section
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
        function onPageViewChanged() { slot.load(); }
    }

    // The report is the page itself; it is read afresh with every change the monitors publish.
    Loader {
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
