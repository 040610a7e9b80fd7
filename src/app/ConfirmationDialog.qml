import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// A small modal window asking one question: the question in bold, one sentence on what confirming does, and
// two buttons, the confirming one first. Return chooses the confirming button, Escape the other one; closing
// the window counts as the other one too. The first answer is kept in `accepted` (with `hasAnswer` set) and
// the window closes; the code that opened it reads the answer once it is hidden.
Window {
    id: dialog
    objectName: "confirmationDialog"

    required property string message
    required property string informativeText
    required property string confirmTitle
    required property string cancelTitle

    property bool hasAnswer: false
    property bool accepted: false

    // The buttons and the keys answer through this signal; emitting it answers the same way.
    signal answered(bool confirm)

    function respond(confirm) {
        if (dialog.hasAnswer)
            return;
        dialog.accepted = confirm;
        dialog.hasAnswer = true;
    }

    title: "Tarnwick"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: palette.window
    width: Math.max(340, content.implicitWidth + 2 * content.anchors.margins)
    height: content.implicitHeight + 2 * content.anchors.margins
    minimumWidth: width
    minimumHeight: height

    onAnswered: confirm => {
        dialog.respond(confirm);
        dialog.close();
    }
    onClosing: close => dialog.respond(false)

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: dialog.answered(true)
    }
    Shortcut {
        sequence: "Escape"
        onActivated: dialog.answered(false)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        Label {
            objectName: "messageLabel"
            text: dialog.message
            textFormat: Text.PlainText
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.maximumWidth: 420
        }
        Label {
            objectName: "informativeLabel"
            text: dialog.informativeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.maximumWidth: 420
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6
            spacing: 8

            Button {
                id: confirmButton
                objectName: "confirmButton"
                text: dialog.confirmTitle
                // The default button: Return chooses it.
                font.bold: true
                focus: true
                contentItem: Label {
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    font: confirmButton.font
                    color: confirmButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.answered(true)
            }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: dialog.cancelTitle
                contentItem: Label {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    font: cancelButton.font
                    color: cancelButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.answered(false)
            }
        }
    }
}
