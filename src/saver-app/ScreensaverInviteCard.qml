import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The invitation to install the screen saver, last on the popover's Code page: a title, one sentence, "Install"
// and "Not now", and under the buttons the last install failure when there is one. Its texts and actions are its
// ScreensaverInviteModel's, which the popover hands over as it makes the card.
CardBackground {
    id: card

    /// What the card shows (a ScreensaverInviteModel).
    property var cardModel: null
    /// The popover's clock and its actions (the card sends none).
    property date now: new Date()
    property var perform: null

    /// The last install failure; empty shows none.
    readonly property string errorText: card.cardModel ? card.cardModel.errorText : ""
    readonly property string title: card.cardModel ? card.cardModel.title : ""
    readonly property string text: card.cardModel ? card.cardModel.text : ""
    readonly property string installTitle: card.cardModel ? card.cardModel.installTitle : ""
    readonly property string notNowTitle: card.cardModel ? card.cardModel.notNowTitle : ""

    signal install()
    signal dismiss()

    onInstall: if (card.cardModel) card.cardModel.install()
    onDismiss: if (card.cardModel) card.cardModel.dismiss()

    radius: 14
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            LanternText {
                objectName: "screensaverTitle"
                text: card.title
                textFormat: Text.PlainText
                font: BrandFonts.sans(14, Font.Bold)
                color: LanternPalette.ink
            }

            LanternText {
                objectName: "screensaverText"
                Layout.fillWidth: true
                text: card.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5, Font.Normal)
                color: LanternPalette.secondaryText
            }
        }

        RowLayout {
            spacing: 8

            LanternPress {
                id: installButton
                objectName: "installButton"
                depth: 0.97
                focusRadius: height / 2
                implicitWidth: installTitle.implicitWidth + 28
                implicitHeight: 30
                Accessible.name: card.installTitle
                hitShape: LanternHitShape {
                    width: installButton.width
                    height: installButton.height
                    radius: installButton.height / 2
                }
                onClicked: card.install()

                Rectangle {
                    radius: height / 2
                    color: LanternPalette.buttonFill

                    Text {
                        id: installTitle
                        anchors.centerIn: parent
                        text: card.installTitle
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.DemiBold)
                        color: LanternPalette.buttonText
                    }
                }
            }

            LanternPress {
                id: notNowButton
                objectName: "notNowButton"
                depth: 1
                focusRadius: height / 2
                implicitWidth: notNowTitle.implicitWidth + 20
                implicitHeight: 30
                Accessible.name: card.notNowTitle
                hitShape: LanternHitShape {
                    width: notNowButton.width
                    height: notNowButton.height
                    radius: notNowButton.height / 2
                }
                onClicked: card.dismiss()

                Item {
                    Text {
                        id: notNowTitle
                        anchors.centerIn: parent
                        text: card.notNowTitle
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.Medium)
                        color: LanternPalette.secondaryText
                    }
                }
            }
        }

        LanternText {
            objectName: "screensaverError"
            Layout.fillWidth: true
            visible: card.errorText.length > 0
            text: card.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5, Font.Normal)
            color: Palette.dangerText
        }
    }
}
