import QtQuick
import Tarnwick.Kit

// The card look of panels across the app: the content on a filled rounded panel, with a 1-pt border drawn
// inside the edge on top. Put the content (already padded and sized) inside: CardBackground { radius: 14;
// Column { ... } }. The card takes the size of its content unless it is given one. The border takes no
// input: clicks and hovers reach the content beneath it.
//
// The content is cut to the card's rectangle; what paints up to the card's edges (a row's hover or accent
// fill) draws with CardFill, which follows the rounded corners, so nothing shows past them.
LanternCardShape {
    id: card

    // The corner radius: 14 for the usual card, 12 for small cards and rows, 10 for banner rows.
    radius: 14
    default property alias content: body.data

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: card.radius
        color: LanternPalette.card
    }

    Item {
        id: body
        anchors.fill: parent
        clip: true
    }

    Rectangle {
        id: border
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: LanternPalette.cardBorder
    }
}
