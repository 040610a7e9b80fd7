pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// One of the two cards over the shared dependencies page: a main checkout and two worktrees, each with its own
// copy of the dependencies, or with the worktrees linking to the main copy. The picture's map comes from
// DiskSharingPageModel.pictures.
Kit.CardBackground {
    id: sharingCard

    property var picture: ({})
    readonly property var shown: sharingCard.picture !== undefined && sharingCard.picture !== null
                                 ? sharingCard.picture : ({})
    readonly property var rows: sharingCard.shown.rows !== undefined ? sharingCard.shown.rows : []

    objectName: "sharingPicture"
    radius: 14
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: (sharingCard.shown.title !== undefined ? sharingCard.shown.title : "") + ", "
                     + (sharingCard.shown.copiesText !== undefined ? sharingCard.shown.copiesText : "")

    Column {
        id: column
        x: 14
        y: 14
        width: sharingCard.width - 28
        spacing: 0

        Text {
            objectName: "sharingPictureTitle"
            text: sharingCard.shown.title !== undefined ? sharingCard.shown.title : ""
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(15.5, Font.DemiBold)
            color: Kit.Palette.ink
            bottomPadding: 10
        }

        Repeater {
            model: sharingCard.rows.length
            delegate: Item {
                id: folderRow
                required property int index
                readonly property var modelData: sharingCard.rows[index]
                width: column.width
                height: 34

                RowLayout {
                    anchors.fill: parent
                    spacing: 8

                    Item {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18

                        Kit.LineGlyph {
                            anchors.centerIn: parent
                            pathData: Kit.Glyphs.symbol("folder")
                            size: 14
                            lineWidth: 1.8
                            color: Kit.Palette.secondaryText
                        }
                    }

                    Text {
                        text: folderRow.modelData.name
                        textFormat: Text.PlainText
                        font: Kit.BrandFonts.sans(15, Font.Normal)
                        color: Kit.Palette.ink
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 6
                    }

                    Rectangle {
                        objectName: "sharingBadge"
                        readonly property bool linked: folderRow.modelData.linked
                        implicitWidth: badgeRow.implicitWidth + 18
                        implicitHeight: 24
                        radius: 12
                        color: linked ? "transparent" : Kit.Palette.accent
                        border.width: linked ? 1.2 : 0
                        border.color: Kit.Palette.accent

                        Row {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 5

                            Kit.LineGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                pathData: Kit.Glyphs.symbol(folderRow.modelData.linked ? "arrow.turn.left.up"
                                                                                       : "shippingbox.fill")
                                size: 10
                                lineWidth: 2
                                color: folderRow.modelData.linked ? Kit.Palette.accentText : Kit.Palette.onAccent
                            }

                            Text {
                                objectName: "sharingBadgeText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: folderRow.modelData.badge
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(13, Font.Medium)
                                color: folderRow.modelData.linked ? Kit.Palette.accentText : Kit.Palette.onAccent
                            }
                        }
                    }
                }
            }
        }

        Item {
            width: column.width
            height: 21

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Kit.Palette.divider
            }
        }

        RowLayout {
            width: column.width

            Text {
                objectName: "sharingCopies"
                text: sharingCard.shown.copiesText !== undefined ? sharingCard.shown.copiesText : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(15, Font.Normal)
                color: sharingCard.shown.shared === true ? Kit.Palette.good : Kit.Palette.ink
            }

            Item {
                Layout.fillWidth: true
            }

            Text {
                objectName: "sharingTotal"
                visible: text.length > 0
                text: sharingCard.shown.totalText !== undefined ? sharingCard.shown.totalText : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(15, Font.DemiBold)
                color: sharingCard.shown.shared === true ? Kit.Palette.good : Kit.Palette.ink
            }
        }
    }
}
