pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The file-indexing page: what the indexer holds where agents work, how busy it is, and the way to leave busy
// folders out through the walkthrough.
//
//     SpotlightPage { anchors.fill: parent; monitor: disk.speed }   // the MacSpeedMonitor
Item {
    id: page

    /// The MacSpeedMonitor.
    property QtObject monitor: null
    readonly property SpotlightPageModel pageModel: SpotlightPageModel {
        monitor: page.monitor
    }
    readonly property var texts: pageModel.texts
    readonly property var rows: pageModel.rows
    readonly property var figures: pageModel.figures

    objectName: "spotlightPage"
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
                objectName: "spotlightPill"
                visible: page.pageModel.pillTitle.length > 0
                title: page.pageModel.pillTitle
                filled: true
                action: () => page.pageModel.leaveOutBusy()
            }
        }

        Kit.LanternLoader {
            objectName: "spotlightLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        DiskEmpty {
            objectName: "spotlightEmpty"
            visible: page.pageModel.state === "empty" || page.pageModel.state === "unavailable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: page.pageModel.state === "empty" ? page.texts.emptyTitle : page.texts.unavailableTitle
            text: page.pageModel.state === "empty" ? page.texts.emptyText : page.texts.unavailableText
            art: DiskArt {
                kind: "bubbles"
                artWidth: 170
            }
        }

        Kit.CardBackground {
            objectName: "spotlightFigures"
            visible: page.pageModel.state === "list"
            Layout.fillWidth: true
            radius: 12
            implicitHeight: figureRow.implicitHeight + 28

            RowLayout {
                id: figureRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                spacing: 18

                Repeater {
                    model: page.figures.length
                    delegate: Column {
                        id: figure
                        required property int index
                        readonly property var modelData: page.figures[index]
                        objectName: "spotlightFigure"
                        Layout.fillWidth: true
                        // Equal thirds, whatever each figure's own width.
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: figure.modelData.label + ": " + figure.modelData.value

                        Text {
                            text: figure.modelData.label
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                            color: Kit.Palette.secondaryText
                        }

                        Text {
                            objectName: "spotlightFigureValue"
                            visible: figure.modelData.known
                            text: figure.modelData.value
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(21, Font.Black)
                            color: figure.modelData.accent ? Kit.Palette.accent : Kit.Palette.ink
                        }

                        Item {
                            visible: !figure.modelData.known
                            width: 40
                            height: 27

                            Kit.LanternLoader {
                                anchors.verticalCenter: parent.verticalCenter
                                dots: 5
                            }
                        }
                    }
                }
            }
        }

        Flickable {
            id: scroller
            // The control that takes the focus, by Tab or otherwise, is scrolled into view.
            Kit.LanternFocusReveal { flickable: scroller }
            objectName: "spotlightScroller"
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
                spacing: 8

                DiskSectionTitle {
                    text: page.texts.listTitle
                }

                SpeedRows {
                    objectName: "spotlightRows"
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
                                objectName: "spotlightRow"
                                width: entry.width
                                height: 62
                                Accessible.role: Accessible.Grouping
                                Accessible.name: entry.modelData.title

                                HoverHandler {
                                    id: rowHover
                                }

                                Kit.LanternToolTip {
                                    objectName: "spotlightRowTip"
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

                                        Text {
                                            width: parent.width
                                            text: entry.modelData.detail
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font: Kit.BrandFonts.sans(13.5, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                    DiskChip {
                                        objectName: "spotlightNotIndexed"
                                        visible: entry.modelData.notIndexed
                                        text: page.texts.notIndexed
                                        tone: DiskStyle.Good
                                        tick: true
                                    }

                                    SpeedFigure {
                                        objectName: "spotlightCount"
                                        visible: !entry.modelData.notIndexed
                                        text: entry.modelData.countText
                                    }

                                    Item {
                                        Layout.preferredWidth: 78
                                        Layout.fillHeight: true

                                        DiskLink {
                                            objectName: "spotlightLeaveOut"
                                            visible: entry.modelData.hasLink
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            title: page.texts.leaveOut
                                            action: () => page.pageModel.leaveOut(entry.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                SpeedNote {
                    Layout.fillWidth: true
                    text: page.texts.note
                }
            }
        }
    }

    SpotlightWalkthrough {
        objectName: "spotlightSheet"
        walkthrough: page.pageModel.walkthrough as SpotlightWalkthroughModel
        visible: page.pageModel.showingWalkthrough
        onClosed: page.pageModel.dismissWalkthrough()
    }
}
