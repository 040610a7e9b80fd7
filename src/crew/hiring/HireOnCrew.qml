import Tarnwick.Kit
import Tarnwick.Hiring
import QtQuick

// The badge of a member already on the crew: a tick and "On the crew" on the good tint, 34 high. Read as one
// element.
//
//     HireOnCrew {}
Rectangle {
    id: badge

    objectName: "hireOnCrew"
    implicitWidth: row.implicitWidth + 28
    implicitHeight: 34
    radius: height / 2
    color: Palette.goodTint
    Accessible.role: Accessible.StaticText
    Accessible.name: HireKit.onCrewTitle

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        LineGlyph {
            objectName: "hireOnCrewTick"
            anchors.verticalCenter: parent.verticalCenter
            pathData: Glyphs.checkMark
            size: 13
            lineWidth: 2.4
            color: Palette.good
        }

        Text {
            objectName: "hireOnCrewTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: HireKit.onCrewTitle
            textFormat: Text.PlainText
            font: BrandFonts.sans(13.5, Font.DemiBold)
            color: Palette.good
            Accessible.ignored: true
        }
    }
}
