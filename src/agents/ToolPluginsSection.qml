pragma ComponentBehavior: Bound
import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Agents.Sections
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Inside other apps": a row for each agent app here that can carry this app's plug-in, and the consent
// question before an install. Draws nothing at all while there is no row. Its rules live in
// ToolPluginsSectionModel.
Column {
    id: section

    property ToolPluginsSectionModel model: ToolPluginsSectionModel {}
    // Whether the section shows: its host reads this, since `visible` also falls while the host is hidden.
    readonly property bool hasContent: model.hasRows

    objectName: "toolPluginsSection"
    width: parent ? parent.width : 360
    visible: hasContent
    spacing: 8
    Component.onCompleted: model.appeared()

    LanternGroupTitle {
        objectName: "toolPluginsHeading"
        width: section.width
        text: section.model.heading
    }

    CardBackground {
        objectName: "toolPluginsCard"
        width: section.width
        height: implicitHeight
        radius: 14

        Column {
            id: cardColumn
            width: parent.width

            // Counted, not listed: a new list of rows would make every row and control anew and drop the
            // keyboard focus from the control that was just used.
            Repeater {
                model: section.model.rowCount

                Column {
                    id: rowItem
                    required property int index
                    readonly property var modelData: section.model.rows[index] ?? ({"controls": []})
                    width: cardColumn.width

                    SettingsDivider {
                        width: parent.width
                        visible: rowItem.modelData.ruleAbove
                    }
                    Item {
                        objectName: "toolPluginRow"
                        width: parent.width
                        implicitHeight: Math.max(56, line.implicitHeight + 22)

                        RowLayout {
                            id: line
                            x: 16
                            width: parent.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12

                            SettingsStepMark { mark: rowItem.modelData.mark }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Accessible.role: Accessible.StaticText
                                Accessible.name: rowItem.modelData.name + ", " + rowItem.modelData.statusLine

                                Text {
                                    Layout.fillWidth: true
                                    text: rowItem.modelData.name
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(13.5, Font.DemiBold)
                                    color: Palette.ink
                                    Accessible.ignored: true
                                }
                                Text {
                                    objectName: "toolPluginStatusLine"
                                    Layout.fillWidth: true
                                    text: rowItem.modelData.statusLine
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: BrandFonts.sans(12.5)
                                    color: Palette.secondaryText
                                    Accessible.ignored: true
                                }
                            }
                            Row {
                                spacing: 8
                                Layout.alignment: Qt.AlignVCenter

                                Repeater {
                                    model: rowItem.modelData.controls.length

                                    Item {
                                        id: control
                                        required property int index
                                        readonly property var modelData: rowItem.modelData.controls[index] ?? ({})
                                        readonly property bool isRemove: control.modelData.action === "remove"
                                        implicitWidth: isRemove ? remove.implicitWidth : pill.implicitWidth
                                        implicitHeight: isRemove ? remove.implicitHeight : pill.implicitHeight
                                        width: implicitWidth
                                        height: implicitHeight

                                        PillButton {
                                            id: pill
                                            objectName: "toolPluginPill"
                                            visible: !control.isRemove
                                            title: control.modelData.title
                                            accessibleName: control.modelData.accessibleName
                                            prominent: control.modelData.prominent
                                            enabled: control.modelData.enabled
                                            action: () => section.model.act(rowItem.modelData.tool, control.modelData.action)
                                        }
                                        DisconnectButton {
                                            id: remove
                                            objectName: "toolPluginRemove"
                                            visible: control.isRemove
                                            title: control.modelData.title
                                            accessibleName: control.modelData.accessibleName
                                            enabled: control.modelData.enabled
                                            action: () => section.model.act(rowItem.modelData.tool, "remove")
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            SettingsDivider {
                width: parent.width
                visible: section.model.hasError
            }
            Text {
                objectName: "toolPluginsError"
                visible: section.model.hasError
                x: 16
                width: parent.width - 32
                topPadding: 11
                bottomPadding: 11
                text: section.model.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.danger
            }
        }
    }

    Dialog {
        objectName: "toolPluginsConsent"
        modal: true
        visible: section.model.questionPending
        title: section.model.questionTitle
        standardButtons: Dialog.Ok | Dialog.Cancel
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape
        onAccepted: section.model.answerInstall()
        onRejected: section.model.answerCancel()
        Component.onCompleted: standardButton(Dialog.Ok).text = "Install"

        Label {
            objectName: "toolPluginsConsentText"
            width: 320
            text: section.model.questionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
