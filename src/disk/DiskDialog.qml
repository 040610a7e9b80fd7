import Tarnwick.Kit
import Tarnwick.Disk
import QtQuick

// The confirmation of a destructive step: a card over the whole window, on a dimmed backdrop. A click on the
// backdrop, Escape and "Cancel" dismiss it; Return and the confirm pill dismiss it and then run the question's
// action once. It is an item laid over the window's content, not a window of its own.
//
//     DiskDialog { anchors.fill: parent; question: host.question; dismiss: () => host.dismiss() }
Item {
    id: dialog

    /// The DiskQuestion shown.
    property var question
    /// Removes the dialog (the host clears its question); a function taking no arguments.
    property var dismiss: null
    readonly property DiskDialogModel model: dialogModel

    objectName: "diskDialog"
    focus: true
    Keys.onEscapePressed: dialogModel.cancel()
    Keys.onReturnPressed: dialogModel.confirm()
    Keys.onEnterPressed: dialogModel.confirm()
    // Tab stays inside the card: from the dialog itself to a pill, then between the two pills (theirs), never
    // to what lies under the backdrop.
    Keys.onTabPressed: (event) => {
        (cancelPill.control.activeFocus ? confirmPill : cancelPill).control.forceActiveFocus(Qt.TabFocusReason);
        event.accepted = true;
    }
    Keys.onBacktabPressed: (event) => {
        (confirmPill.control.activeFocus ? cancelPill : confirmPill).control.forceActiveFocus(Qt.BacktabFocusReason);
        event.accepted = true;
    }
    Component.onCompleted: forceActiveFocus()

    DiskDialogModel {
        id: dialogModel
        question: dialog.question
        onDismissRequested: {
            if (typeof dialog.dismiss === "function") {
                dialog.dismiss();
            }
        }
    }

    Rectangle {
        objectName: "diskDialogBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.38)
        Accessible.ignored: true

        MouseArea {
            anchors.fill: parent
            onClicked: dialogModel.cancel()
        }
    }

    // The card's shadow: black at 25 %, about 30 soft and 12 below, as a few widening layers.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: card.x - (index + 1) * 4
            y: card.y + 12 - (index + 1) * 4
            width: card.width + (index + 1) * 8
            height: card.height + (index + 1) * 8
            radius: 18 + (index + 1) * 4
            color: Qt.rgba(0, 0, 0, 0.25 / 4 / (index + 1))
            Accessible.ignored: true
        }
    }

    Rectangle {
        id: card
        objectName: "diskDialogCard"
        anchors.centerIn: parent
        width: 460
        height: column.implicitHeight + 44
        radius: 18
        color: Palette.surface
        border.width: 1
        border.color: Palette.hairline
        Accessible.role: Accessible.Dialog
        Accessible.name: dialogModel.title
        Accessible.description: dialogModel.message

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: column
            x: 22
            y: 22
            width: card.width - 44

            Rectangle {
                objectName: "diskDialogBadge"
                width: 42
                height: 42
                radius: 21
                color: Palette.accentTint
                Accessible.ignored: true

                LineGlyph {
                    objectName: "diskDialogSymbol"
                    anchors.centerIn: parent
                    pathData: Glyphs.symbol(dialogModel.symbol)
                    size: 21
                    lineWidth: 1.8
                    color: Palette.accentText
                }
            }

            Item { width: 1; height: 14 }

            Text {
                objectName: "diskDialogTitle"
                width: column.width
                text: dialogModel.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: LanternTextFit.tracked(BrandFonts.sans(19.5, Font.Bold), -0.34)
                color: Palette.ink
                Accessible.ignored: true
            }

            Item { width: 1; height: 6 }

            Text {
                objectName: "diskDialogMessage"
                width: column.width
                text: dialogModel.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(15.5, Font.Normal)
                color: Palette.secondaryText
                Accessible.ignored: true
            }

            Item { width: 1; height: 22 }

            Item {
                objectName: "diskDialogButtons"
                width: column.width
                height: buttons.implicitHeight

                Row {
                    id: buttons
                    anchors.right: parent.right
                    spacing: 8

                    DiskPill {
                        id: cancelPill
                        objectName: "diskDialogCancel"
                        tabTarget: confirmPill.control
                        backtabTarget: confirmPill.control
                        title: dialogModel.cancelTitle
                        action: () => dialogModel.cancel()
                    }

                    DiskPill {
                        id: confirmPill
                        objectName: "diskDialogConfirm"
                        tabTarget: cancelPill.control
                        backtabTarget: cancelPill.control
                        title: dialogModel.confirmTitle
                        filled: true
                        action: () => dialogModel.confirm()
                    }
                }
            }
        }
    }
}
