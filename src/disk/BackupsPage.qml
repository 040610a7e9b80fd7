pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The backups page: rebuildable folders by group, still backed up or already skipped, with the links that
// skip a group or back it up again, the pill that skips them all and the switch that skips new ones.
//
//     BackupsPage { anchors.fill: parent; monitor: disk.speed }   // the MacSpeedMonitor
Item {
    id: page

    /// The MacSpeedMonitor.
    property QtObject monitor: null
    readonly property BackupsPageModel pageModel: BackupsPageModel {
        monitor: page.monitor
    }
    readonly property var texts: pageModel.texts

    objectName: "backupsPage"
    implicitWidth: 620
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            trailing: DiskPill {
                objectName: "backupsPill"
                visible: page.pageModel.pillTitle.length > 0
                title: page.pageModel.pillTitle
                filled: true
                busy: page.pageModel.pillBusy
                action: () => page.pageModel.skipAll()
            }
        }

        SpeedProblem {
            objectName: "backupsProblem"
            visible: page.pageModel.problem.length > 0
            Layout.fillWidth: true
            text: page.pageModel.problem
        }

        SpeedNote {
            objectName: "backupsSetUpNote"
            visible: page.pageModel.showsSetUpNote
            Layout.fillWidth: true
            text: page.texts.setUpNote
        }

        Kit.LanternLoader {
            objectName: "backupsLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        DiskEmpty {
            objectName: "backupsEmpty"
            visible: page.pageModel.state === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: DiskArt {
                kind: "clock"
                artWidth: 170
            }
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "backupsScroller"
            visible: page.pageModel.state === "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            ScrollBar.vertical: Kit.LanternScrollBar {
                name: page.texts.title
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: list
                width: scroller.width
                spacing: 16

                Kit.CardBackground {
                    objectName: "backupsAutoSkip"
                    Layout.fillWidth: true
                    implicitHeight: 66
                    radius: 14

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 12

                        DiskTile {
                            symbol: "arrow.clockwise"
                        }

                        Column {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 8
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2

                            Text {
                                text: page.texts.autoTitle
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(16, Font.Medium)
                                color: Kit.Palette.ink
                            }

                            Text {
                                width: parent.width
                                text: page.texts.autoDetail
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                color: Kit.Palette.secondaryText
                            }
                        }

                        SpeedSwitch {
                            objectName: "backupsAutoSkipSwitch"
                            label: page.texts.autoTitle
                            on: page.pageModel.autoSkip
                            flipped: value => page.pageModel.setAutoSkip(value)
                        }
                    }
                }

                BackupsGroupRows {
                    objectName: "backupsStillBackedUp"
                    visible: page.pageModel.backedUpCount > 0
                    Layout.fillWidth: true
                    title: page.texts.backedUpTitle
                    rows: page.pageModel.backedUpRows
                    count: page.pageModel.backedUpCount
                    pageModel: page.pageModel
                }

                BackupsGroupRows {
                    objectName: "backupsSkipped"
                    visible: page.pageModel.skippedCount > 0
                    Layout.fillWidth: true
                    title: page.texts.skippedTitle
                    rows: page.pageModel.skippedRows
                    count: page.pageModel.skippedCount
                    pageModel: page.pageModel
                }

                SpeedNote {
                    Layout.fillWidth: true
                    text: page.texts.note
                }
            }
        }
    }
}
