import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// One section of a settings page: a group heading over a card (radius 14) holding the page's rows. In the shell
// a heading that repeats the page title above the page is left out, and the card moves up in its place.
//
//     SettingsSection { title: "Dictation"; embedded: view.embedded; pageHeading: view.heading; Column { ... } }
Item {
    id: section

    property string title
    /// The settings stand in the shell window, under a page title.
    property bool embedded: false
    /// The heading above the page in the shell; empty for none.
    property string pageHeading
    /// The rows, sized by the page.
    default property alias content: card.content
    readonly property bool headingShown: SettingsStyle.sectionHeadingShown(embedded, pageHeading, title)
    /// Space between the heading and the card: the page's.
    property real spacing: 8

    objectName: "settingsSection"
    implicitWidth: Math.max(heading.implicitWidth, card.implicitWidth)
    implicitHeight: card.y + card.height

    LanternGroupTitle {
        id: heading
        objectName: "settingsSectionHeading"
        width: section.width
        visible: section.headingShown
        text: section.title
    }

    CardBackground {
        id: card
        objectName: "settingsSectionCard"
        y: section.headingShown ? heading.height + section.spacing : 0
        width: section.width
        height: implicitHeight
        radius: 14
    }
}
