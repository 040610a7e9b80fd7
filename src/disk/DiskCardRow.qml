import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick

// A row of clean-up cards of equal width, 12 apart and top-aligned, as tall as its tallest card. `columns`
// fixes how many share the width; an empty map in `cards` leaves its slot empty. A click opens the card's
// page through `viewModel`.
//
//     DiskCardRow { width: parent.width; cards: viewModel.pileSlots; columns: 3; viewModel: diskView.viewModel }
Item {
    id: cardRow

    /// Maps of {title, caption, art, page, tag, tagGood, size}.
    property var cards: []
    property int columns: 2
    property DiskViewModel viewModel: null

    implicitHeight: row.height

    Row {
        id: row
        width: parent.width
        spacing: 12

        Repeater {
            model: cardRow.cards.length
            delegate: Item {
                id: slot
                required property int index
                readonly property var modelData: cardRow.cards[index]
                readonly property bool empty: modelData.title === undefined
                objectName: empty ? "diskCardSlot" : "diskCard"
                width: Math.max(0, (row.width - 12 * (cardRow.columns - 1)) / cardRow.columns)
                height: empty ? 0 : card.implicitHeight

                Kit.LanternCard {
                    id: card
                    objectName: "diskCardBody"
                    visible: !slot.empty
                    width: parent.width
                    title: slot.modelData.title ?? ""
                    caption: slot.modelData.caption ?? ""
                    quiet: false
                    open: () => cardRow.viewModel.open(slot.modelData.page)
                    art: DiskArt {
                        kind: slot.modelData.art ?? ""
                        artWidth: 54
                        glow: false
                    }
                    accessory: (slot.modelData.size ?? "") !== "" ? sizeText
                               : (slot.modelData.tag ?? "") !== "" ? tag : null

                    Component {
                        id: sizeText
                        Text {
                            objectName: "diskCardSize"
                            text: slot.modelData.size
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.mono(13, Font.Medium)
                            color: Kit.Palette.ink
                        }
                    }
                    Component {
                        id: tag
                        Kit.LanternTag {
                            objectName: "diskCardTag"
                            text: slot.modelData.tag
                            good: slot.modelData.tagGood
                        }
                    }
                }
            }
        }
    }
}
