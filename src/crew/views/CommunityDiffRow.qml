import Tarnwick.Kit
import QtQuick

// One row of a charter diff, from a CommunityDiffRows entry: the marker in a 10-pt box and the line's text in
// the mono face, tinted by its kind; a gap row is a quiet "⋯" hidden from accessibility.
Rectangle {
    id: row

    required property string kind
    required property string marker
    required property string markerName
    required property string text

    readonly property bool gap: kind === "gap"
    readonly property color ink: kind === "added" ? Palette.good
                                                  : kind === "removed" ? Palette.danger : Palette.secondaryText

    objectName: "communityDiffRow"
    implicitHeight: (gap ? gapText.implicitHeight : lineText.implicitHeight) + 4
    color: kind === "added" ? Palette.goodTint : kind === "removed" ? Palette.dangerTint : "transparent"
    Accessible.ignored: gap

    Text {
        id: gapText
        objectName: "communityDiffGap"
        visible: row.gap
        x: 12
        y: 2
        text: row.text
        textFormat: Text.PlainText
        font: BrandFonts.mono(11)
        color: Palette.tertiaryText
        Accessible.ignored: true
    }

    Text {
        id: markerText
        objectName: "communityDiffMarker"
        visible: !row.gap
        x: 12
        y: 2
        width: 10
        horizontalAlignment: Text.AlignHCenter
        text: row.marker
        textFormat: Text.PlainText
        font: BrandFonts.mono(11)
        color: row.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: row.markerName
        Accessible.ignored: row.markerName.length === 0
    }

    TextEdit {
        id: lineText
        objectName: "communityDiffText"
        visible: !row.gap
        x: 30
        y: 2
        width: row.width - 42
        readOnly: true
        selectByMouse: true
        text: row.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font: BrandFonts.mono(11)
        color: row.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
