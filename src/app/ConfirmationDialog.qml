import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// A small modal window asking one question: the question in bold, one sentence on what confirming does, and
// two buttons, the confirming one first. It opens with the focus on the other, safe button; Return, Enter and
// Space choose the focused button only, Escape the safe one, and closing the window counts as the safe one too.
// The window is a dialog to assistive technology, named by its question and described by the sentence. The
// first answer is kept in `accepted` (with `hasAnswer` set) and the window closes; the code that opened it
// reads the answer once it is hidden.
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

    // The title bar asks the question too, as the desktop's own dialogs do.
    title: dialog.message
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
        sequence: "Escape"
        onActivated: dialog.answered(false)
    }

    ColumnLayout {
        id: content
        objectName: "confirmationContent"
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        // Read out as a dialog named by its question, with the sentence as its description.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.message
        Accessible.description: dialog.informativeText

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
                font.bold: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Label {
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    font: confirmButton.font
                    color: confirmButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // The button says its text itself; its label read out again would say it twice.
                    Accessible.ignored: true
                }
                onClicked: dialog.answered(true)
            }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: dialog.cancelTitle
                // The safe choice holds the focus as the window opens.
                focus: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Label {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    font: cancelButton.font
                    color: cancelButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // The button says its text itself; its label read out again would say it twice.
                    Accessible.ignored: true
                }
                onClicked: dialog.answered(false)
            }
        }
    }
}
