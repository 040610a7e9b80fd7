pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// One section of the backups page: its title over a card of group rows.
ColumnLayout {
    id: section

    property string title
    property var rows: []
    property int count: 0
    property BackupsPageModel pageModel: null

    spacing: 8

    DiskSectionTitle {
        text: section.title
    }

    SpeedRows {
        Layout.fillWidth: true

        Repeater {
            model: section.count
            delegate: Column {
                id: entry
                required property int index
                readonly property var modelData: section.rows[index]
                width: parent !== null ? parent.width : 0

                SpeedDivider {
                    visible: entry.index > 0
                }

                Item {
                    objectName: "backupsRow"
                    width: entry.width
                    height: 62
                    Accessible.role: Accessible.Grouping
                    Accessible.name: entry.modelData.title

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

                            // The summary, then the note: the note gives way first, cut at its end; a summary
                            // that still does not fit (a long path) is cut at its head.
                            RowLayout {
                                width: parent.width
                                spacing: 0

                                Text {
                                    objectName: "backupsRowSummary"
                                    Layout.fillWidth: true
                                    // Whole pixels: the layout gives whole widths, and a fraction short would
                                    // cut it.
                                    Layout.preferredWidth: Math.ceil(implicitWidth)
                                    Layout.maximumWidth: Math.ceil(implicitWidth)
                                    text: entry.modelData.summary
                                    textFormat: Text.PlainText
                                    elide: Text.ElideLeft
                                    maximumLineCount: 1
                                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                    color: Kit.Palette.secondaryText
                                }

                                Text {
                                    objectName: "backupsRowNote"
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 0
                                    text: entry.modelData.note
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                    color: Kit.Palette.secondaryText
                                }
                            }
                        }

                        DiskChip {
                            objectName: "backupsSkippedChip"
                            visible: entry.modelData.skippedChip
                            text: section.pageModel.texts.skippedChip
                            tone: DiskStyle.Good
                            tick: true
                        }

                        SpeedFigure {
                            text: entry.modelData.sizeText
                        }

                        Item {
                            Layout.preferredWidth: 64
                            Layout.fillHeight: true

                            DiskLink {
                                objectName: "backupsLink"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                title: entry.modelData.linkTitle
                                busy: entry.modelData.busy
                                action: () => section.pageModel.toggleGroup(entry.modelData.group, entry.modelData.skip)
                            }
                        }
                    }
                }
            }
        }
    }
}
