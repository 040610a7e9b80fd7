import Tarnwick.Kit
import Tarnwick.Shell
import QtQuick

// The Awake feature's pages under its sidebar row. Choosing a row emits `chosen` with the new place; the host
// sets its place from it.
//
//     AwakeSidebarPages { awake: parts.awake; place: router.place; pill: pill; onChosen: (p) => router.go(p) }
Item {
    id: pages

    /// The AwakeModel.
    property QtObject awake: null
    /// The shell's current place.
    property var place
    /// The window's ShellPill, or null.
    property ShellPill pill: null

    signal chosen(var place)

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
