import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick

// A change against last month as an arrow, a whole percentage and the caller's suffix, on a capsule tinted
// by the change: the accent when `rising`, the good colours for a fall, plain otherwise. Texts, colours and
// the spoken words come from CostKit.
//
//     CostTrendPill { change: 0.12; rising: false; suffix: " vs Mar" }
Rectangle {
    id: pill

    property real change: 0
    property bool rising: false
    property string suffix

    readonly property var parts: CostKit.trendPill(pill.change, pill.rising, pill.suffix)

    objectName: "costTrendPill"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: height / 2
    color: Palette[pill.parts.fillColor]
    Accessible.role: Accessible.StaticText
    Accessible.name: pill.parts.accessibleName

    Text {
        id: label
        objectName: "costTrendPillText"
        anchors.centerIn: parent
        text: pill.parts.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        font: BrandFonts.sans(12, Font.DemiBold)
        color: Palette[pill.parts.textColor]
        Accessible.ignored: true
    }
}
