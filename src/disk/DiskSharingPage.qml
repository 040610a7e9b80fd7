pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The shared dependencies page: two pictures of what sharing changes, and per repository the switch that lets
// new worktrees link to the main checkout's dependency folders. Nothing is asked first; while a change runs
// the switch gives way to the dots.
//
//     DiskSharingPage { anchors.fill: parent; monitor: disk.worktrees }   // the WorktreeMonitor
Item {
    id: page

    /// The WorktreeMonitor.
    property QtObject monitor: null
    readonly property DiskSharingPageModel pageModel: DiskSharingPageModel {
        monitor: page.monitor
    }
    readonly property var texts: pageModel.texts

    objectName: "diskSharingPage"
    implicitWidth: 620
    implicitHeight: 600

    ColumnLayout {
        anchors.fill: parent
        spacing: 22

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
        }

        Kit.LanternLoader {
            objectName: "sharingLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        DiskEmpty {
            objectName: "sharingEmpty"
            visible: page.pageModel.state === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: DiskArt {
                kind: "branches"
                artWidth: 170
            }
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "sharingScroller"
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
                spacing: 22

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    SharingPicture {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        picture: page.pageModel.pictures[0]
                    }

                    SharingPicture {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        picture: page.pageModel.pictures[1]
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    DiskSectionTitle {
                        text: page.texts.listTitle
                    }

                    SpeedRows {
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
                                    objectName: "sharingRow"
                                    width: entry.width
                                    height: 66
                                    Accessible.role: Accessible.Grouping
                                    Accessible.name: entry.modelData.name
                                    Accessible.description: entry.modelData.help

                                    HoverHandler {
                                        id: rowHover
                                    }

                                    Kit.LanternToolTip {
                                        shown: rowHover.hovered
                                        text: entry.modelData.help
                                    }

                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: 14
                                        anchors.rightMargin: 14
                                        spacing: 12

                                        DiskTile {
                                            objectName: "sharingTile"
                                            symbol: entry.modelData.symbol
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
                                                objectName: "sharingCaption"
                                                width: parent.width
                                                text: entry.modelData.caption
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                                color: Kit.Palette.secondaryText
                                            }
                                        }

                                        Item {
                                            objectName: "sharingChanging"
                                            visible: entry.modelData.changing
                                            implicitWidth: dots.implicitWidth
                                            implicitHeight: dots.implicitHeight
                                            Accessible.role: Accessible.Indicator
                                            Accessible.name: page.texts.changing

                                            Kit.LanternDots {
                                                id: dots
                                                size: 5
                                            }
                                        }

                                        SpeedSwitch {
                                            objectName: "sharingSwitch"
                                            visible: !entry.modelData.changing
                                            label: entry.modelData.switchLabel
                                            on: entry.modelData.shared
                                            flipped: value => page.pageModel.setSharing(entry.modelData.root, value)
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
                        text: page.texts.note
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Kit.BrandFonts.sans(13.5, Font.Normal)
                        color: Kit.Palette.secondaryText
                    }
                }
            }
        }
    }
}
