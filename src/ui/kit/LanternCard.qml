import Tarnwick.Kit
import QtQuick

// A clickable card with a small picture, a title and a caption that opens a page, with an optional
// accessory (a tag, a switch) over its top trailing corner. It spreads over the size it is given and is
// as tall as its texts need at least.
//
//     LanternCard {
//         title: "Keep awake"
//         caption: "Stops the machine from sleeping while agents work."
//         art: AccentGlyph { size: 40 }                 // any item; QML makes the declaration a Component
//         accessory: LanternTag { text: "ON"; good: true }
//         open: () => pages.show("awake")              // or onClicked
//     }
//
// Clicks on the accessory stay with the accessory; they never open the card.
Item {
    id: card

    /// The card's title: at most two lines. Plain text.
    property string title
    /// One or more lines under the title, shown in full. Plain text.
    property string caption
    /// Draws the card on the quieter surface colour.
    property bool quiet: false
    /// Runs when the card is clicked: a function taking no arguments, or null.
    property var open: null
    /// The picture at the top, in a box 50 high (its width is its own).
    property Component art: null
    /// Drawn over the top trailing corner, 16 in from both edges.
    property Component accessory: null
    /// True while the pointer is over the card.
    readonly property bool hovering: hover.hovered

    signal clicked()

    readonly property real radius: 14
    readonly property real padding: 16

    implicitWidth: Math.min(320, Math.max(artBox.width, titleText.implicitWidth, captionText.implicitWidth)
                                 + 2 * padding)
    implicitHeight: 2 * padding + artBox.height + 10 + titleText.height + 10 + captionText.height

    // Hover and clicks follow the rounded shape, not its bounding box.
    containmentMask: press.hitShape

    HoverHandler {
        id: hover
    }

    LanternPress {
        id: press
        objectName: "lanternCardPress"
        anchors.fill: parent
        depth: 0.985
        focusRadius: card.radius
        action: card.open
        onClicked: card.clicked()
        hitShape: LanternHitShape {
            width: card.width
            height: card.height
            radius: card.radius
        }
        // One element for the whole face: the title as its name, the caption (a card's explanation, often a
        // page's only body text) as its description, read after it; without one, the hint that it opens something.
        Accessible.name: card.title
        Accessible.description: card.caption.length > 0 ? card.caption : "Opens its page"
        Accessible.onPressAction: press.activate()

        Rectangle {
            id: face
            objectName: "lanternCardFace"
            radius: card.radius
            color: card.quiet ? LanternPalette.quietCard : LanternPalette.card
            border.width: 1
            border.color: card.hovering ? LanternPalette.cardBorderHover : LanternPalette.cardBorder

            // The hover shadow: black at 0.06 under the card, 6 down, softened over 9 as stacked rings.
            Repeater {
                objectName: "lanternCardShadow"
                model: card.hovering ? 9 : 0

                Rectangle {
                    required property int index
                    z: -1
                    x: -(index + 1)
                    y: 6 - (index + 1)
                    width: face.width + 2 * (index + 1)
                    height: face.height + 2 * (index + 1)
                    radius: card.radius + index + 1
                    color: "black"
                    opacity: LanternMetrics.shadowLayerOpacityFor(0.06, 9)
                }
            }

            Item {
                id: artBox
                objectName: "lanternCardArt"
                x: card.padding
                y: card.padding
                width: artLoader.item ? artLoader.item.width : 0
                height: 50

                Loader {
                    id: artLoader
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    sourceComponent: card.art
                }
            }

            Text {
                id: titleText
                objectName: "lanternCardTitle"
                x: card.padding
                y: artBox.y + artBox.height + 10
                width: Math.max(0, face.width - 2 * card.padding)
                text: card.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(15, Font.Bold)
                color: LanternPalette.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }

            Text {
                id: captionText
                objectName: "lanternCardCaption"
                x: card.padding
                y: titleText.y + titleText.height + 10
                width: titleText.width
                text: card.caption
                textFormat: Text.PlainText
                font: BrandFonts.sans(13, Font.Normal)
                color: LanternPalette.secondaryText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                // Two more than the face's own line spacing.
                lineHeight: captionMetrics.lineSpacing + 2
                Accessible.ignored: true

                FontMetrics {
                    id: captionMetrics
                    font: captionText.font
                }
            }
        }
    }

    // Over the press, so its clicks never reach the card; the area under it swallows clicks on its
    // non-interactive parts.
    MouseArea {
        anchors.fill: accessoryLoader
        enabled: accessoryLoader.item !== null
        acceptedButtons: Qt.AllButtons
    }

    Loader {
        id: accessoryLoader
        objectName: "lanternCardAccessory"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: card.padding
        sourceComponent: card.accessory
    }
}
