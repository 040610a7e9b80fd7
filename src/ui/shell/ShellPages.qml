pragma ComponentBehavior: Bound

import Tarnwick.Kit
import QtQuick

// A feature's page list: one ShellPageRow per row, 1 apart, with 2 above and 8 below. Choosing a row emits
// `chosen` with its index; the view model sets the page.
//
//     ShellPages { rows: pages.rows; pill: window.pill; onChosen: (index) => pages.choose(index) }
Item {
    id: list

    /// One map per row: "title" and "selected".
    property var rows: []
    /// The window's ShellPill, or null.
    property ShellPill pill: null

    signal chosen(int index)

    objectName: "shellPages"
    implicitWidth: column.implicitWidth
    implicitHeight: 2 + column.implicitHeight + 8

    Column {
        id: column
        y: 2
        width: list.width
        spacing: 1

        Repeater {
            // By count, so that a new selection changes the rows in place instead of making them anew (the pill
            // glides from the row it was on).
            model: list.rows.length

            ShellPageRow {
                required property int index
                readonly property var entry: list.rows[index]

                width: column.width
                title: entry ? entry.title : ""
                selected: entry ? entry.selected : false
                pill: list.pill
                action: () => list.chosen(index)
            }
        }
    }
}
