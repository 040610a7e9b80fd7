pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The apps page: one row per agent app with whether it is open and the switch that lets its being open keep
// the computer awake, then the footnote.
//
//     AwakeAppsPage { anchors.fill: parent; model: awake }   // the AwakeModel
Item {
    id: page

    /// The AwakeModel.
    property QtObject model: null
    readonly property AwakeAppsPageModel pageModel: AwakeAppsPageModel {
        model: page.model
    }
    readonly property var texts: pageModel.texts
    readonly property var rows: pageModel.rows

    objectName: "awakeAppsPage"
    implicitWidth: 620
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 20

        AwakeHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            art: page.texts.art
        }

        AwakeRows {
            objectName: "awakeAppsCard"
            Layout.fillWidth: true

            Repeater {
                // By count, so that a switch's write redraws the rows without making them again (the focus
                // stays on the switch).
                model: page.rows.length
                delegate: Column {
                    id: entry
                    required property int index
                    readonly property var row: page.rows[index]
                    width: parent !== null ? parent.width : 0

                    AwakeDivider {
                        visible: entry.row.divider
                    }

                    Item {
                        objectName: "awakeAppRow"
                        width: entry.width
                        height: 62

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12

                            DiskTile {
                                objectName: "awakeAppTile"
                                Layout.alignment: Qt.AlignVCenter
                                symbol: entry.row.symbol
                            }

                            Text {
                                objectName: "awakeAppName"
                                Layout.alignment: Qt.AlignVCenter
                                text: entry.row.name
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                font: Kit.BrandFonts.sans(16, Font.Medium)
                                color: Kit.Palette.ink
                            }

                            Item {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 8
                            }

                            DiskChip {
                                objectName: "awakeAppChip"
                                Layout.alignment: Qt.AlignVCenter
                                text: entry.row.chipText
                                tone: entry.row.chipTone
                            }

                            AwakeSwitch {
                                Layout.alignment: Qt.AlignVCenter
                                label: entry.row.label
                                binding: AwakeAppsPageBinding {
                                    model: page.model
                                    appID: entry.row.id
                                }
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
            text: page.texts.footnote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Kit.BrandFonts.sans(14, Font.Normal)
            color: Kit.Palette.secondaryText
        }
    }
}
