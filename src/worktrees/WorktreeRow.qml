import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Worktrees
import QtQuick
import QtQuick.Layouts

// One worktree on its repository's card: folder name and note, its state chip with the explanation as help,
// its size and the one link that fits its state; the dots and 55 % while it is being removed. The row's map
// comes from WorktreesPageModel.cards.
Item {
    id: treeRow

    property var row: ({})
    property WorktreesPageModel pageModel: null
    readonly property bool removing: treeRow.row.removing === true

    objectName: "worktreeRow"
    implicitHeight: 62
    height: 62
    opacity: removing ? 0.55 : 1
    Accessible.role: Accessible.Grouping
    Accessible.name: treeRow.row.name !== undefined ? treeRow.row.name : ""

    HoverHandler {
        id: hover
    }

    Kit.LanternToolTip {
        shown: hover.hovered && !chipHover.hovered
        text: treeRow.row.path !== undefined ? treeRow.row.path : ""
    }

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
                objectName: "worktreeName"
                width: parent.width
                text: treeRow.row.name !== undefined ? treeRow.row.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Kit.BrandFonts.sans(15.5, Font.Medium)
                color: Kit.Palette.ink
            }

            Text {
                objectName: "worktreeNote"
                width: parent.width
                height: Math.max(implicitHeight, noteMetrics.height)
                text: treeRow.row.note !== undefined ? treeRow.row.note : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                color: Kit.Palette.secondaryText

                FontMetrics {
                    id: noteMetrics
                    font: Kit.BrandFonts.sans(13.5, Font.Normal)
                }
            }
        }

        DiskChip {
            objectName: "worktreeChip"
            text: treeRow.row.chip !== undefined ? treeRow.row.chip : ""
            tone: treeRow.row.chipTone !== undefined ? treeRow.row.chipTone : DiskStyle.Plain
            tick: treeRow.row.tick === true
            Accessible.description: treeRow.row.chipHelp !== undefined ? treeRow.row.chipHelp : ""

            HoverHandler {
                id: chipHover
            }

            Kit.LanternToolTip {
                shown: chipHover.hovered
                text: treeRow.row.chipHelp !== undefined ? treeRow.row.chipHelp : ""
            }
        }

        Item {
            Layout.preferredWidth: 86
            Layout.fillHeight: true

            Text {
                objectName: "worktreeSize"
                visible: text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: treeRow.row.sizeText !== undefined ? treeRow.row.sizeText : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(15, Font.Normal)
                color: Kit.Palette.secondaryText
            }

            Kit.LanternLoader {
                objectName: "worktreeSizeLoader"
                visible: treeRow.row.sizeText === undefined || treeRow.row.sizeText.length === 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                dots: 5
            }
        }

        Item {
            Layout.preferredWidth: 68
            Layout.fillHeight: true

            Item {
                objectName: "worktreeRemoving"
                visible: treeRow.removing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: dots.implicitWidth
                implicitHeight: dots.implicitHeight
                width: implicitWidth
                height: implicitHeight
                Accessible.role: Accessible.Indicator
                Accessible.name: treeRow.pageModel !== null ? treeRow.pageModel.texts.removing : ""

                Kit.LanternDots {
                    id: dots
                    size: 5
                }
            }

            DiskLink {
                id: link
                objectName: "worktreeLink"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                readonly property string kind: treeRow.row.action !== undefined ? treeRow.row.action : ""
                visible: !treeRow.removing && kind.length > 0
                // Show keeps working while anything is being cleared; Remove and Trash wait.
                enabled: kind === "show" || (treeRow.pageModel !== null && !treeRow.pageModel.isClearing)
                title: treeRow.pageModel === null ? "" : kind === "show" ? treeRow.pageModel.texts.show
                                                   : kind === "trash" ? treeRow.pageModel.texts.trash
                                                   : kind === "finish" ? treeRow.pageModel.texts.finish
                                                   : treeRow.pageModel.texts.remove
                Accessible.description: treeRow.row.actionHelp !== undefined ? treeRow.row.actionHelp : ""
                action: () => {
                    if (link.kind === "show")
                        treeRow.pageModel.show(treeRow.row.path);
                    else
                        treeRow.pageModel.removeTree(treeRow.row.path);
                }

                HoverHandler {
                    id: linkHover
                }

                Kit.LanternToolTip {
                    shown: linkHover.hovered && text.length > 0
                    text: treeRow.row.actionHelp !== undefined ? treeRow.row.actionHelp : ""
                }
            }
        }
    }
}
