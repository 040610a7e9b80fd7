import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick
import QtQuick.Layouts

// The popover's content while the service blocks this version of the app: a warning glyph, "Update
// required", the service's message and two capsule buttons, "Quit Tarnwick" on the left and "Download Now"
// (the default button: Return presses it) on the right.
//
//     BlockPopoverView {
//         message: policy.message
//         onDownload: controller.openPolicyDownload()
//         onQuit: Qt.quit()
//     }
//
// 320 wide, or wider when the two equal buttons need more room for their titles (text is laid out at the
// screen's font resolution); as tall as its content needs, never less than 200. The message is the service's
// text and is shown as plain text, at most four lines; an empty one is replaced by a fixed sentence (a blank
// one is shown as it is). Neither button closes the popover: the one who shows the view decides.
Rectangle {
    id: view

    /// The service's message; empty shows "This version is no longer supported.".
    property string message

    /// The text the message line shows.
    readonly property string shownMessage: texts.shownMessage

    signal download()
    signal quit()

    implicitWidth: Math.max(320, 2 * 20 + buttonRow.spacing
                                 + 2 * Math.max(quitButton.naturalWidth, downloadButton.naturalWidth))
    implicitHeight: Math.max(200, column.implicitHeight + column.anchors.topMargin + column.anchors.bottomMargin)
    color: Palette.surface

    BlockPopoverModel {
        id: texts
        message: view.message
    }

    // A capsule button 44 high. Filled buttons take the accent colour, outlined ones the surface colour with a
    // border; hovering changes only the fill.
    component PillButton: LanternPress {
        id: pill

        property string title
        property bool primary: false
        readonly property bool hovering: hovered
        /// The width the title needs with its padding.
        readonly property real naturalWidth: Math.ceil(pillLabel.implicitWidth) + 2 * 12

        depth: 0.97
        implicitHeight: 44
        implicitWidth: naturalWidth
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: pill.width
            height: pill.height
            radius: pill.height / 2
        }
        Accessible.name: title

        Rectangle {
            objectName: "pillFill"
            radius: height / 2
            color: pill.primary ? (pill.hovering ? Palette.accentHover : Palette.accent)
                                : (pill.hovering ? Palette.controlHover : Palette.surface)
            border.width: pill.primary ? 0 : 1
            border.color: pill.primary ? "transparent" : Palette.border

            Text {
                id: pillLabel
                objectName: "pillTitle"
                anchors.centerIn: parent
                text: pill.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: BrandFonts.sans(14, Font.DemiBold)
                color: pill.primary ? Palette.onAccent : Palette.ink
                Accessible.ignored: true
            }
        }
    }

    // Return and Enter press the default button while the view is shown (a window may keep it hidden behind
    // other content), unless the focus is on a button, which takes them itself.
    Shortcut {
        enabled: view.visible
        sequences: ["Return", "Enter"]
        onActivated: downloadButton.activate()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 24
        anchors.bottomMargin: 20
        spacing: 8

        Item {
            id: glyph
            objectName: "warningGlyph"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 12 - column.spacing
            implicitWidth: 30
            implicitHeight: 30
            Accessible.role: Accessible.Graphic
            Accessible.name: texts.title

            LineGlyph {
                objectName: "warningShape"
                anchors.fill: parent
                size: 30
                lineWidth: 2
                pathData: Glyphs.warning
                color: Palette.danger
            }
        }

        Text {
            objectName: "titleText"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: texts.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: BrandFonts.sans(17, Font.DemiBold)
            color: Palette.ink
        }

        Text {
            objectName: "messageText"
            Layout.fillWidth: true
            Layout.maximumWidth: 280
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 18 - column.spacing
            text: view.shownMessage
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
            font: BrandFonts.sans(13, Font.Normal)
            color: Palette.secondaryText
        }

        RowLayout {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
            spacing: 8

            PillButton {
                id: quitButton
                objectName: "quitButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: texts.quitTitle
                onClicked: view.quit()
            }

            PillButton {
                id: downloadButton
                objectName: "downloadButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: texts.downloadTitle
                primary: true
                onClicked: view.download()
            }
        }
    }
}
