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

    Column {
        id: column
        objectName: "awakeRowsColumn"
        width: rows.width
        spacing: 0
    }
}
