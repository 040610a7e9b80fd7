pragma ComponentBehavior: Bound

import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// GitHub Actions spend on the Infra page: one card per organization of the month, then at most one block (the
// last failure with its fix, or, with `showsEmpty`, the waiting or empty state). It reports its height in
// `reportedHeight` (0 when it shows nothing) so its host can give its own list less room.
//
//     ActionsUsageSection { monitor: controller.actionsMonitor; now: timeline.now; showsEmpty: true
//                           perform: (kind, payload) => controller.handleAction(kind, payload) }
Item {
    id: section

    /// The ActionsMonitor.
    property QtObject monitor: null
    /// The moment the host draws for: the cards' month and projections.
    property date now: new Date()
    property bool showsEmpty: false
    property real hPad: 14
    /// The host's handler of popover actions: a function taking a kind and a payload.
    property var perform: null

    readonly property alias model: sectionModel
    readonly property bool showsAnything: sectionModel.cardCount > 0 || sectionModel.block !== ""
    readonly property real reportedHeight: showsAnything ? stack.implicitHeight : 0
    readonly property bool reduceMotion: Appearance.reduceMotion

    objectName: "actionsUsageSection"
    implicitWidth: 344
    implicitHeight: reportedHeight
    visible: showsAnything

    ActionsUsageSectionModel {
        id: sectionModel
        monitor: section.monitor
        now: section.now
        showsEmpty: section.showsEmpty
        onPerform: (kind, payload) => {
            if (section.perform !== null) {
                section.perform(kind, payload);
            }
        }
    }

    ColumnLayout {
        id: stack
        width: section.width
        spacing: 12

        Repeater {
            model: sectionModel.cardCount

            ActionsUsageCard {
                required property int index
                readonly property var modelData: sectionModel.cards[index] ?? ({})
                Layout.fillWidth: true
                row: modelData
                isRefreshing: sectionModel.isRefreshing
                toggle: () => sectionModel.toggle(modelData.org)
            }
        }

        // The last failure and how to fix it.
        Rectangle {
            objectName: "actionsErrorBlock"
            visible: sectionModel.block === "error"
            Layout.fillWidth: true
            Layout.leftMargin: section.hPad
            Layout.rightMargin: section.hPad
            implicitHeight: errorColumn.implicitHeight + 24
            radius: 12
            color: Palette.warnTint

            ColumnLayout {
                id: errorColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    Text {
                        objectName: "actionsErrorTitle"
                        Layout.fillWidth: true
                        text: sectionModel.errorTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(14, Font.DemiBold)
                        color: Palette.warn
                    }
                    Text {
                        objectName: "actionsErrorDetail"
                        Layout.fillWidth: true
                        text: sectionModel.errorDetail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12.5)
                        color: Palette.warn
                    }
                }

                // The command, with its copy button.
                Rectangle {
                    objectName: "actionsCommandBox"
                    visible: sectionModel.hasCommand
                    Layout.fillWidth: true
                    implicitHeight: Math.max(32, commandLine.implicitHeight + 8)
                    radius: 8
                    color: Palette.surface

                    RowLayout {
                        id: commandLine
                        x: 10
                        width: parent.width - 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        TextEdit {
                            objectName: "actionsCommandText"
                            Layout.fillWidth: true
                            text: sectionModel.errorCommand
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            activeFocusOnTab: false
                            font: BrandFonts.mono(11.5)
                            color: Palette.ink
                            selectionColor: Palette.accentSoft
                            Accessible.name: sectionModel.errorCommand
                        }

                        Item {
                            id: copyButton
                            objectName: "actionsCopyButton"
                            implicitWidth: 26
                            implicitHeight: 26
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: sectionModel.copyLabel
                            Accessible.onPressAction: sectionModel.copyCommand()
                            Keys.onSpacePressed: sectionModel.copyCommand()
                            Keys.onReturnPressed: sectionModel.copyCommand()
                            Keys.onEnterPressed: sectionModel.copyCommand()

                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: Palette.warnTint
                            }
                            LineGlyph {
                                objectName: "actionsCopyGlyph"
                                anchors.centerIn: parent
                                size: 14
                                lineWidth: 2
                                pathData: sectionModel.copiedCommand ? "M5 12.5l4.5 4.5L19 7.5" : "M9 10.5A1.5 1.5 0 0 1 10.5 9h7A1.5 1.5 0 0 1 19 10.5v7a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 9 17.5ZM5 14.5v-8A1.5 1.5 0 0 1 6.5 5h8"
                                color: sectionModel.copiedCommand ? Palette.good : Palette.ink
                            }
                            MouseArea {
                                id: copyArea
                                anchors.fill: parent
                                hoverEnabled: true
                                containmentMask: LanternHitShape {
                                    width: copyArea.width
                                    height: copyArea.height
                                    radius: copyArea.width / 2
                                }
                                cursorShape: Qt.PointingHandCursor
                                onClicked: sectionModel.copyCommand()
                            }
                            LanternToolTip {
                                shown: copyArea.containsMouse
                                text: sectionModel.copyLabel
                            }
                            LanternFocusRing {
                                target: copyButton
                                radius: 13
                            }
                        }
                    }
                }

                // Where to get the GitHub CLI.
                Item {
                    id: installLink
                    objectName: "actionsInstallLink"
                    visible: sectionModel.hasLink
                    implicitWidth: linkRow.implicitWidth
                    implicitHeight: linkRow.implicitHeight
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Link
                    Accessible.name: "How to install it"
                    Accessible.onPressAction: sectionModel.openLink()
                    Keys.onSpacePressed: sectionModel.openLink()
                    Keys.onReturnPressed: sectionModel.openLink()
                    Keys.onEnterPressed: sectionModel.openLink()

                    Row {
                        id: linkRow
                        spacing: 4

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "How to install it"
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(13, Font.DemiBold)
                            color: Palette.warn
                        }
                        LineGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            pathData: Glyphs.symbol("arrow.right")
                            size: 10
                            lineWidth: 2.6
                            color: Palette.warn
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: sectionModel.openLink()
                    }
                    LanternFocusRing {
                        target: installLink
                        radius: 4
                    }
                }
            }
        }

        // Standing alone with nothing to show: waiting for the first figures, or none this month.
        CardBackground {
            objectName: "actionsEmptyState"
            visible: sectionModel.block === "empty"
            Layout.fillWidth: true
            Layout.leftMargin: section.hPad
            Layout.rightMargin: section.hPad
            implicitHeight: emptyContent.implicitHeight + 24
            radius: 14

            Item {
                id: emptyContent
                x: 14
                y: 12
                width: parent.width - 28
                implicitHeight: sectionModel.emptyLoading ? loader.implicitHeight : emptyText.implicitHeight

                LanternLoader {
                    id: loader
                    objectName: "actionsEmptyLoader"
                    visible: sectionModel.emptyLoading
                    label: "Fetching GitHub Actions usage"
                    style: LanternLoader.Inline
                    dots: 6
                }
                Text {
                    id: emptyText
                    objectName: "actionsEmptyText"
                    visible: !sectionModel.emptyLoading
                    width: parent.width
                    text: "No GitHub Actions minutes this month or last."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13.5)
                    color: Palette.secondaryText
                }
            }
        }
    }
}
