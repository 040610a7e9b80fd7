import Tarnwick.Kit as Kit
import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick
import QtQuick.Layouts

// The Awake overview: the scene (whether and why the Mac is held awake, the quick actions, the quiet-time
// countdown and the status chips), then "Stay awake when…" with its three cards. Every text and rule is the
// view model's.
//
//     AwakeOverview { anchors.fill: parent; viewModel: awakeView.viewModel }   // an AwakeViewModel
Item {
    id: overview

    property AwakeViewModel viewModel: null
    readonly property var actions: viewModel !== null ? viewModel.actions : []
    readonly property var chips: viewModel !== null ? viewModel.chips : []
    readonly property var cards: viewModel !== null ? viewModel.cards : []
    readonly property var texts: viewModel !== null ? viewModel.texts : ({})

    objectName: "awakeOverview"
    implicitWidth: 682
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        Kit.LanternScene {
            id: scene
            objectName: "awakeScene"
            Layout.fillWidth: true
            topLine: overview.viewModel !== null ? overview.viewModel.top : ""
            accent: overview.viewModel !== null ? overview.viewModel.accent : ""
            art: AwakeArt {
                objectName: "awakeSceneArt"
                kind: overview.viewModel !== null ? overview.viewModel.artKind : "moon"
                artWidth: 170
                glow: overview.viewModel !== null && overview.viewModel.glow
            }
            actions: Kit.LanternActions {
                objectName: "awakeActions"

                Repeater {
                    model: overview.actions.length
                    delegate: Kit.LanternButton {
                        required property int index
                        objectName: "awakeAction"
                        title: overview.actions[index].title
                        primary: overview.actions[index].primary
                        busy: false
                        action: () => overview.viewModel.act(index)
                    }
                }
            }
            extra: Column {
                id: extra
                objectName: "awakeSceneExtra"
                width: Math.max(0, Math.min(400, scene.width - 64))
                spacing: 14
                topPadding: 6

                AwakeCountdownBar {
                    objectName: "awakeCountdown"
                    visible: overview.viewModel !== null && overview.viewModel.showsCountdown
                    width: 300
                    since: overview.viewModel !== null ? overview.viewModel.countdownSince : new Date(0)
                    until: overview.viewModel !== null ? overview.viewModel.countdownUntil : new Date(0)
                    now: overview.viewModel !== null ? overview.viewModel.now : new Date(0)
                }

                Row {
                    id: chipRow
                    objectName: "awakeChips"
                    visible: overview.viewModel !== null && overview.viewModel.showsChips
                    spacing: 6
                    // Bumped as chips are made, so that the run is worked out again with their widths.
                    property int made: 0
                    readonly property int run: {
                        made;
                        const widths = [];
                        for (let i = 0; i < chipRepeater.count; ++i) {
                            const chip = chipRepeater.itemAt(i);
                            widths.push(chip !== null ? chip.implicitWidth : 0);
                        }
                        return overview.viewModel !== null ? overview.viewModel.chipRun(widths, extra.width) : 0;
                    }

                    Repeater {
                        id: chipRepeater
                        model: overview.chips
                        onItemAdded: chipRow.made += 1
                        onItemRemoved: chipRow.made += 1
                        delegate: DiskChip {
                            required property int index
                            required property var modelData
                            objectName: "awakeChip"
                            visible: index < chipRow.run
                            text: modelData.text
                            tone: modelData.tone
                            tick: modelData.tick
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "awakeRulesSection"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 22
            Layout.bottomMargin: 28
            spacing: 16

            Kit.LanternSectionHeader {
                objectName: "awakeRulesHeader"
                Layout.fillWidth: true
                title: overview.texts.section ?? ""
                link: overview.texts.seeSessions
                open: () => overview.viewModel.open("sessions")
            }

            // Three cards of equal width, 12 apart, top-aligned; the row is as tall as its tallest card.
            Item {
                Layout.fillWidth: true
                implicitHeight: cardRow.height

                Row {
                    id: cardRow
                    objectName: "awakeCards"
                    width: parent.width
                    spacing: 12

                    Repeater {
                        model: overview.cards.length
                        delegate: Kit.LanternCard {
                            id: card
                            required property int index
                            readonly property var info: overview.cards[index]
                            objectName: "awakeCard"
                            width: Math.max(0, (cardRow.width - 24) / 3)
                            title: info.title
                            caption: info.caption
                            quiet: info.quiet
                            open: () => overview.viewModel.open(card.info.page)
                            art: AwakeArt {
                                kind: card.info.art
                                artWidth: card.info.artWidth
                                glow: false
                            }
                            accessory: card.info["switch"] ? agentsSwitch : tag

                            Component {
                                id: agentsSwitch
                                AwakeSwitch {
                                    objectName: "awakeAgentsSwitch"
                                    label: overview.texts.agentsLabel ?? ""
                                    binding: AwakeSettingBinding {
                                        model: overview.viewModel !== null ? overview.viewModel.model : null
                                        field: "agents"
                                    }
                                }
                            }
                            Component {
                                id: tag
                                Kit.LanternTag {
                                    objectName: "awakeCardTag"
                                    text: card.info.tag
                                    good: card.info.tagGood
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
