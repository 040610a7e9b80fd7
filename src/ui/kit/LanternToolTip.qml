import Tarnwick.Kit
import QtQuick
import QtQuick.Controls

// A tooltip that always shows its text as plain text: tooltips here carry names and places that come from
// outside (an invite's sender, a crew member), and the stock tooltip would render markup in them.
//
//     LanternToolTip { shown: area.containsMouse; text: row.tooltip }
ToolTip {
    id: tip

    /// Whether the pointer rests on the owner; the tip opens after `delay`.
    property bool shown: false

    visible: shown && text.length > 0
    delay: 600

    contentItem: Text {
        objectName: "toolTipText"
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: tip.font
        color: tip.palette.toolTipText
    }
}
