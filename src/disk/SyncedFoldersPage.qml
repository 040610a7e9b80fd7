pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The synced-folders page: the projects that lie in a synced folder, why that costs, and how to move them, with a
// ready request to copy and the folder to show on each row.
//
//     SyncedFoldersPage { anchors.fill: parent; monitor: disk.speed }   // the MacSpeedMonitor
Item {
    id: page

    /// The MacSpeedMonitor.
    property QtObject monitor: null
    readonly property SyncedFoldersPageModel pageModel: SyncedFoldersPageModel {
        monitor: page.monitor
    }
    readonly property var texts: pageModel.texts
    readonly property var rows: pageModel.rows

    objectName: "icloudPage"
    implicitWidth: 620
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
        }

        Kit.LanternLoader {
            objectName: "icloudLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        DiskEmpty {
            objectName: "icloudEmpty"
            visible: page.pageModel.state === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: DiskArt {
                kind: "parcel"
                artWidth: 170
            }
        }

        SpeedProblem {
            objectName: "icloudWarning"
            visible: page.pageModel.state === "list"
            Layout.fillWidth: true
            text: page.pageModel.warning
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "icloudScroller"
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

                SpeedRows {
                    objectName: "icloudRows"
                    Layout.fillWidth: true

                    Repeater {
                        model: page.pageModel.rowCount
                        delegate: Column {
                            id: entry
                            required property int index
                            readonly property var modelData: page.rows[index]
                            width: parent !== null ? parent.width : 0

                            SpeedDivider {
                                visible: entry.index > 0
                            }

                            Item {
                                objectName: "icloudRow"
                                width: entry.width
                                height: 62
                                Accessible.role: Accessible.Grouping
                                Accessible.name: entry.modelData.name

                                HoverHandler {
                                    id: rowHover
                                }

                                Kit.LanternToolTip {
                                    shown: rowHover.hovered
                                    text: entry.modelData.tooltip
                                }

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 14
                                    anchors.rightMargin: 14
                                    spacing: 12

                                    DiskTile {
                                        symbol: "icloud"
                                    }

                                    Column {
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 8
                                        Layout.alignment: Qt.AlignVCenter
                                        spacing: 2

                                        Text {
                                            width: parent.width
                                            text: entry.modelData.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(16, Font.Medium)
                                            color: Kit.Palette.ink
                                        }

                                        Text {
                                            width: parent.width
                                            text: entry.modelData.caption
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                    DiskChip {
                                        text: entry.modelData.place
                                        tone: DiskStyle.Warn
                                    }

                                    DiskLink {
                                        objectName: "icloudCopy"
                                        title: entry.modelData.linkTitle
                                        action: () => page.pageModel.copyPrompt(entry.modelData.path)
                                    }

                                    DiskLink {
                                        objectName: "icloudShow"
                                        title: page.texts.show
                                        action: () => page.pageModel.reveal(entry.modelData.path)
                                    }
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    DiskSectionTitle {
                        text: page.texts.stepsTitle
                    }

                    Kit.CardBackground {
                        Layout.fillWidth: true
                        radius: 14
                        implicitHeight: steps.implicitHeight + 32

                        Column {
                            id: steps
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 6

                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                text: page.texts.step1
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15, Font.Normal)
                                color: Kit.Palette.ink
                            }

                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                text: page.texts.step2
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15, Font.Normal)
                                color: Kit.Palette.ink
                            }

                            Row {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: page.texts.step3Before + page.texts.step3Command + page.texts.step3After

                                Text {
                                    id: runWord
                                    text: page.texts.step3Before
                                    textFormat: Text.PlainText
                                    font: Kit.BrandFonts.sans(15, Font.Normal)
                                    color: Kit.Palette.ink
                                }

                                Text {
                                    anchors.baseline: runWord.baseline
                                    text: page.texts.step3Command
                                    textFormat: Text.PlainText
                                    font: Kit.BrandFonts.mono(12.5, Font.Normal)
                                    color: Kit.Palette.ink
                                }

                                Text {
                                    anchors.baseline: runWord.baseline
                                    text: page.texts.step3After
                                    textFormat: Text.PlainText
                                    font: Kit.BrandFonts.sans(15, Font.Normal)
                                    color: Kit.Palette.ink
                                }
                            }

                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                text: page.texts.step4
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15, Font.Normal)
                                color: Kit.Palette.secondaryText
                            }
                        }
                    }
                }
            }
        }
    }
}
