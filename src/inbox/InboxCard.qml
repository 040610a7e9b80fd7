import Tarnwick.Kit
import Tarnwick.Inbox
import QtQuick
import QtQuick.Layouts

// The "What's new" card: a header counting everything unread with "See all ›", then one row per inbox item.
// Texts and rules come from its InboxCardModel; clicks leave as the three signals. Names, titles and message
// bodies are other users' words: plain text everywhere, but in the headline, which the model escapes.
//
//     InboxCard { model: popoverModel.inboxCard; onOpenThread: (id) => ...; onOpenNotifications: ...
//                 onOpenMessages: ... }
CardBackground {
    id: card

    /// The rules and texts (an InboxCardModel).
    property InboxCardModel model

    signal openThread(string threadId)
    signal openNotifications()
    signal openMessages()

    radius: 12
    implicitWidth: 316
    implicitHeight: column.implicitHeight + 8

    Accessible.role: Accessible.Grouping
    Accessible.name: model ? model.accessibleName : ""

    ColumnLayout {
        id: column
        x: 4
        y: 4
        width: card.width - 8
        spacing: 0

        RowLayout {
            objectName: "inboxHeader"
            visible: card.model && card.model.showsHeader
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 7
            Layout.bottomMargin: 3
            spacing: 7

            Text {
                text: card.model ? card.model.headerTitle : ""
                textFormat: Text.PlainText
                font: {
                    const face = BrandFonts.sans(11, Font.Bold);
                    face.letterSpacing = 0.6;
                    return face;
                }
                color: Palette.secondaryText
            }

            Rectangle {
                objectName: "inboxBadge"
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 2
                radius: height / 2
                color: Palette.accent

                Text {
                    id: badgeText
                    objectName: "inboxBadgeText"
                    anchors.centerIn: parent
                    text: card.model ? card.model.badgeText : ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(11, Font.Bold)
                    color: Palette.onAccent
                }
            }

            Item { Layout.fillWidth: true }

            LanternPress {
                id: seeAll
                objectName: "inboxSeeAll"
                depth: 0.97
                focusRadius: 4
                focusInset: -2
                Accessible.name: seeAllText.text
                Accessible.description: card.model ? card.model.seeAllHelp : ""
                action: () => {
                    if (card.model && card.model.seeAllOpensMessages) {
                        card.openMessages();
                    } else {
                        card.openNotifications();
                    }
                }
                readonly property LanternToolTip toolTip: LanternToolTip {
                    parent: seeAll
                    shown: seeAll.hovered
                    delay: 600
                    text: card.model ? card.model.seeAllHelp : ""
                }

                Text {
                    id: seeAllText
                    text: card.model ? card.model.seeAllTitle : ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.Bold)
                    color: Palette.accentText
                }
            }
        }

        Repeater {
            objectName: "inboxRows"
            model: card.model ? card.model.rows : []

            delegate: LanternPress {
                id: row

                required property var modelData
                required property int index

                objectName: "inboxRow" + index
                Layout.fillWidth: true
                depth: 0.99
                focusRadius: 9
                Accessible.name: modelData.spokenLabel
                action: () => {
                    if (row.modelData.isMessage) {
                        card.openThread(row.modelData.threadId);
                    } else {
                        card.openNotifications();
                    }
                }

                Rectangle {
                    objectName: "inboxRowFill"
                    radius: 9
                    color: row.hovered ? Palette.accentTint : "transparent"
                    implicitHeight: line.implicitHeight + 2 * line.inset
                    implicitWidth: line.implicitWidth + 20

                    RowLayout {
                        id: line
                        readonly property real inset: row.modelData.roomy ? 10 : 8
                        objectName: "inboxRowLine"
                        x: 10
                        y: inset
                        width: parent.width - 20
                        spacing: 10

                        // The avatar: the sender's picture over their tinted initial, or the item's emoji.
                        Item {
                            objectName: "inboxAvatar"
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 30
                            implicitHeight: 30
                            Accessible.ignored: true

                            Rectangle {
                                objectName: "inboxInitialCircle"
                                visible: row.modelData.hasPerson && picture.status !== Image.Ready
                                anchors.fill: parent
                                radius: width / 2
                                color: row.modelData.tint

                                Text {
                                    objectName: "inboxInitial"
                                    anchors.centerIn: parent
                                    text: row.modelData.initial
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(13, Font.Bold)
                                    color: "white"
                                }
                            }

                            Image {
                                id: picture
                                objectName: "inboxPicture"
                                visible: row.modelData.hasPerson && status === Image.Ready
                                anchors.fill: parent
                                asynchronous: true
                                cache: true
                                fillMode: Image.PreserveAspectCrop
                                sourceSize: Qt.size(30, 30)
                                source: row.modelData.hasPerson ? row.modelData.avatarURL : ""
                            }

                            // Rounds the picture off without a shader: a ring in the row's own fill.
                            Rectangle {
                                visible: picture.visible
                                anchors.centerIn: parent
                                width: 30 + 8
                                height: 30 + 8
                                radius: width / 2
                                color: "transparent"
                                border.width: 4
                                border.color: row.hovered ? Palette.accentTint : LanternPalette.card
                            }

                            Rectangle {
                                objectName: "inboxEmojiBadge"
                                visible: row.modelData.hasPerson && row.modelData.hasEmoji
                                width: 16
                                height: 16
                                radius: 8
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.rightMargin: -3
                                anchors.bottomMargin: -3
                                color: LanternPalette.card

                                Text {
                                    anchors.centerIn: parent
                                    text: row.modelData.emoji
                                    textFormat: Text.PlainText
                                    font.family: "Noto Color Emoji"
                                    font.pixelSize: 9
                                }
                            }

                            Rectangle {
                                objectName: "inboxEmojiCircle"
                                visible: !row.modelData.hasPerson
                                anchors.fill: parent
                                radius: width / 2
                                color: Palette.accentTint

                                Text {
                                    objectName: "inboxEmoji"
                                    anchors.centerIn: parent
                                    text: row.modelData.emoji
                                    textFormat: Text.PlainText
                                    font.family: "Noto Color Emoji"
                                    font.pixelSize: 14
                                }
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2

                            // Escaped by the model, run by run, before the bold tags join them.
                            Text {
                                objectName: "inboxHeadline"
                                Layout.fillWidth: true
                                text: row.modelData.headline
                                textFormat: Text.StyledText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font: BrandFonts.sans(12.5, Font.Normal)
                                color: Palette.ink
                            }

                            Text {
                                objectName: "inboxDetail"
                                visible: row.modelData.hasDetail
                                Layout.fillWidth: true
                                text: row.modelData.detail
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font: {
                                    const face = BrandFonts.sans(11.5, Font.Normal);
                                    face.italic = row.modelData.isMessage;
                                    return face;
                                }
                                color: Palette.secondaryText
                            }

                            Rectangle {
                                objectName: "inboxReply"
                                visible: row.modelData.isMessage
                                Layout.topMargin: 3
                                implicitWidth: replyText.implicitWidth + 18
                                implicitHeight: replyText.implicitHeight + 4
                                radius: height / 2
                                color: Palette.accentTint

                                Text {
                                    id: replyText
                                    anchors.centerIn: parent
                                    text: card.model ? card.model.replyTitle : ""
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(11.5, Font.Bold)
                                    color: Palette.accentText
                                }
                            }
                        }

                        Text {
                            objectName: "inboxTime"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            text: row.modelData.time
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(11, Font.Normal)
                            color: Palette.tertiaryText
                        }

                        Rectangle {
                            objectName: "inboxDot"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 6
                            implicitWidth: 6
                            implicitHeight: 6
                            radius: 3
                            color: Palette.accent
                        }
                    }
                }
            }
        }
    }
}
