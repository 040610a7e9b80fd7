import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick

// The capsule button of the crew calendar pages: primary on the lantern fill, secondary on the page colour.
// A regular pill is its title and 16 either side wide, a compact one stretches to the width it is given.
// A disabled primary pill is drawn at 0.45; a secondary pill is never dimmed.
//
//     CrewPill { title: "Add to the calendar"; primary: true; action: () => model.save() }
Item {
    id: pill

    property string title
    property bool primary: true
    property bool compact: false
    /// Runs on a click or on Space/Enter; a function taking no arguments, or null.
    property var action: null
    readonly property alias control: press
    readonly property color textColor: pill.primary ? LanternPalette.buttonText : Palette.ink

    signal clicked()

    objectName: "crewPill"
    implicitWidth: pill.compact ? titleText.implicitWidth + 2 * CrewKit.pillInset(true)
                              : CrewKit.pillWidth(titleText.implicitWidth, false, 0)
    implicitHeight: CrewKit.pillHeight(pill.compact)
    opacity: CrewKit.pillOpacity(pill.primary, pill.enabled)

    LanternPress {
        id: press
        objectName: "crewPillPress"
        anchors.fill: parent
        depth: 0.97
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.height / 2
        }
        action: () => {
            if (typeof pill.action === "function") {
                pill.action();
            }
            pill.clicked();
        }
        Accessible.name: pill.title

        Item {
            width: pill.width
            height: pill.height

            Rectangle {
                objectName: "crewPillFill"
                anchors.fill: parent
                radius: height / 2
                color: pill.primary ? LanternPalette.buttonFill : Palette.page
            }
            Text {
                id: titleText
                objectName: "crewPillTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, Math.max(0, pill.width - 2 * CrewKit.pillInset(pill.compact)))
                text: pill.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: BrandFonts.sans(CrewKit.pillFontSize(pill.compact), Font.DemiBold)
                color: pill.textColor
                Accessible.ignored: true
            }
        }
    }
}
