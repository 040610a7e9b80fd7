import Tarnwick.Kit
import QtQuick

// A caption of an organization card on one line: a plain part, a semibold part in ink, a plain part.
Row {
    id: caption

    property string lead
    property string strong
    property string trail

    Accessible.ignored: true

    Text {
        visible: caption.lead.length > 0
        text: caption.lead
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: BrandFonts.sans(12.5)
        color: Palette.secondaryText
    }
    Text {
        objectName: "captionStrong"
        visible: caption.strong.length > 0
        text: caption.strong
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: BrandFonts.sans(12.5, Font.DemiBold)
        color: Palette.ink
    }
    Text {
        visible: caption.trail.length > 0
        text: caption.trail
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: BrandFonts.sans(12.5)
        color: Palette.secondaryText
    }
}
