pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// The "Claude Code in the cloud" card of the Tools page: the repository switch, three step rows, the
// "Show me where to click" row and the last failure to make a key. `shown` tells the state whether the card can
// be seen (the Tools page is the shown tab of a visible window): its progress watch runs only then.
Column {
    id: section

    required property CloudSectionState cloud
    /// Whether the card's tab is the shown one; the card also needs to be visible in a visible window.
    property bool shown: false
    readonly property bool seen: shown && visible && Window.window !== null && Window.window.visible

    objectName: "cloudSessionsSection"
    onSeenChanged: cloud.setShown(seen)
    Component.onCompleted: cloud.setShown(seen)
    Component.onDestruction: cloud.setShown(false)

    SettingsSwitchRow {
        objectName: "cloudRepositoryRow"
        width: parent.width
        title: section.cloud.texts.repositoryTitle
        note: section.cloud.repositoryNote
        on: section.cloud.includesRepository
        flipped: value => section.cloud.setIncludesRepository(value)
    }

    // Three rows that stay, so a pressed button keeps its focus while the texts change.
    Repeater {
        model: 3

        Column {
            id: step
            required property int index
            readonly property var modelData: section.cloud.steps[index]
            width: section.width

            SettingsDivider { width: parent.width }

            Item {
                objectName: "cloudStepRow"
                width: parent.width
                height: Math.max(56, line.implicitHeight + 22)
                opacity: step.modelData.dimmed ? 0.5 : 1
                Accessible.role: Accessible.Grouping
                Accessible.name: step.modelData.accessibleName

                RowLayout {
                    id: line
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    SettingsStepMark {
                        Layout.alignment: Qt.AlignVCenter
                        mark: step.modelData.mark
                        number: step.modelData.number
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            objectName: "cloudStepTitle"
                            Layout.fillWidth: true
                            text: step.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(14.5, Font.DemiBold)
                            color: Palette.ink
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "cloudStepDetail"
                            Layout.fillWidth: true
                            text: step.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12.5)
                            color: Palette.secondaryText
                            Accessible.ignored: true
                        }
                    }
                    PillButton {
                        objectName: "cloudStepButton"
                        Layout.alignment: Qt.AlignVCenter
                        visible: step.modelData.control !== ""
                        enabled: step.modelData.enabled
                        title: step.modelData.control
                        prominent: step.modelData.prominent
                        action: () => section.cloud.runAction(step.modelData.action)
                    }
                    LanternDots {
                        objectName: "cloudStepSpinner"
                        Layout.alignment: Qt.AlignVCenter
                        visible: step.modelData.spinning
                        size: 5
                    }
                }
            }
        }
    }

    SettingsDivider { width: parent.width }

    SettingsRowButton {
        objectName: "cloudShowMeButton"
        width: parent.width
        accessibleName: section.cloud.texts.showMe
        action: () => section.cloud.openWalkthrough()

        Item {
            implicitHeight: showMe.implicitHeight + 24

            Row {
                id: showMe
                anchors.centerIn: parent
                spacing: 7

                LineGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    pathData: Glyphs.symbol(section.cloud.texts.showMeSymbol)
                    size: 13
                    lineWidth: 2.4
                    color: Palette.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.cloud.texts.showMe
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(14, Font.DemiBold)
                    color: Palette.ink
                    Accessible.ignored: true
                }
            }
        }
    }

    SettingsDivider {
        width: parent.width
        visible: section.cloud.hasError
    }
    Text {
        objectName: "cloudErrorLine"
        visible: section.cloud.hasError
        width: parent.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 11
        bottomPadding: 11
        text: section.cloud.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12.5)
        color: Palette.danger
    }
}
