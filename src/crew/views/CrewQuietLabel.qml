import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick

// The text-only button of the crew calendar's footer bar ("Delete"): no fill, 6 either side, 32 high.
Item {
    id: quiet

    property string title
    property var action: null
    readonly property alias control: press

    signal clicked()

    objectName: "crewQuietLabel"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 32

    LanternPress {
        id: press
        anchors.fill: parent
        focusRadius: 6
        action: () => {
            if (typeof quiet.action === "function") {
                quiet.action();
            }
            quiet.clicked();
        }
        Accessible.name: quiet.title

        Item {
            width: quiet.width
            height: quiet.height
            Text {
                id: label
                anchors.centerIn: parent
                text: quiet.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(13, Font.Medium)
                color: Palette.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
