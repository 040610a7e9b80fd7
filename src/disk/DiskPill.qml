import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick

// The clean-up pages' capsule button, 34 high, 16 either side of its title.
//
//     DiskPill { title: "Clear"; filled: true; busy: clearing; action: () => model.clear() }
//
// `busy` shows the dots beside the title and makes the pill inert without dimming it. A pill inside a disabled
// item is drawn at 0.55 and takes no clicks; the pill reads that from its parents (do not disable the pill
// itself to show it is busy).
Item {
    id: pill

    /// The label for the current state.
    property string title
    /// The primary, dark look.
    property bool filled: false
    /// Work is running: the dots show and clicks do nothing.
    property bool busy: false
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    /// True while the pointer is over the capsule.
    readonly property bool hovering: press.hovered
    readonly property color textColor: filled ? LanternPalette.buttonText : LanternPalette.ink
    /// The button inside, which takes the keyboard focus.
    readonly property alias control: press
    /// Where Tab and Shift+Tab go from the pill instead of the window's focus chain (a focus trap such as the
    /// dialog's); null for the usual chain.
    property Item tabTarget: null
    property Item backtabTarget: null

    signal clicked()

    objectName: "diskPill"
    implicitWidth: press.implicitWidth
    implicitHeight: 34
    opacity: DiskStyle.pillOpacityFor(pill.enabled)

    LanternPress {
        id: press
        objectName: "diskPillPress"
        anchors.fill: parent
        depth: 0.97
        enabled: DiskStyle.pillTakesClicksFor(pill.busy, pill.enabled)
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
        KeyNavigation.tab: pill.tabTarget
        KeyNavigation.backtab: pill.backtabTarget

        Item {
            implicitWidth: label.implicitWidth + 32
            implicitHeight: 34

            Rectangle {
                objectName: "diskPillFill"
                anchors.fill: parent
                radius: height / 2
                color: DiskStyle.pillFillFor(pill.filled, pill.hovering, LanternPalette.buttonFill,
                                             LanternPalette.tray, LanternPalette.page)
                opacity: DiskStyle.pillFillOpacityFor(pill.filled, pill.hovering)
            }

            Row {
                id: label
                anchors.centerIn: parent
                spacing: 7

                LanternDots {
                    objectName: "diskPillDots"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pill.busy
                    size: 5
                    tint: pill.textColor
                }

                Text {
                    objectName: "diskPillTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pill.title
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(15, Font.DemiBold)
                    color: pill.textColor
                    Accessible.ignored: true
                }
            }
        }
    }
}
