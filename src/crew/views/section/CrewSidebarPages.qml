import Tarnwick.Shell
import Tarnwick.CrewSection
import QtQuick

// The crew's fixed pages under its sidebar row: "Today", "Hire", "Calendar", "Digest". The shell makes it with
// itself as `shell`; a row moves the shell to its page.
//
//     CrewSidebarPages { shell: shellModel }
Item {
    id: pages

    /// The shell window's model: its place and go(place).
    property QtObject shell: null
    /// The window's ShellPill, or null.
    property ShellPill pill: null

    objectName: "crewSidebarPages"
    implicitWidth: list.implicitWidth
    implicitHeight: list.implicitHeight

    CrewSidebarPagesModel {
        id: model
        shell: pages.shell
    }

    ShellPages {
        id: list
        width: pages.width
        rows: model.rows
        pill: pages.pill
        onChosen: (index) => model.choose(index)
    }
}
