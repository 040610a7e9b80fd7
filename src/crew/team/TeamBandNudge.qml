import Tarnwick.Kit
import Tarnwick.Team
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The nudge towards the Claude Code band: what it shows, a close button that hides it for good, and the add
// button with, while Claude Code isn't on this computer, the reason it can't be pressed.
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
        // Pressable only while Claude Code's command is here; else the line under it says why, as Tools does.
        SettingsPill {
            objectName: "nudgeAdd"
            title: nudge.page.nudgeAction
            prominent: true
            enabled: nudge.page.nudgeActionEnabled
            opacity: enabled ? 1 : 0.5
            action: () => nudge.page.addClaudeCodeBand()
        }
        Text {
            objectName: "nudgeNote"
            visible: text.length > 0
            text: nudge.page.nudgeNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5)
            color: Palette.secondaryText
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
