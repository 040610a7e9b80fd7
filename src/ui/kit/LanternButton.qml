import Tarnwick.Kit
import QtQuick

// The kit's capsule push button, 34 high, as wide as its title.
//
//     LanternButton { title: "Keep awake"; primary: true; onClicked: awake.start() }
//     LanternButton { title: "Stop"; busy: stopping; action: () => awake.stop() }
//
// Primary buttons are filled; secondary ones are plain until hovered. `busy` adds the three waiting dots
// before the title; it changes only the look: a busy button still clicks. Disable a button with `enabled`.
LanternPress {
    id: button

    /// The label.
    property string title
    /// Filled (true) or plain (false).
    property bool primary: false
    /// Shows the waiting dots before the title.
    property bool busy: false
    /// True while the pointer is over the capsule.
    readonly property bool hovering: hovered

    readonly property color textColor: primary ? LanternPalette.buttonText : LanternPalette.ink

    depth: 0.97
    focusRadius: height / 2
    hitShape: LanternHitShape {
        width: button.width
        height: button.height
        radius: button.height / 2
    }
    Accessible.name: title

    Rectangle {
        id: capsule
        objectName: "lanternButtonFill"
        implicitWidth: label.implicitWidth + 2 * (button.primary ? 16 : 14)
        implicitHeight: 34
        radius: height / 2
        color: LanternMetrics.buttonFillFor(button.primary, button.hovering, LanternPalette.buttonFill,
                                            LanternPalette.hover)

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 7

            LanternDots {
                objectName: "lanternButtonDots"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.busy
                size: 5
                tint: button.textColor
            }

            Text {
                objectName: "lanternButtonTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(13.5, button.primary ? Font.Bold : Font.DemiBold)
                color: button.textColor
                Accessible.ignored: true
            }
        }
    }
}
