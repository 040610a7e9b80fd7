import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// A three-step podium, places 2, 1 and 3 from the left, with the user's step filled and the star over the first
// lit when it is the user's; a user placed fourth or lower gets a marker after the steps. Hidden from
// accessibility (its page says the rank).
//
//     DashboardPodium { rank: 7 }      // rank: undefined for a user with no place
Row {
    id: podium

    /// The user's place; undefined or null for none.
    property var rank: undefined

    readonly property int place: DashboardStyle.podiumPlace(rank)

    objectName: "dashboardPodium"
    spacing: -1.5
    Accessible.ignored: true

    Repeater {
        model: [2, 1, 3]

        Column {
            id: step

            required property int modelData
            readonly property bool mine: podium.place === modelData

            objectName: "dashboardPodiumStep"
            anchors.bottom: parent.bottom
            spacing: 6

            DashboardStar {
                objectName: "dashboardPodiumStar"
                visible: step.modelData === 1
                anchors.horizontalCenter: parent.horizontalCenter
                width: 18
                height: 18
                lit: step.mine
            }

            Rectangle {
                objectName: "dashboardPodiumBlock"
                width: 46
                height: DashboardStyle.podiumHeight(step.modelData)
                color: step.mine ? Palette.accent : "transparent"
                border.width: 1.5
                border.color: LanternPalette.buttonFill

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 9
                    text: String(step.modelData)
                    textFormat: Text.PlainText
                    font: BrandFonts.mono(13, Font.Bold)
                    color: step.mine ? LanternPalette.buttonText : LanternPalette.buttonFill
                }
            }
        }
    }

    Item {
        objectName: "dashboardPodiumMarker"
        visible: DashboardStyle.podiumMarker(podium.rank)
        anchors.bottom: parent.bottom
        width: visible ? 10 + markerColumn.width : 0
        height: markerColumn.height

        Column {
            id: markerColumn
            x: 10
            spacing: 4

            Text {
                objectName: "dashboardPodiumMarkerText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "#" + podium.place
                textFormat: Text.PlainText
                font: BrandFonts.mono(11, Font.Bold)
                color: Palette.accentText
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 22
                height: 20
                color: Palette.accent
                border.width: 1.5
                border.color: LanternPalette.buttonFill
            }
        }
    }
}
