import Tarnwick.Kit
import Tarnwick.Team
import QtQuick

// The Team page's status pill: its text on a capsule tinted by its tone (0 brand, 1 warning, 2 critical,
// 3 success). Decorative for assistive technology: the row's summary carries its text.
//
//     TeamPill { text: "3 to review"; tone: 0 }
Rectangle {
    id: pill

    property string text
    property int tone: 0

    objectName: "teamPill"
    implicitWidth: label.implicitWidth + 14
    implicitHeight: 19
    radius: height / 2
    color: Palette[TeamKit.pillFill(pill.tone)]
    Accessible.ignored: true

    Text {
        id: label
        objectName: "teamPillText"
        anchors.centerIn: parent
        // Narrowed by a short line, the capsule elides its text.
        width: Math.min(implicitWidth, Math.max(0, pill.width - 14))
        text: pill.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: BrandFonts.sans(11.5, Font.DemiBold)
        color: Palette[TeamKit.pillText(pill.tone)]
    }
}
