pragma ComponentBehavior: Bound

import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The agents page: the agents rule, the quiet time before sleep, what to do while an agent waits on the user
// (only where that can be told), the done picture and which agents are watched.
//
//     AwakeAgentsPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeAgentsPageModel pageModel: AwakeAgentsPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts

    objectName: "awakeAgentsPage"
    implicitWidth: 620
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 16

        AwakeHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            art: page.texts.art
        }

        AwakeRows {
            objectName: "awakeAgentsRules"
            Layout.fillWidth: true

            AwakeSettingRow {
                width: parent.width
                symbol: "bolt"
                title: page.texts.agentsTitle
                control: AwakeSwitch {
                    label: page.texts.agentsLabel
                    binding: AwakeSettingBinding {
                        model: page.model
                        field: "agents"
                    }
                }
            }
            AwakeDivider {}
            AwakeSettingRow {
                width: parent.width
                symbol: "moon"
                title: page.texts.quietTitle
                caption: page.texts.quietCaption
                control: AwakeMenu {
                    label: page.texts.quietLabel
                    menuModel: page.pageModel.quietMenu
                }
            }
            AwakeDivider {
                visible: page.pageModel.showsWaiting
            }
            AwakeSettingRow {
                visible: page.pageModel.showsWaiting
                width: parent.width
                symbol: "hand.raised"
                title: page.texts.waitingTitle
                caption: page.texts.waitingCaption
                control: AwakeMenu {
                    label: page.texts.waitingLabel
                    menuModel: page.pageModel.waitingMenu
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            DiskSectionTitle {
                text: page.texts.doneTitle
            }

            AwakeDonePicture {
                Layout.fillWidth: true
                quietMinutes: page.pageModel.quietMinutes
            }
        }

        ColumnLayout {
            objectName: "awakeAgentsTools"
            Layout.fillWidth: true
            spacing: 8
            opacity: page.pageModel.agentsOpacity

            DiskSectionTitle {
                text: page.texts.toolsTitle
            }

            AwakeRows {
                Layout.fillWidth: true

                Repeater {
                    model: page.pageModel.toolRows
                    delegate: Column {
                        id: tool
                        required property var modelData
                        width: parent !== null ? parent.width : 0

                        AwakeDivider {
                            visible: tool.modelData.divider
                        }

                        AwakeSettingRow {
                            width: tool.width
                            symbol: "terminal"
                            title: tool.modelData.title
                            control: AwakeSwitch {
                                label: tool.modelData.label
                                binding: AwakeSettingBinding {
                                    model: page.model
                                    field: tool.modelData.field
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
