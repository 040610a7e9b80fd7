import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The popover's top row: the claw mark, the wordmark, the plan or offline tag, and at the right the age of
// the usage reading beside the refresh button.
//
//     PopoverHeaderRow { tag: model.headerTag; offline: model.isOffline; age: model.lastReadText
//                        wordmark: model.wordmark; ageHelp: model.lastReadHelp
//                        refreshTitle: model.refreshTitle; refreshHelp: model.refreshHelp
//                        onRefresh: model.refresh() }
RowLayout {
    id: row

    /// The tag's text; empty shows no tag.
    property string tag
    /// Whether the tag is the offline one (danger colours).
    property bool offline: false
    /// The age text; empty shows none.
    property string age
    /// The fixed texts, from the popover's model: the wordmark, the age's tooltip and the refresh button's
    /// name and tooltip.
    property string wordmark
    property string ageHelp
    property string refreshTitle
    property string refreshHelp

    signal refresh()

    spacing: 9

    function tracked(font, spacing) {
        font.letterSpacing = spacing;
        return font;
    }

    ClawMark {
        objectName: "clawMark"
        size: 22
        color: Palette.wordmark
    }

    Text {
        objectName: "wordmark"
        text: row.wordmark
        textFormat: Text.PlainText
        font: row.tracked(BrandFonts.sans(15, Font.ExtraBold), -0.15)
        color: LanternPalette.ink
    }

    Rectangle {
        objectName: "headerTag"
        visible: row.tag.length > 0
        implicitWidth: tagText.implicitWidth + 16
        implicitHeight: tagText.implicitHeight + 6
        radius: height / 2
        color: row.offline ? Palette.dangerTint : Palette.accentTint

        Text {
            id: tagText
            objectName: "headerTagText"
            anchors.centerIn: parent
            text: row.tag
            textFormat: Text.PlainText
            font: BrandFonts.mono(10.5, Font.DemiBold)
            color: row.offline ? Palette.dangerText : Palette.accentText
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }

    RowLayout {
        spacing: 2
        Layout.rightMargin: -5

        Text {
            id: ageText
            objectName: "lastReadText"
            visible: row.age.length > 0
            text: row.age
            textFormat: Text.PlainText
            font: BrandFonts.sans(11.5, Font.Normal)
            color: LanternPalette.secondaryText
            readonly property string helpText: row.ageHelp

            HoverHandler {
                id: ageHover
            }
            LanternToolTip {
                shown: ageHover.hovered
                delay: 600
                text: ageText.helpText
            }
        }

        HeaderRefreshButton {
            objectName: "refreshButton"
            title: row.refreshTitle
            helpText: row.refreshHelp
            onRefresh: row.refresh()
        }
    }
}
