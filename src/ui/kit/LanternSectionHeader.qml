import Tarnwick.Kit
import QtQuick

// A section heading with an optional link at the trailing end. The link shows only when both its words
// (`link`) and what it does (`open`) are given; its words get " →" appended.
//
//     LanternSectionHeader { title: "Recent"; link: "See all"; open: () => pages.show("history") }
Item {
    id: header

    /// The heading, shown as plain text.
    property string title
    /// The link's words; undefined (the default) or null for no link. Shown as plain text.
    property var link: undefined
    /// What the link does: a function taking no arguments, or null for no link.
    property var open: null
    /// The heading's colour.
    property color color: LanternPalette.ink

    readonly property bool showsLink: LanternMetrics.labelPresent(link) && typeof open === "function"

    implicitWidth: heading.implicitWidth + (showsLink ? 8 + linkLabel.implicitWidth : 0)
    implicitHeight: Math.max(heading.implicitHeight, showsLink ? linkLabel.implicitHeight : 0)

    Text {
        id: heading
        objectName: "lanternSectionHeaderTitle"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, header.width - (header.showsLink ? 8 + linkLabel.implicitWidth : 0))
        text: header.title
        textFormat: Text.PlainText
        font: BrandFonts.sans(15, Font.Bold)
        color: header.color
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Text {
        id: linkLabel
        objectName: "lanternSectionHeaderLink"
        visible: header.showsLink
        anchors.right: parent.right
        anchors.baseline: heading.baseline
        text: header.showsLink ? String(header.link) + " \u2192" : ""
        textFormat: Text.PlainText
        font: BrandFonts.sans(13, Font.DemiBold)
        color: Palette.accentText
        // The plain button look: no border, no fill, dimmed while pressed.
        opacity: linkArea.pressed ? 0.6 : 1.0
        Accessible.role: Accessible.Link
        // The words without the arrow, which is only drawn.
        Accessible.name: header.showsLink ? String(header.link) : ""
        Accessible.focusable: header.showsLink
        Accessible.onPressAction: header.open()
        activeFocusOnTab: header.showsLink
        Keys.onSpacePressed: header.open()
        Keys.onReturnPressed: header.open()
        Keys.onEnterPressed: header.open()

        MouseArea {
            id: linkArea
            anchors.fill: parent
            enabled: header.showsLink
            cursorShape: Qt.PointingHandCursor
            onClicked: header.open()
        }

        // Around the link's text rather than on it.
        LanternFocusRing {
            target: linkLabel
            inset: -3
            radius: 4
        }
    }
}
