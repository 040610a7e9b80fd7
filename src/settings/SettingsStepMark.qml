import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// A 22-point mark beside a step: its number in a ring (Todo), a filled check (Done), a ring with a dot
// (Neutral) or a filled warning triangle (Warning). Hidden from accessibility: the row beside it tells.
//
//     SettingsStepMark { mark: SettingsStyle.Todo; number: 3 }
Item {
    id: stepMark

    property int mark: SettingsStyle.Todo
    /// The step's number, shown by Todo.
    property int number: 1
    readonly property bool ring: SettingsStyle.markIsRing(mark)

    objectName: "settingsStepMark"
    implicitWidth: 22
    implicitHeight: 22
    Accessible.ignored: true

    Rectangle {
        objectName: "settingsStepMarkCircle"
        anchors.fill: parent
        radius: width / 2
        color: stepMark.ring ? "transparent" : (stepMark.mark === SettingsStyle.Done ? Palette.teal : Palette.warnTint)
        border.width: stepMark.ring ? 1.5 : 0
        border.color: Palette.border
    }

    Text {
        objectName: "settingsStepMarkNumber"
        anchors.centerIn: parent
        visible: stepMark.mark === SettingsStyle.Todo
        text: String(stepMark.number)
        textFormat: Text.PlainText
        font: BrandFonts.sans(12, Font.Bold)
        color: Palette.tertiaryText
    }

    Rectangle {
        objectName: "settingsStepMarkDot"
        anchors.centerIn: parent
        visible: stepMark.mark === SettingsStyle.Neutral
        width: 6
        height: 6
        radius: 3
        color: Palette.tertiaryText
    }

    LineGlyph {
        objectName: "settingsStepMarkCheck"
        anchors.centerIn: parent
        visible: stepMark.mark === SettingsStyle.Done
        pathData: SettingsStyle.checkPath
        size: 13
        lineWidth: 2.4
        color: Palette.onAccent
    }

    LineGlyph {
        objectName: "settingsStepMarkWarning"
        anchors.centerIn: parent
        visible: stepMark.mark === SettingsStyle.Warning
        pathData: SettingsStyle.warningPath
        size: 13
        lineWidth: 2.2
        color: Palette.warn
    }
}
