import Tarnwick.Kit
import QtQuick

// A page's empty state: an illustration over a title and a line of text, centred in all the room it is given
// and lifted a little above the middle (60 of padding below). The text wraps at 400, each line centred.
//
//     DiskEmpty { anchors.fill: parent; title: "Nothing to clear"; text: "…"; art: DiskArt { kind: "box"; artWidth: 170 } }
Item {
    id: empty

    property string title
    property string text
    /// The illustration, or null.
    property Item art: null

    objectName: "diskEmpty"
    implicitWidth: Math.max(artSlot.width, titleText.implicitWidth, Math.min(400, bodyText.implicitWidth))
    implicitHeight: column.implicitHeight + 60

    onArtChanged: {
        if (art !== null) {
            art.parent = artSlot;
            art.anchors.horizontalCenter = artSlot.horizontalCenter;
        }
    }

    Column {
        id: column
        objectName: "diskEmptyColumn"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -30
        spacing: 6

        Item {
            id: artSlot
            anchors.horizontalCenter: parent.horizontalCenter
            width: empty.art !== null ? empty.art.width : 0
            height: empty.art !== null && empty.art.height > 0 ? empty.art.height + 10 : 0
        }

        LanternText {
            id: titleText
            objectName: "diskEmptyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: empty.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(18, Font.DemiBold)
            color: Palette.ink
        }

        LanternText {
            id: bodyText
            objectName: "diskEmptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(400, implicitWidth, empty.width)
            text: empty.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: BrandFonts.sans(15, Font.Normal)
            color: Palette.secondaryText
        }
    }
}
