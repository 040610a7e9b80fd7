import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Layouts

// One row of "Connected tools": the tool's tile with its status dot, its name and key start over the status
// line, today's tokens when there are any, and "Disconnect". `row` is one entry of SettingsPageState.toolRows.
//
//     ConnectedToolRow { row: modelData; onDisconnect: id => pageState.disconnectTool(id) }
Item {
    id: toolRow

    property var row: ({})
    readonly property bool hasKey: (row.keyText || "").length > 0
    readonly property bool hasTokens: (row.tokensText || "").length > 0
    readonly property string disconnectTitle: SettingsStyle.disconnectTitle

    signal disconnect(string id)

    objectName: "connectedToolRow"
    implicitWidth: line.implicitWidth + 28
    implicitHeight: line.implicitHeight + 24

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Rectangle {
            objectName: "connectedToolTile"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            radius: 9
            color: Palette.surface

            Text {
                objectName: "connectedToolInitials"
                anchors.centerIn: parent
                text: toolRow.row.initials || ""
                textFormat: Text.PlainText
                font: BrandFonts.mono(12.5, Font.Bold)
                color: Palette.ink
                Accessible.ignored: true
            }

            Rectangle {
                objectName: "connectedToolDot"
                x: parent.width - width + 3
                y: parent.height - height + 3
                width: 10
                height: 10
                radius: 5
                color: Palette[toolRow.row.dotColour || "tertiaryText"]
                border.width: 2
                border.color: Palette.page
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Row {
                Layout.fillWidth: true
                spacing: 8
                clip: true

                Text {
                    id: name
                    objectName: "connectedToolName"
                    text: toolRow.row.displayName || ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(14.5, Font.DemiBold)
                    color: Palette.ink
                }

                Text {
                    objectName: "connectedToolKey"
                    visible: toolRow.hasKey
                    anchors.baseline: name.baseline
                    text: toolRow.row.keyText || ""
                    textFormat: Text.PlainText
                    font: BrandFonts.mono(11.5)
                    color: Palette.tertiaryText

                    HoverHandler {
                        id: keyHover
                    }

                    LanternToolTip {
                        objectName: "connectedToolKeyToolTip"
                        shown: keyHover.hovered
                        text: toolRow.row.keyToolTip || ""
                    }
                }
            }

            Text {
                objectName: "connectedToolSubtitle"
                Layout.fillWidth: true
                text: toolRow.row.subtitle || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette[toolRow.row.subtitleColour || "secondaryText"]
            }
        }

        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }

        Column {
            objectName: "connectedToolTokens"
            visible: toolRow.hasTokens
            Layout.alignment: Qt.AlignVCenter
            Layout.rightMargin: 4

            Text {
                objectName: "connectedToolTokensCount"
                anchors.right: parent.right
                text: toolRow.row.tokensText || ""
                textFormat: Text.PlainText
                font: BrandFonts.sansNS(16, Font.DemiBold, true)
                color: Palette.ink
            }

            Text {
                anchors.right: parent.right
                text: SettingsStyle.tokensCaption
                textFormat: Text.PlainText
                font: BrandFonts.sans(11)
                color: Palette.tertiaryText
            }
        }

        DisconnectButton {
            objectName: "connectedToolDisconnect"
            Layout.alignment: Qt.AlignVCenter
            title: toolRow.disconnectTitle
            accessibleName: toolRow.row.disconnectName || toolRow.disconnectTitle
            action: () => toolRow.disconnect(toolRow.row.id)
        }
    }
}
