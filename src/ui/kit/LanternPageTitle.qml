import Tarnwick.Kit
import QtQuick

// The big heading at the top of a page, with an optional line of explanation under it. The heading stays
// on one line: too wide for its room, it shrinks to 80 % of its size, then truncates. An empty `about`
// draws exactly like none.
//
//     LanternPageTitle { title: "Disk"; about: "What takes room on this machine."; width: parent.width }
Item {
    id: pageTitle

    /// The heading, shown as plain text.
    property string title
    /// The line of explanation; empty shows nothing. Shown as plain text, wrapping.
    property string about
    /// The colour of the heading.
    property color color: LanternPalette.ink

    readonly property bool hasAbout: about.length > 0
    readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(34, Font.ExtraBold), -1.02)

    implicitWidth: Math.max(heading.implicitWidth, hasAbout ? explanation.implicitWidth : 0)
    implicitHeight: heading.height + (hasAbout ? 6 + explanation.height : 0)

    Text {
        id: heading
        objectName: "lanternPageTitleHeading"
        width: pageTitle.width
        text: pageTitle.title
        textFormat: Text.PlainText
        font: LanternTextFit.fit(pageTitle.title, pageTitle.titleFont, pageTitle.width, 1, 0.8)
        color: pageTitle.color
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Text {
        id: explanation
        objectName: "lanternPageTitleAbout"
        visible: pageTitle.hasAbout
        y: heading.height + 6
        width: pageTitle.width
        text: pageTitle.about
        textFormat: Text.PlainText
        font: BrandFonts.sans(14, Font.Normal)
        color: LanternPalette.secondaryText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !pageTitle.hasAbout
    }
}
