pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The tools step: the progress line while the guide looks for the coding tools, then one row per tool with
// its presence and, for a tool found or connected, the switch that tracks it.
//
//     ToolsScreen { guide: setupGuide }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    readonly property ToolsScreenModel model: ToolsScreenModel {
        guide: screen.guide
    }

    objectName: "toolsScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    Item {
        objectName: "toolsScreenLooking"
        visible: screen.model.detecting
        Layout.fillWidth: true
        Layout.minimumHeight: 120
        implicitHeight: 120

        Row {
            anchors.centerIn: parent
            spacing: 10

            BusyIndicator {
                objectName: "toolsScreenSpinner"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
                running: parent.parent.visible
                Accessible.ignored: true
            }

            Text {
                objectName: "toolsScreenLookingText"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.model.lookingText
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13.5)
                color: Kit.Palette.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    GuideCard {
        objectName: "toolsScreenCard"
        visible: !screen.model.detecting

        Repeater {
            // By count, so a flipped switch keeps its row (and the keyboard focus).
            model: screen.model.rows.length

            ColumnLayout {
                id: toolRow
                required property int index
                readonly property var modelData: screen.model.rows[index] || ({})
                Layout.fillWidth: true
                spacing: 0

                GuideDivider {
                    visible: toolRow.index > 0
                }

                Item {
                    objectName: "toolsScreenRow"
                    Layout.fillWidth: true
                    implicitHeight: rowLayout.implicitHeight + 22
                    opacity: toolRow.modelData.opacity

                    RowLayout {
                        id: rowLayout
                        x: 14
                        width: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12

                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 9
                            color: Kit.Palette.surface
                            Accessible.ignored: true

                            Text {
                                objectName: "toolsScreenInitials"
                                anchors.centerIn: parent
                                text: toolRow.modelData.initials
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.mono(12.5, Font.Bold)
                                color: Kit.Palette.ink
                                Accessible.ignored: true
                            }
                        }

                        ColumnLayout {
                            objectName: "toolsScreenRowTexts"
                            Layout.fillWidth: true
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: toolRow.modelData.name + ", " + toolRow.modelData.status

                            Text {
                                objectName: "toolsScreenName"
                                Layout.fillWidth: true
                                text: toolRow.modelData.name
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(14.5, Font.DemiBold)
                                color: Kit.Palette.ink
                                Accessible.ignored: true
                            }

                            Text {
                                objectName: "toolsScreenStatus"
                                Layout.fillWidth: true
                                text: toolRow.modelData.status
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(12.5)
                                color: Kit.Palette.secondaryText
                                Accessible.ignored: true
                            }
                        }

                        GuideSwitch {
                            objectName: "toolsScreenSwitch"
                            visible: toolRow.modelData.present
                            label: toolRow.modelData.switchLabel
                            isOn: toolRow.modelData.tracked
                            flipped: on => screen.model.setTracked(toolRow.modelData.tool, on)
                        }
                    }
                }
            }
        }
    }

    GuideNote {
        objectName: "toolsScreenNote"
        visible: !screen.model.detecting
        text: screen.model.note
        role: "tertiaryText"
    }

    GuideNote {
        objectName: "toolsScreenProblem"
        visible: screen.model.problem.length > 0
        text: screen.model.problem
        role: "danger"
    }
}
