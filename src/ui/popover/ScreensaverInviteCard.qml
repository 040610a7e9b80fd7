import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// The invitation to install the screen saver, last on the Code page: a title, one sentence, "Install" and
// "Not now", and under the buttons the last install failure when there is one.
//
//     ScreensaverInviteCard { errorText: model.screensaverInstallError
//                             title: model.screensaverTitle; text: model.screensaverText
//                             installTitle: model.screensaverInstallTitle; notNowTitle: model.screensaverNotNowTitle
//                             onInstall: model.installScreensaver(); onDismiss: model.dismissScreensaverInvite() }
CardBackground {
    id: card

    /// The last install failure; empty shows none.
    property string errorText
    /// The fixed texts, from the popover's model.
    property string title
    property string text
    property string installTitle
    property string notNowTitle

    signal install()
    signal dismiss()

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
