pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The log page: the Awake log by day, newest first, each row its time, title and detail, with the "Limit"
// chip on the entries of a limit letting go. With an empty log, the empty state with the logbook.
//
//     AwakeLogPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeLogPageModel pageModel: AwakeLogPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts
    readonly property var sections: pageModel.sections

    objectName: "awakeLogPage"
    implicitWidth: 620
    implicitHeight: 480

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        DiskPaneHeader {
            objectName: "awakeLogHeader"
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
        }

        DiskEmpty {
            objectName: "awakeLogEmpty"
            visible: page.pageModel.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: AwakeArt {
                objectName: "awakeLogEmptyArt"
                kind: page.texts.emptyArt
                artWidth: 150
                glow: false
            }
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "awakeLogScroller"
            visible: !page.pageModel.empty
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

            Column {
                id: list
                objectName: "awakeLogList"
                width: scroller.width
                spacing: 8

                Repeater {
                    model: page.sections.length
                    delegate: Column {
                        id: section
                        required property int index
                        readonly property var info: page.sections[index]
                        objectName: "awakeLogSection"
                        width: list.width
                        spacing: 0

                        Item {
                            objectName: "awakeLogSectionSpace"
                            width: 1
                            height: section.info.topSpace
                        }

                        DiskSectionTitle {
                            objectName: "awakeLogDayTitle"
                            text: section.info.title
                        }

                        Item {
                            width: 1
                            height: 8
                        }

                        AwakeRows {
                            objectName: "awakeLogCard"
                            width: section.width

                            Repeater {
                                model: section.info.rows.length
                                delegate: Column {
                                    id: entry
                                    required property int index
                                    readonly property var row: section.info.rows[index]
                                    width: parent !== null ? parent.width : 0

                                    AwakeDivider {
                                        visible: entry.row.divider
                                    }

                                    Item {
                                        objectName: "awakeLogRow"
                                        width: entry.width
                                        height: 62
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: entry.row.time + ", " + entry.row.title + ". " + entry.row.detail

                                        RowLayout {
                                            anchors.fill: parent
                                            anchors.leftMargin: 14
                                            anchors.rightMargin: 14
                                            spacing: 12

                                            Text {
                                                objectName: "awakeLogTime"
                                                Layout.preferredWidth: 48
                                                Layout.alignment: Qt.AlignVCenter
                                                horizontalAlignment: Text.AlignLeft
                                                text: entry.row.time
                                                textFormat: Text.PlainText
                                                font: Kit.BrandFonts.sans(15, Font.Medium)
                                                color: Kit.Palette.secondaryText
                                            }

                                            Column {
                                                Layout.fillWidth: true
                                                // The column takes what is left; its texts never widen it.
                                                Layout.preferredWidth: 10
                                                Layout.minimumWidth: 0
                                                Layout.alignment: Qt.AlignVCenter
                                                spacing: 2

                                                Text {
                                                    objectName: "awakeLogTitle"
                                                    width: parent.width
                                                    text: entry.row.title
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    maximumLineCount: 1
                                                    font: Kit.BrandFonts.sans(15.5, Font.Medium)
                                                    color: Kit.Palette.ink
                                                }

                                                Text {
                                                    objectName: "awakeLogDetail"
                                                    width: parent.width
                                                    text: entry.row.detail
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    maximumLineCount: 1
                                                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                                    color: Kit.Palette.secondaryText
                                                }
                                            }

                                            DiskChip {
                                                objectName: "awakeLogLimit"
                                                visible: entry.row.stopped
                                                Layout.alignment: Qt.AlignVCenter
                                                text: page.texts.limit
                                                tone: DiskStyle.Warn
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
