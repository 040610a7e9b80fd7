pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The sessions page: one row per agent session (working first), the link that stops the Mac waiting for one,
// and the other programs that hold sleep off. With nothing to list, the empty state with the chair.
//
//     AwakeSessionsPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeSessionsPageModel pageModel: AwakeSessionsPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts
    readonly property var sessionRows: pageModel.sessionRows
    readonly property var otherRows: pageModel.otherRows

    objectName: "awakeSessionsPage"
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

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "awakeSessionsScroller"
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

            ColumnLayout {
                id: list
                objectName: "awakeSessionsList"
                width: scroller.width
                spacing: 8

                AwakeRows {
                    objectName: "awakeSessionsCard"
                    visible: page.sessionRows.length > 0
                    Layout.fillWidth: true

                    Repeater {
                        model: page.sessionRows.length
                        delegate: Column {
                            id: entry
                            required property int index
                            readonly property var row: page.sessionRows[index]
                            width: parent !== null ? parent.width : 0

                            AwakeDivider {
                                visible: entry.index > 0
                            }

                            Item {
                                objectName: "awakeSessionRow"
                                width: entry.width
                                height: 62
                                opacity: entry.row.opacity
                                Accessible.role: Accessible.Grouping
                                Accessible.name: entry.row.project

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 14
                                    anchors.rightMargin: 14
                                    spacing: 12

                                    Column {
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignVCenter
                                        spacing: 2

                                        Text {
                                            objectName: "awakeSessionProject"
                                            width: parent.width
                                            text: entry.row.project
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(15.5, Font.Medium)
                                            color: Kit.Palette.ink
                                        }

                                        Text {
                                            objectName: "awakeSessionCaption"
                                            width: parent.width
                                            text: entry.row.caption
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                    DiskChip {
                                        objectName: "awakeSessionChip"
                                        Layout.alignment: Qt.AlignVCenter
                                        text: entry.row.chipText
                                        tone: entry.row.chipTone
                                        tick: entry.row.chipTick
                                    }

                                    Item {
                                        Layout.preferredWidth: 78
                                        Layout.fillHeight: true

                                        DiskLink {
                                            id: link
                                            objectName: "awakeSessionLink"
                                            visible: entry.row.hasLink
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            title: entry.row.linkTitle
                                            action: () => page.pageModel.toggleSkip(entry.row.id, entry.row.ignored)

                                            HoverHandler {
                                                id: linkHover
                                            }

                                            Kit.LanternToolTip {
                                                objectName: "awakeSessionLinkHelp"
                                                shown: linkHover.hovered
                                                text: entry.row.linkHelp
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                DiskSectionTitle {
                    objectName: "awakeOthersTitle"
                    visible: page.otherRows.length > 0
                    Layout.topMargin: page.pageModel.othersTitleSpace
                    text: page.texts.othersTitle
                }

                AwakeRows {
                    objectName: "awakeOthersCard"
                    visible: page.otherRows.length > 0
                    Layout.fillWidth: true

                    Repeater {
                        model: page.otherRows.length
                        delegate: Column {
                            id: other
                            required property int index
                            readonly property var row: page.otherRows[index]
                            width: parent !== null ? parent.width : 0

                            AwakeDivider {
                                visible: other.index > 0
                            }

                            Item {
                                objectName: "awakeOtherRow"
                                width: other.width
                                height: 62

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 14
                                    anchors.rightMargin: 14
                                    spacing: 12

                                    Column {
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignVCenter
                                        spacing: 2

                                        Text {
                                            objectName: "awakeOtherName"
                                            width: parent.width
                                            text: other.row.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(15.5, Font.Medium)
                                            color: Kit.Palette.ink
                                        }

                                        Text {
                                            objectName: "awakeOtherLine"
                                            width: parent.width
                                            text: other.row.line
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                    DiskChip {
                                        objectName: "awakeOtherChip"
                                        Layout.alignment: Qt.AlignVCenter
                                        text: other.row.chipText
                                        tone: DiskStyle.Plain
                                    }
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "awakeOthersNote"
                    visible: page.otherRows.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 2
                    Layout.rightMargin: 2
                    text: page.texts.othersNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Kit.BrandFonts.sans(14, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
            }
        }

        DiskEmpty {
            objectName: "awakeSessionsEmpty"
            visible: page.pageModel.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: AwakeArt {
                kind: page.texts.emptyArt
                artWidth: 130
                glow: false
            }
        }
    }
}
