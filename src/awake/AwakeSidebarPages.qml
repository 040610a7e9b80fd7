import Tarnwick.Awake
import Tarnwick.Kit
import Tarnwick.Shell
import QtQuick

// The Awake feature's pages under its sidebar row. Choosing a row emits `chosen` with the new place; the host
// sets its place from it.
//
//     AwakeSidebarPages { shell: shellModel; awake: awakeModel; pill: pill }
Item {
    id: pages

    /// The AwakeModel.
    property QtObject awake: null
    /// The shell window's model, when the shell makes the list: it reads the place from it and goes where a row
    /// is chosen.
    property QtObject shell: null
    /// The shell's current place.
    property var place: shell !== null ? shell.place : undefined
    /// The window's ShellPill, or null.
    property ShellPill pill: null

    signal chosen(var place)

    onChosen: (chosenPlace) => {
        if (pages.shell !== null)
            pages.shell.go(chosenPlace);
    }

    objectName: "awakeSidebarPages"
    implicitWidth: list.implicitWidth
    implicitHeight: list.implicitHeight

    AwakeSidebarPagesModel {
        id: model
        model: pages.awake
        place: pages.place
    }

    ShellPages {
        id: list
        width: pages.width
        rows: model.rows
        pill: pages.pill
        onChosen: (index) => {
            model.choose(index);
            pages.chosen(model.place);
        }
    }
}
