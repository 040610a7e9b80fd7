pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The page of one kind of leftover: its items, clearable and largest first, small ones folded into one line,
// with the header's button that clears them all. Every clear is asked first through the shell's question.
//
//     DiskItemsPage { anchors.fill: parent; monitor: disk; kind: "scratch"; asker: shell }
Item {
    id: page

    /// The DiskMonitor.
    property QtObject monitor: null
    /// The kind's raw value.
    property string kind: "scratch"
    /// An object with ask(question), such as the shell's model.
    property QtObject asker: null
    readonly property DiskItemsPageModel pageModel: DiskItemsPageModel {
        monitor: page.monitor
        kind: page.kind
        asker: page.asker
    }
    readonly property var texts: pageModel.texts

    objectName: "diskItemsPage"
    implicitWidth: 620
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.pageModel.title
            about: page.pageModel.about
            trailing: DiskPill {
                objectName: "diskItemsPill"
                visible: page.pageModel.pillTitle.length > 0
                title: page.pageModel.pillTitle
                filled: true
                busy: page.pageModel.isClearing
                action: () => page.pageModel.clearAll()
            }
        }

        Kit.LanternLoader {
            objectName: "diskItemsLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        DiskEmpty {
            objectName: "diskItemsEmpty"
            visible: page.pageModel.state === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.texts.emptyTitle
            text: page.texts.emptyText
            art: DiskArt {
                kind: page.pageModel.emptyArt
                artWidth: 170
            }
        }

        RowLayout {
            objectName: "diskItemsHideLine"
            visible: page.pageModel.state === "list"
            Layout.fillWidth: true
            Layout.bottomMargin: -8
            spacing: 8

            Item {
                Layout.fillWidth: true
            }

            Text {
                text: page.texts.hideSwitch
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                color: Kit.Palette.secondaryText
                Accessible.ignored: true
            }

            SpeedSwitch {
                objectName: "diskItemsHideSwitch"
                label: page.texts.hideSwitch
                on: page.pageModel.hidingUnder50
                flipped: value => page.pageModel.setHidingUnder50(value)
            }
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "diskItemsScroller"
            visible: page.pageModel.state === "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: card.implicitHeight
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            ScrollBar.vertical: Kit.LanternScrollBar {
                name: page.pageModel.title
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            SpeedRows {
                id: card
                width: scroller.width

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

                        DiskItemRow {
                            width: entry.width
                            row: entry.modelData
                            pageModel: page.pageModel
                        }
                    }
                }

                Column {
                    id: smallBlock
                    readonly property var line: page.pageModel.smallLine
                    visible: page.pageModel.collapsible
                    width: parent !== null ? parent.width : 0

                    SpeedDivider {
                        visible: page.pageModel.rowCount > 0
                    }

                    Item {
                        objectName: "diskItemsSmallLine"
                        width: smallBlock.width
                        height: 62
                        Accessible.role: Accessible.Grouping
                        Accessible.name: smallBlock.line.countText !== undefined ? smallBlock.line.countText : ""

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12

                            Column {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                                Layout.alignment: Qt.AlignVCenter
                                spacing: 2

                                Text {
                                    objectName: "diskItemsSmallCount"
                                    width: parent.width
                                    text: smallBlock.line.countText !== undefined ? smallBlock.line.countText : ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Kit.BrandFonts.sans(15.5, Font.Medium)
                                    color: Kit.Palette.ink
                                }

                                DiskLink {
                                    objectName: "diskItemsSmallLink"
                                    title: smallBlock.line.linkTitle !== undefined ? smallBlock.line.linkTitle : ""
                                    action: () => page.pageModel.smallLink()
                                }
                            }

                            Text {
                                objectName: "diskItemsSmallSize"
                                Layout.preferredWidth: 86
                                horizontalAlignment: Text.AlignRight
                                text: smallBlock.line.sizeText !== undefined ? smallBlock.line.sizeText : ""
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15, Font.Normal)
                                color: Kit.Palette.secondaryText
                            }

                            Item {
                                Layout.preferredWidth: 54
                                Layout.fillHeight: true

                                DiskLink {
                                    objectName: "diskItemsSmallClear"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: smallBlock.line.clears === true
                                    enabled: !page.pageModel.isClearing
                                    title: page.texts.clearLink
                                    busy: smallBlock.line.busy === true
                                    action: () => page.pageModel.clearSmall()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
