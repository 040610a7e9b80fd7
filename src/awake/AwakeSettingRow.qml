import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick

// One row of an Awake settings card, 66 high, 14 in from either side: the symbol's tile, the title over its
// caption (one line, cut at the end; left out when empty), a flexible space of 8 or more, then the control at
// the trailing edge. Everything is centred vertically, 12 apart. Without a control the space stays, so the
// texts keep to the leading edge.
//
//     AwakeSettingRow { width: 520; symbol: "bolt"; title: "Stay awake while agents work"; control: AwakeSwitch { … } }
Item {
    id: row

    property string symbol
    property string title
    property string caption
    /// The control at the trailing edge, or null.
    property Item control: null
    readonly property real controlWidth: control !== null && control.visible ? control.width : 0
    /// The room the texts may take: what is left beside the tile, the spaces and the control.
    readonly property real textRoom: Math.max(0, width - 14 - 36 - 12 - 12 - 8 - 12 - controlWidth - 14)

    objectName: "awakeSettingRow"
    implicitWidth: 14 + 36 + 12 + texts.implicitWidth + 12 + 8 + 12 + controlWidth + 14
    implicitHeight: 66
    height: 66

    onControlChanged: {
        if (control !== null) {
            control.parent = controlSlot;
            control.anchors.verticalCenter = controlSlot.verticalCenter;
            control.anchors.right = controlSlot.right;
        }
    }

    DiskTile {
        objectName: "awakeSettingRowTile"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.symbol
    }

    Column {
        id: texts
        objectName: "awakeSettingRowTexts"
        x: 14 + 36 + 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.textRoom)
        spacing: 2

        Text {
            objectName: "awakeSettingRowTitle"
            width: Math.min(implicitWidth, row.textRoom)
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Kit.BrandFonts.sans(16, Font.Medium)
            color: Kit.Palette.ink
        }

        Text {
            objectName: "awakeSettingRowCaption"
            visible: row.caption.length > 0
            width: Math.min(implicitWidth, row.textRoom)
            text: row.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Kit.BrandFonts.sans(13.5, Font.Normal)
            color: Kit.Palette.secondaryText
        }
    }

    Item {
        id: controlSlot
        objectName: "awakeSettingRowControl"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: row.controlWidth
        height: row.control !== null ? row.control.height : 0
    }
}
