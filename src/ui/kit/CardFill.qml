import Tarnwick.Kit
import QtQuick

// A flat fill for content that may reach the edges of the CardBackground around it (a row's hover or
// accent background): where it meets the card's rounded corners it is rounded with them, so it never shows
// past them. Outside a card it is a plain rectangle. It takes the size it is given.
//
//     CardFill { anchors.fill: parent; color: row.hovering ? Palette.rowHover : "transparent" }
Item {
    id: fill

    property color color: "transparent"

    // Only a fill in a card needs cutting to its own rectangle: it draws the card's whole shape.
    clip: shape.inCard

    CardFillShape {
        id: shape
        item: fill
    }

    Rectangle {
        objectName: "cardFillShape"
        x: shape.inCard ? shape.cardRect.x : 0
        y: shape.inCard ? shape.cardRect.y : 0
        width: shape.inCard ? shape.cardRect.width : fill.width
        height: shape.inCard ? shape.cardRect.height : fill.height
        radius: shape.radius
        color: fill.color
        visible: fill.color.a > 0
    }
}
