pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Worktrees
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The worktrees page: per repository a card of the worktrees agents left behind, the pill that removes the
// merged ones, and the notes on places the scan skipped or could not read. Removals are asked first.
//
//     WorktreesPage { anchors.fill: parent; disk: diskMonitor; asker: shell }
Item {
    id: page

    /// The DiskMonitor.
    property QtObject disk: null
    /// An object with ask(question), such as the shell's model.
    property QtObject asker: null
    readonly property WorktreesPageModel pageModel: WorktreesPageModel {
        disk: page.disk
        asker: page.asker
    }
    readonly property var texts: pageModel.texts

    objectName: "worktreesPage"
    implicitWidth: 640
    implicitHeight: 620

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
            trailing: DiskPill {
                objectName: "worktreesPill"
                visible: page.pageModel.pillTitle.length > 0
                title: page.pageModel.pillTitle
                filled: true
                busy: page.pageModel.isClearing
                action: () => page.pageModel.removeMerged()
            }
        }

        Kit.LanternLoader {
            objectName: "worktreesLoader"
            visible: page.pageModel.state === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            style: Kit.LanternLoader.Page
            label: page.texts.loading
            dots: 6
        }

        WorktreesNote {
            objectName: "worktreesBlocked"
            visible: page.pageModel.blockedNote.length > 0
            Layout.fillWidth: true
            text: page.pageModel.blockedNote
            textColor: Kit.Palette.warn
            tint: Kit.Palette.warnTint
            help: page.texts.blockedHelp
        }

        Item {
            objectName: "worktreesPrompt"
            visible: page.pageModel.state === "prompt"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 50

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                spacing: 0

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: promptArt.width
                    height: promptArt.height + 16

                    DiskArt {
                        id: promptArt
                        kind: "branches"
                        artWidth: 170
                    }
                }

                Text {
                    objectName: "worktreesPromptTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.pageModel.promptTitle
                    textFormat: Text.PlainText
                    font: Kit.LanternTextFit.tracked(Kit.BrandFonts.sans(20.5, Font.Bold), -0.36)
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Kit.LanternText {
                    width: parent.width
                    topPadding: 4
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.texts.promptText
                    textFormat: Text.PlainText
                    font: Kit.BrandFonts.sans(15.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 22
                    bottomPadding: 22
                    spacing: 10

                    Repeater {
                        model: [{ symbol: "eye", text: page.texts.privacyRead },
                                { symbol: "lock", text: page.texts.privacyUpload }]
                        delegate: Row {
                            id: privacyLine
                            required property var modelData
                            spacing: 10

                            Item {
                                width: 20
                                height: 20

                                Kit.LineGlyph {
                                    anchors.centerIn: parent
                                    pathData: Kit.Glyphs.symbol(privacyLine.modelData.symbol)
                                    size: 14
                                    lineWidth: 1.8
                                    color: Kit.Palette.accentText
                                }
                            }

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: privacyLine.modelData.text
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15.5, Font.Normal)
                                color: Kit.Palette.ink
                            }
                        }
                    }
                }

                DiskPill {
                    objectName: "worktreesPromptPill"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: page.pageModel.promptPill
                    filled: true
                    busy: page.pageModel.isRefreshing
                    action: () => page.pageModel.allowFolders()
                }
            }
        }

        WorktreesNote {
            objectName: "worktreesUnchecked"
            visible: page.pageModel.uncheckedNote.length > 0
            Layout.fillWidth: true
            text: page.pageModel.uncheckedNote
            pillTitle: page.pageModel.checkPill
            busy: page.pageModel.isRefreshing
            action: () => page.pageModel.allowFolders()
        }

        DiskEmpty {
            objectName: "worktreesEmpty"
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
            objectName: "worktreesScroller"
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

            Column {
                id: list
                width: scroller.width
                spacing: 12

                Repeater {
                    model: page.pageModel.cardCount
                    delegate: Kit.CardBackground {
                        id: repoCard
                        required property int index
                        readonly property var modelData: page.pageModel.cards[index]
                        objectName: "worktreesCard"
                        width: list.width
                        radius: 14
                        implicitHeight: cardColumn.implicitHeight

                        Column {
                            id: cardColumn
                            width: repoCard.width

                            Item {
                                width: cardColumn.width
                                height: 52

                                HoverHandler {
                                    id: headerHover
                                }

                                Kit.LanternToolTip {
                                    shown: headerHover.hovered
                                    text: repoCard.modelData.root
                                }

                                Kit.LanternPress {
                                    objectName: "worktreesCardHeader"
                                    anchors.fill: parent
                                    depth: 1
                                    focusRadius: 14
                                    action: () => page.pageModel.toggle(repoCard.modelData.root)
                                    Accessible.name: repoCard.modelData.name
                                    Accessible.description: repoCard.modelData.expanded ? page.texts.expanded
                                                                                        : page.texts.collapsed

                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: 14
                                        anchors.rightMargin: 14
                                        spacing: 8

                                        Item {
                                            Layout.preferredWidth: 12
                                            Layout.preferredHeight: 12

                                            Kit.LineGlyph {
                                                anchors.centerIn: parent
                                                rotation: repoCard.modelData.expanded ? 90 : 0
                                                pathData: Kit.Glyphs.symbol("chevron.right")
                                                size: 12
                                                lineWidth: 2
                                                color: Kit.Palette.secondaryText
                                            }
                                        }

                                        Text {
                                            text: repoCard.modelData.name
                                            textFormat: Text.PlainText
                                            font: Kit.BrandFonts.sans(16, Font.DemiBold)
                                            color: Kit.Palette.ink
                                        }

                                        Item {
                                            Layout.fillWidth: true
                                        }

                                        Text {
                                            objectName: "worktreesCardSummary"
                                            text: repoCard.modelData.summary
                                            textFormat: Text.PlainText
                                            font: Kit.BrandFonts.sans(15, Font.Normal)
                                            color: Kit.Palette.secondaryText
                                        }
                                    }

                                }
                            }

                            Repeater {
                                model: repoCard.modelData.rowCount
                                delegate: Column {
                                    id: treeEntry
                                    required property int index
                                    readonly property var modelData: repoCard.modelData.rows[index]
                                    width: cardColumn.width

                                    SpeedDivider {}

                                    WorktreeRow {
                                        width: treeEntry.width
                                        row: treeEntry.modelData
                                        pageModel: page.pageModel
                                    }
                                }
                            }

                            SpeedDivider {
                                visible: repoCard.modelData.truncated
                            }

                            Kit.LanternPress {
                                objectName: "worktreesMore"
                                visible: repoCard.modelData.truncated
                                width: cardColumn.width
                                height: 50
                                depth: 1
                                focusRadius: 14
                                action: () => page.pageModel.showAll(repoCard.modelData.root)
                                Accessible.name: repoCard.modelData.moreLabel

                                Text {
                                    leftPadding: 14
                                    verticalAlignment: Text.AlignVCenter
                                    text: repoCard.modelData.moreLabel
                                    textFormat: Text.PlainText
                                    font: Kit.BrandFonts.sans(15, Font.DemiBold)
                                    color: Kit.Palette.accentText
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
