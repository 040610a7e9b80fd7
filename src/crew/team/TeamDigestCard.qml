import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The chief of staff's row in the member list: Aurelia with the decisions of the last digest and its age;
// opened, the message, the digest's actions and the last problem.
Rectangle {
    id: card

    required property TeamViewModel page

    objectName: "teamDigestCard"
    implicitHeight: column.implicitHeight
    color: card.page.digestExpanded ? Palette.rowHover : "transparent"

    Column {
        id: column
        width: card.width

        LanternPress {
            objectName: "digestRow"
            width: column.width
            depth: 0.985
            implicitHeight: 56
            Accessible.name: card.page.texts.digestRowName
            Accessible.description: card.page.digestHint
            action: () => card.page.toggleDigest()

            // Inset as a member row's header is, so the faces and names line up down the list.
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 10
                CrewFace {
                    objectName: "digestFace"
                    face: card.page.texts.digestFace
                    name: card.page.texts.digestName
                    size: 36
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        objectName: "digestName"
                        Layout.fillWidth: true
                        text: card.page.texts.digestName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: BrandFonts.sans(14, Font.DemiBold)
                        color: Palette.ink
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.page.texts.digestTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: BrandFonts.sans(12)
                        color: Palette.secondaryText
                    }
                }
                ColumnLayout {
                    spacing: 2
                    TeamPill {
                        objectName: "digestPill"
                        visible: card.page.digestPill.length > 0
                        text: card.page.digestPill
                        tone: 0
                        Accessible.name: card.page.digestPillHelp
                        Layout.alignment: Qt.AlignRight
                        HoverHandler {
                            id: pillHover
                        }
                        LanternToolTip {
                            shown: pillHover.hovered
                            text: card.page.digestPillHelp
                        }
                    }
                    LanternDots {
                        objectName: "digestPreparing"
                        visible: card.page.isPreparingDigest
                        size: 5
                        Layout.preferredHeight: 15
                        Layout.alignment: Qt.AlignRight
                        Accessible.name: card.page.texts.digestPreparing
                    }
                    Text {
                        objectName: "digestAge"
                        visible: !card.page.isPreparingDigest
                        text: card.page.digestAge
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font: BrandFonts.sans(12)
                        color: Palette.secondaryText
                        Layout.alignment: Qt.AlignRight
                    }
                }
            }
        }

        FadeIn {
            objectName: "digestExpanded"
            visible: card.page.digestExpanded
            x: 14
            width: column.width - 28
            spacing: 10

            Text {
                objectName: "digestMessage"
                text: card.page.digestMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13)
                color: Palette.ink
                Layout.fillWidth: true
            }
            Row {
                objectName: "digestActions"
                spacing: 8
                visible: card.page.digestActions.length > 0
                Layout.alignment: Qt.AlignHCenter
                TriageButton {
                    id: readButton
                    visible: card.page.digestActions.indexOf("read") >= 0
                    title: card.page.texts.digestRead
                    prominent: true
                    action: () => card.page.crewDigest()
                }
                TriageButton {
                    id: ignoreButton
                    visible: card.page.digestActions.indexOf("ignore") >= 0
                    title: card.page.texts.digestIgnore
                    action: () => card.page.ignoreDecisions()
                }
                RowAction {
                    visible: card.page.digestActions.indexOf("readDigest") >= 0
                    title: card.page.texts.digestReadDigest
                    glyph: card.page.openGlyph
                    action: () => card.page.crewDigest()
                }
                RowAction {
                    id: prepare
                    objectName: "digestPrepare"
                    visible: card.page.digestActions.indexOf("prepare") >= 0
                    title: card.page.prepareTitle
                    glyph: Glyphs.refresh
                    action: () => card.page.prepareDigest()
                }
                LanternToolTip {
                    parent: readButton
                    shown: readButton.hovering
                    text: card.page.texts.digestReadHelp
                }
                LanternToolTip {
                    parent: ignoreButton
                    shown: ignoreButton.hovering
                    text: card.page.ignoreHelp
                }
                LanternToolTip {
                    parent: prepare
                    shown: prepare.hovering
                    text: card.page.texts.digestPrepareHelp
                }
            }
            Text {
                objectName: "digestProblem"
                visible: text.length > 0
                text: card.page.digestProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.danger
                Layout.fillWidth: true
            }
            Item {
                implicitHeight: 4
            }
        }
    }
}
