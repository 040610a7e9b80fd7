import Tarnwick.Kit as Kit
import QtQuick
import QtQuick.Layouts

// A card of guide rows on the page colour, 14-point corners, no border or shadow; the rows stand in one
// column without spacing, full width.
//
//     GuideCard { GuideRow { ... } GuideDivider {} GuideRow { ... } }
Rectangle {
    id: card

    default property alias content: rows.data

    objectName: "guideCard"
    Layout.fillWidth: true
    implicitWidth: 400
    implicitHeight: rows.implicitHeight
    radius: 14
    color: Kit.Palette.page
    clip: true

    ColumnLayout {
        id: rows
        width: card.width
        spacing: 0
    }
}
