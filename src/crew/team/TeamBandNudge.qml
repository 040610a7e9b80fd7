import Tarnwick.Kit
import Tarnwick.Team
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The nudge towards the Claude Code band: what it shows, a close button that hides it for good, and the add
// button.
Rectangle {
    id: nudge

    required property TeamViewModel page

    objectName: "teamBandNudge"
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Palette.accentTint

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: nudge.width - 24
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Text {
                    text: nudge.page.nudgeTitle
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13.5, Font.DemiBold)
                    color: Palette.ink
                    Layout.fillWidth: true
                }
                Text {
                    text: nudge.page.nudgeText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(12.5)
                    color: Palette.secondaryText
                    Layout.fillWidth: true
                }
            }
            LanternPress {
                objectName: "nudgeClose"
                implicitWidth: 24
                implicitHeight: 24
                depth: 0.9
                focusRadius: 12
                Layout.alignment: Qt.AlignTop
                Accessible.name: nudge.page.nudgeCloseName
                action: () => nudge.page.dismissBandNudge()
                LineGlyph {
                    anchors.centerIn: parent
                    pathData: Glyphs.symbol("xmark")
                    size: 10
                    lineWidth: 3
                    color: Palette.secondaryText
                }
            }
        }
        SettingsPill {
            objectName: "nudgeAdd"
            title: nudge.page.nudgeAction
            prominent: true
            action: () => nudge.page.addClaudeCodeBand()
        }
    }
}
