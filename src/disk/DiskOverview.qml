import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The clean-up overview: the hero (how much is ready, the clear-everything and review buttons), then the
// notices, the synced-folders banner, the biggest piles or the "Keep it small" cards, and "Keep this computer
// fast". It scrolls when taller than the window. Every text and rule is the view model's.
//
//     DiskOverview { anchors.fill: parent; viewModel: diskView.viewModel }   // a DiskViewModel
Flickable {
    id: overview

    property DiskViewModel viewModel: null
    readonly property var actions: viewModel !== null ? viewModel.actions : []
    readonly property var texts: viewModel !== null ? viewModel.texts : ({})
    readonly property var speedCards: viewModel !== null ? viewModel.speedCards : []

    objectName: "diskOverview"
    implicitWidth: 682
    implicitHeight: column.implicitHeight
    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    ScrollBar.vertical: Kit.LanternScrollBar {
        name: overview.texts.scrollBar ?? ""
        policy: overview.contentHeight > overview.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }
    // The card that takes the focus, by Tab or otherwise, is scrolled into view.
    Kit.LanternFocusReveal { flickable: overview }

    ColumnLayout {
        id: column
        width: overview.width
        spacing: 0

        Kit.LanternScene {
            objectName: "diskScene"
            Layout.fillWidth: true
            topLine: overview.viewModel !== null ? overview.viewModel.top : ""
            accent: overview.viewModel !== null ? overview.viewModel.accent : ""
            art: DiskArt {
                objectName: "diskSceneArt"
                kind: "box"
                artWidth: 190
                glow: overview.viewModel !== null && overview.viewModel.glow
            }
            actions: Kit.LanternActions {
                objectName: "diskActions"

                Repeater {
                    model: overview.actions.length
                    delegate: Kit.LanternButton {
                        required property int index
                        readonly property var modelData: overview.actions[index]
                        objectName: "diskAction"
                        title: modelData.title
                        primary: modelData.primary
                        busy: modelData.busy
                        enabled: modelData.enabled
                        action: () => overview.viewModel.act(index)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "diskDetail"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 22
            Layout.bottomMargin: 28
            spacing: 16

            DiskNotices {
                Layout.fillWidth: true
                viewModel: overview.viewModel
            }

            Rectangle {
                objectName: "diskICloudBanner"
                visible: overview.viewModel !== null && overview.viewModel.icloudShown
                Layout.fillWidth: true
                implicitHeight: icloudRow.implicitHeight + 22
                radius: 12
                color: Kit.Palette.warnTint

                RowLayout {
                    id: icloudRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 11
                    anchors.bottomMargin: 11
                    spacing: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "diskICloudTitle"
                            Layout.fillWidth: true
                            text: overview.viewModel !== null ? overview.viewModel.icloudTitle : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Kit.BrandFonts.sans(15.5, Font.DemiBold)
                            color: Kit.Palette.warn
                        }
                        Text {
                            Layout.fillWidth: true
                            text: overview.texts.icloudLine ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Kit.BrandFonts.sans(14)
                            color: Kit.Palette.warn
                        }
                    }
                    Kit.LanternPress {
                        objectName: "diskICloudSee"
                        Layout.leftMargin: 8
                        Layout.alignment: Qt.AlignTop
                        depth: 0.97
                        focusRadius: 4
                        Accessible.name: overview.texts.seeWhich ?? ""
                        action: () => overview.viewModel.open(overview.texts.icloudPage)
                        implicitWidth: seeWhich.implicitWidth
                        implicitHeight: seeWhich.implicitHeight + 2
                        // One content item: the link's words and their underline.
                        Item {
                            Text {
                                id: seeWhich
                                text: overview.texts.seeWhich ?? ""
                                textFormat: Text.PlainText
                                font: Kit.BrandFonts.sans(15, Font.DemiBold)
                                color: Kit.Palette.warn
                            }
                            // The link's underline, under the baseline.
                            Rectangle {
                                objectName: "diskICloudSeeUnderline"
                                x: 0
                                y: seeWhich.baselineOffset + 2
                                width: seeWhich.implicitWidth
                                height: 1
                                color: Kit.Palette.warn
                            }
                        }
                    }
                }
            }

            Kit.LanternSectionHeader {
                objectName: "diskPilesHeader"
                Layout.fillWidth: true
                title: overview.viewModel !== null && overview.viewModel.showsPiles ? overview.texts.biggestPiles
                                                                                     : overview.texts.keepItSmall
                link: overview.viewModel !== null && overview.viewModel.showsPiles ? overview.texts.clearAutomatically
                                                                                    : undefined
                open: () => overview.viewModel.open(overview.texts.automationPage)
            }
            DiskCardRow {
                objectName: overview.viewModel !== null && overview.viewModel.showsPiles ? "diskPiles" : "diskKeepSmall"
                Layout.fillWidth: true
                viewModel: overview.viewModel
                columns: overview.viewModel !== null && overview.viewModel.showsPiles ? 3 : 2
                cards: overview.viewModel === null ? []
                       : overview.viewModel.showsPiles ? overview.viewModel.pileSlots : overview.viewModel.keepSmallCards
            }

            ColumnLayout {
                objectName: "diskKeepFast"
                Layout.fillWidth: true
                spacing: 12

                Kit.LanternSectionHeader {
                    Layout.fillWidth: true
                    title: overview.texts.keepFast ?? ""
                }
                // Three cards share one row, as the piles do; four go two by two.
                DiskCardRow {
                    Layout.fillWidth: true
                    viewModel: overview.viewModel
                    columns: overview.speedCards.length === 3 ? 3 : 2
                    cards: overview.speedCards.slice(0, overview.speedCards.length === 3 ? 3 : 2)
                }
                DiskCardRow {
                    Layout.fillWidth: true
                    visible: overview.speedCards.length > 3
                    viewModel: overview.viewModel
                    columns: 2
                    cards: overview.speedCards.slice(2, 4)
                }
            }
        }
    }
}
