import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick

// A text link of the clean-up pages that turns into the dots while its work runs; busy, it takes no clicks and
// reads "Working" to accessibility.
//
//     DiskLink { title: "Check again"; busy: monitor.busy; action: () => monitor.refresh() }
Item {
    id: link

    property string title
    property bool busy: false
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null

    signal clicked()

    objectName: "diskLink"
    implicitWidth: busy ? working.implicitWidth : press.implicitWidth
    implicitHeight: busy ? working.implicitHeight : press.implicitHeight

    Item {
        id: working
        objectName: "diskLinkWorking"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: dots.implicitWidth
        implicitHeight: dots.implicitHeight
        width: implicitWidth
        height: implicitHeight
        visible: link.busy
        Accessible.role: Accessible.Indicator
        Accessible.name: DiskStyle.workingName
        Accessible.ignored: !link.busy

        LanternDots {
            id: dots
            objectName: "diskLinkDots"
            size: 5
        }
    }

    LanternPress {
        id: press
        objectName: "diskLinkPress"
        anchors.fill: parent
        visible: !link.busy
        enabled: !link.busy
        depth: 1
        focusInset: -3
        focusRadius: 4
        action: () => {
            if (typeof link.action === "function") {
                link.action();
            }
            link.clicked();
        }
        Accessible.name: link.title

        Text {
            objectName: "diskLinkTitle"
            text: link.title
            textFormat: Text.PlainText
            font: BrandFonts.sans(15, Font.DemiBold)
            color: Palette.accentText
            Accessible.ignored: true
        }
    }
}
