import Tarnwick.Kit
import QtQuick

// The waiting dots with an optional label, in one of two styles:
//  - LanternLoader.Inline: dots then the label on one line, for rows;
//  - LanternLoader.Page: larger dots over a centred, wrapping label, standing a little above the centre of
//    the room it is given (it takes all of it), for empty pages.
//
//     LanternLoader { label: "Reading your sessions" }
//     LanternLoader { style: LanternLoader.Page; anchors.fill: parent }
//
// Accessibility reads one element: "Loading", or "Loading. " and the label when there is one (an empty
// label still counts as one).
Item {
    id: loader

    enum Style {
        Inline,
        Page
    }

    /// Words beside or under the dots; undefined (the default) or null for none. Shown as plain text.
    property var label: undefined
    /// LanternLoader.Inline or LanternLoader.Page.
    property int style: LanternLoader.Inline
    /// Dot size of the inline style; the page style draws its dots 3 larger.
    property real dots: 6

    readonly property bool hasLabel: LanternMetrics.labelPresent(label)
    readonly property string labelText: hasLabel ? String(label) : ""
    readonly property bool isPage: style === LanternLoader.Page
    /// What accessibility reads for the loader.
    readonly property string accessibleName: LanternMetrics.loaderNameFor(label)

    // The page label's natural width, at most 400, not the width it wraps to (that follows the loader's).
    implicitWidth: isPage ? Math.max(pageDots.implicitWidth, hasLabel ? Math.min(pageLabel.implicitWidth, 400) : 0)
                          : inlineRow.implicitWidth
    implicitHeight: isPage ? pageStack.implicitHeight + 60 : inlineRow.implicitHeight

    Accessible.role: Accessible.Indicator
    Accessible.name: accessibleName

    Row {
        id: inlineRow
        objectName: "lanternLoaderInline"
        visible: !loader.isPage
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        LanternDots {
            anchors.verticalCenter: parent.verticalCenter
            size: loader.dots
        }

        Text {
            objectName: "lanternLoaderInlineLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: loader.hasLabel
            text: loader.labelText
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.Normal)
            color: LanternPalette.secondaryText
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }

    // Centred in the room less 60 at the bottom: its centre lies 30 above the centre of the loader.
    Item {
        id: pageRoom
        visible: loader.isPage
        anchors.fill: parent
        anchors.bottomMargin: 60

        Column {
            id: pageStack
            objectName: "lanternLoaderPage"
            anchors.centerIn: parent
            spacing: 16

            LanternDots {
                id: pageDots
                anchors.horizontalCenter: parent.horizontalCenter
                size: LanternMetrics.pageDotSizeFor(loader.dots)
            }

            Text {
                id: pageLabel
                objectName: "lanternLoaderPageLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: loader.hasLabel
                width: Math.min(implicitWidth, 400, loader.width)
                text: loader.labelText
                textFormat: Text.PlainText
                font: BrandFonts.sans(14.5, Font.Normal)
                color: LanternPalette.secondaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
            }
        }
    }
}
