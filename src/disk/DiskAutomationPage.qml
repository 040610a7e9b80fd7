pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The automation page: the automatic clean-up's switch and days per kind, and the switch of the alert for
// much space safe to clear. Switching a kind on is asked first through the shell's question.
//
//     DiskAutomationPage { anchors.fill: parent; monitor: disk; asker: shell; notifier: paceNotifier }
Item {
    id: page

    /// The DiskMonitor.
    property QtObject monitor: null
    /// An object with ask(question), such as the shell's model.
    property QtObject asker: null
    /// The PaceNotifier, or null.
    property QtObject notifier: null
    readonly property DiskAutomationPageModel pageModel: DiskAutomationPageModel {
        monitor: page.monitor
        asker: page.asker
        notifier: page.notifier
    }
    readonly property var texts: pageModel.texts

    objectName: "diskAutomationPage"
    implicitWidth: 620
    implicitHeight: 700

    Flickable {
        id: scroller
        // The control that takes the focus, by Tab or otherwise, is scrolled into view.
        Kit.LanternFocusReveal { flickable: scroller }
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollBar.vertical: Kit.LanternScrollBar {
            name: page.texts.title
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 22

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                DiskPaneHeader {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    title: page.texts.title
                    about: page.texts.about
                }

                DiskArt {
                    Layout.alignment: Qt.AlignVCenter
                    kind: "clock"
                    artWidth: 120
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                DiskSectionTitle {
                    text: page.texts.cleanTitle
                }

                SpeedRows {
                    objectName: "diskAutomationRows"
                    Layout.fillWidth: true

                    Repeater {
                        model: page.pageModel.rowCount
                        delegate: Column {
                            id: entry
                            required property int index
                            readonly property var modelData: page.pageModel.rows[index]
                            width: parent !== null ? parent.width : 0

                            SpeedDivider {
                                visible: entry.index > 0
                            }

                            Item {
                                objectName: "diskAutomationRow"
                                width: entry.width
                                height: 66
                                Accessible.role: Accessible.Grouping
                                Accessible.name: entry.modelData.title

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 14
                                    anchors.rightMargin: 14
                                    spacing: 12

                                    DiskTile {
                                        symbol: entry.modelData.symbol
                                    }

                                    Column {
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 8
                                        Layout.alignment: Qt.AlignVCenter
                                        spacing: 2

                                        Text {
                                            width: parent.width
                                            text: entry.modelData.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(16, Font.Medium)
                                            color: Kit.Palette.ink
                                        }

                                        Text {
                                            objectName: "diskAutomationCaption"
                                            width: parent.width
                                            text: entry.modelData.caption
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                    DiskDaysMenu {
                                        objectName: "diskAutomationDays"
                                        Layout.alignment: Qt.AlignVCenter
                                        opacity: entry.modelData.menuOpacity
                                        label: page.texts.menuLabel
                                        entries: entry.modelData.choices
                                        current: entry.modelData.dayIndex
                                        chosen: index => page.pageModel.chooseDays(entry.modelData.target, index)
                                    }

                                    SpeedSwitch {
                                        objectName: "diskAutomationSwitch"
                                        Layout.alignment: Qt.AlignVCenter
                                        label: entry.modelData.switchLabel
                                        on: entry.modelData.enabled
                                        flipped: value => page.pageModel.setEnabled(entry.modelData.target, value)
                                    }
                                }
                            }
                        }
                    }
                }

                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 2
                    Layout.rightMargin: 2
                    text: page.texts.cleanNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                DiskSectionTitle {
                    text: page.texts.alertTitle
                }

                SpeedRows {
                    Layout.fillWidth: true

                    Item {
                        objectName: "diskAutomationAlert"
                        width: parent !== null ? parent.width : 0
                        height: 66

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12

                            DiskTile {
                                symbol: "bell"
                            }

                            Text {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                                text: page.texts.alertText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Kit.BrandFonts.sans(16, Font.Medium)
                                color: Kit.Palette.ink
                            }

                            SpeedSwitch {
                                objectName: "diskAutomationAlertSwitch"
                                label: page.texts.alertLabel
                                on: page.pageModel.alertEnabled
                                flipped: value => page.pageModel.setAlertEnabled(value)
                            }
                        }
                    }
                }
            }
        }
    }
}
