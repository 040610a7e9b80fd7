import Tarnwick.Kit as Kit
import QtQuick

// A keep-fast page's card of rows (radius 14), rows stacked without space; put a SpeedDivider above every
// row but the first.
//
//     SpeedRows { Layout.fillWidth: true; Repeater { … } }
Kit.CardBackground {
    id: rows

    default property alias rowItems: column.data

    objectName: "speedRows"
    radius: 14
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: rows.width
        spacing: 0
    }
}
