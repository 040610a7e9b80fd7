import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The page without members: a few of the catalog's faces, what the crew is, and the way to hire.
CardBackground {
    id: card

    required property TeamViewModel page

    objectName: "teamEmptyState"
    radius: 12
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10

        Row {
            objectName: "emptyFaces"
            spacing: 14
            Accessible.ignored: true
            Repeater {
                model: card.page.emptyFaces
                delegate: Column {
                    required property var modelData
                    spacing: 4
                    CrewFace {
                        anchors.horizontalCenter: parent.horizontalCenter
                        face: modelData.face
                        name: modelData.name
                        size: 46
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(12, Font.DemiBold)
                        color: Palette.ink
                    }
                }
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            LanternText {
                text: card.page.emptyTitle
                font: BrandFonts.sans(14.5, Font.DemiBold)
                color: Palette.ink
            }
            LanternText {
                text: card.page.emptyText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
                Layout.fillWidth: true
            }
        }
        LanternPress {
            id: meet
            objectName: "emptyMeet"
            depth: 0.97
            focusRadius: 15
            implicitHeight: 30
            implicitWidth: meetText.implicitWidth + 28
            Accessible.name: card.page.emptyAction
            action: () => card.page.hireCrew()
            Rectangle {
                radius: 15
                color: Palette.accent
                implicitWidth: meetText.implicitWidth + 28
                implicitHeight: 30
                Text {
                    id: meetText
                    anchors.centerIn: parent
                    text: card.page.emptyAction
                    font: BrandFonts.sans(13, Font.DemiBold)
                    color: Palette.onAccent
                }
            }
        }
    }
}
