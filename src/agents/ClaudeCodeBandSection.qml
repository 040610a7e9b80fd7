pragma ComponentBehavior: Bound
import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Setup as Setup
import Tarnwick.Agents.Sections
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The card of the "In Claude Code" section: the band's state as rows, with the one action that fits, and the
// last failure under them. Its rules live in ClaudeCodeBandSectionModel.
Column {
    id: section

    property ClaudeCodeBandSectionModel model: ClaudeCodeBandSectionModel {}

    objectName: "claudeCodeBandSection"
    width: parent ? parent.width : 360
    Component.onCompleted: model.appeared()

    Item {
        objectName: "claudeCodeBandPreviewSlot"
        visible: section.model.showPreview
        width: section.width
        height: visible ? preview.implicitHeight + 18 : 0

        Setup.ClaudeCodeBandPreview {
            id: preview
            x: 16
            y: 14
            width: parent.width - 32
            repo: section.model.previewRepo
            status: section.model.previewStatus
        }
    }

    // Counted, not listed: a new list of rows would make every row anew and drop the keyboard focus from
    // the control that was just used (the "Copy command" pill turning into "Copied").
    Repeater {
        model: section.model.rowCount

        Column {
            id: rowItem
            required property int index
            readonly property var modelData: section.model.rows[index] ?? ({})
            width: section.width

            SettingsDivider {
                width: parent.width
                visible: rowItem.index > 0
            }
            Item {
                objectName: "claudeCodeBandRow"
                width: parent.width
                implicitHeight: Math.max(56, line.implicitHeight + 22)
                opacity: rowItem.modelData.dimmed ? 0.5 : 1
                Accessible.role: Accessible.StaticText
                Accessible.name: rowItem.modelData.accessibleName
                Accessible.description: rowItem.modelData.detail

                RowLayout {
                    id: line
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    SettingsStepMark {
                        mark: rowItem.modelData.mark
                        number: rowItem.modelData.number
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            objectName: "claudeCodeBandRowTitle"
                            Layout.fillWidth: true
                            text: rowItem.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(13.5, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "claudeCodeBandRowDetail"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: rowItem.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                            Accessible.ignored: true
                        }
                    }
                    BusyIndicator {
                        objectName: "claudeCodeBandSpinner"
                        visible: rowItem.modelData.control === "spinner"
                        running: visible
                        implicitWidth: 18
                        implicitHeight: 18
                        Accessible.ignored: true
                    }
                    PillButton {
                        objectName: "claudeCodeBandPill"
                        visible: ["add", "turnOn", "copy"].indexOf(rowItem.modelData.control) >= 0
                        title: rowItem.modelData.controlTitle
                        prominent: rowItem.modelData.control !== "copy"
                        enabled: rowItem.modelData.controlEnabled
                        action: () => {
                            const control = rowItem.modelData.control
                            if (control === "add")
                                section.model.add()
                            else if (control === "turnOn")
                                section.model.turnBackOn()
                            else
                                section.model.copyReloadCommand()
                        }
                    }
                    DisconnectButton {
                        objectName: "claudeCodeBandRemove"
                        visible: rowItem.modelData.control === "remove"
                        title: rowItem.modelData.controlTitle
                        accessibleName: "Remove the band from Claude Code"
                        enabled: rowItem.modelData.controlEnabled
                        action: () => section.model.removeBand()
                    }
                }
            }
        }
    }

    SettingsDivider {
        width: section.width
        visible: section.model.hasError
    }
    Text {
        objectName: "claudeCodeBandError"
        visible: section.model.hasError
        x: 16
        width: section.width - 32
        topPadding: 11
        bottomPadding: 11
        text: section.model.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12.5)
        color: Palette.danger
    }
}
