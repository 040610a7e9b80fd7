import Tarnwick.Kit
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The placeholder while the first reading of the crew runs: what is being read, the progress as a percentage
// (dots until there is some) and a bar. One element for assistive technology, named and valued.
//
//     TeamLoadingCard { width: parent.width; fraction: monitor.progress }
CardBackground {
    id: card

    property real fraction: 0

    objectName: "teamLoadingCard"
    radius: 14
    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.ProgressBar
    Accessible.name: TeamKit.loadingAccessibleName
    Accessible.description: TeamKit.percentText(card.fraction)

    ColumnLayout {
        id: column
        x: 14
        y: 12
        width: card.width - 28
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "teamLoadingTitle"
                text: TeamKit.loadingTitle
                textFormat: Text.PlainText
                font: BrandFonts.sans(13.5)
                color: Palette.secondaryText
                Accessible.ignored: true
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
            Text {
                objectName: "teamLoadingPercent"
                visible: TeamKit.loadingShowsPercent(card.fraction)
                text: TeamKit.percentText(card.fraction)
                textFormat: Text.PlainText
                font: BrandFonts.sansNS(12.5, Font.DemiBold, true)
                color: Palette.secondaryText
                Accessible.ignored: true
            }
            Item {
                objectName: "teamLoadingDots"
                visible: !TeamKit.loadingShowsPercent(card.fraction)
                implicitWidth: dots.width
                implicitHeight: 16
                Accessible.ignored: true
                LanternDots {
                    id: dots
                    anchors.verticalCenter: parent.verticalCenter
                    size: 5
                }
            }
        }
        ShareBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 6
            fraction: card.fraction
            fill: Palette.accent
            animated: true
        }
    }
}
