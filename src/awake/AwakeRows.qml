import Tarnwick.Kit as Kit
import QtQuick

// A card of rows: the rows stacked without space between them on the card look (radius 14). Put an
// AwakeDivider between two rows; none above the first or below the last.
//
//     AwakeRows { width: 520; AwakeSettingRow { … } AwakeDivider {} AwakeSettingRow { … } }
Kit.CardBackground {
    id: rows

    /// The rows, top to bottom.
    default property alias rowItems: column.data

    objectName: "awakeRows"
    radius: 14
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    // A Column leaves out rows of no width, and rows take the card's width, so before its first layout a
    // card has no height; and a layout whose only shown item has no size gives it none. Rows that arrive after
    // the page is laid out would then never be placed. At least a point of width lets the rows count towards
    // the card's height; the card cuts its content to its own rectangle, so nothing of it shows.
    Column {
        id: column
        objectName: "awakeRowsColumn"
        width: Math.max(1, rows.width)
        spacing: 0
    }
}
