import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Community
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sheet in which the user asks for an agent the library does not have yet. Its state, texts and rules are
// the model's; the presenter hands a model and dismisses the sheet when the model asks to close.
//
//     CommunityRequestView { model: requestModel }
Rectangle {
    id: view

    required property CommunityRequestModel model
    readonly property var texts: model.texts

    objectName: "communityRequestView"
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(view)
    }
    onWidthChanged: Qt.callLater(view.settleRows)
    Component.onCompleted: Qt.callLater(view.settleRows)

    Connections {
        target: view.model
        function onStateChanged() { Qt.callLater(view.settleRows) }
    }

    Shortcut {
        objectName: "communityRequestCancelKey"
        sequences: ["Escape"]
        enabled: view.visible && !view.model.sent
        onActivated: view.model.close()
    }
    // Noted is final, and only Done ends it: Escape stops here rather than reach whatever presents the
    // sheet (a popup would close on it by its own policy).
    Shortcut {
        objectName: "communityRequestNotedEscapeKey"
        sequences: ["Escape"]
        enabled: view.visible && view.model.sent
    }
    Shortcut {
        objectName: "communityRequestDoneKey"
        sequences: ["Return", "Enter"]
        enabled: view.visible && view.model.sent
        onActivated: view.model.close()
    }

    // The title and the buttons stay in view; on a screen too low for the whole sheet the editor between them
    // scrolls, and follows the focus.
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            PembleSprite {
                objectName: "communityRequestPemble"
                Layout.alignment: Qt.AlignTop
                walking: view.model.sending
                scaleFactor: 0.8
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                Text {
                    objectName: "communityRequestTitle"
                    Layout.fillWidth: true
                    text: view.model.title
                    textFormat: Text.PlainText
                    font: LanternTextFit.tracked(BrandFonts.sans(22, Font.ExtraBold), -0.66)
                    color: LanternPalette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "communityRequestLine"
                    Layout.fillWidth: true
                    text: view.model.line
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13)
                    color: LanternPalette.secondaryText
                }
            }
        }

        Flickable {
            id: body
            objectName: "communityRequestBody"
            visible: !view.model.sent
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight
            clip: true
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            ScrollBar.vertical: LanternScrollBar { policy: ScrollBar.AsNeeded; name: view.model.title }
            LanternFocusReveal { flickable: body }

            ColumnLayout {
                id: bodyColumn
                width: body.width
                spacing: 16

                CommunityTextBox {
                    id: editor
                    objectName: "communityRequestEditor"
                    Layout.fillWidth: true
                    multiLine: true
                    minimumLines: 3
                    maximumLines: 6
                    padX: 11
                    padY: 9
                    text: view.model.text
                    placeholder: view.texts.placeholder
                    name: view.texts.editorName
                    onEdited: (text) => view.model.text = text
                }

                RowLayout {
                    objectName: "communityRequestFooter"
                    Layout.fillWidth: true

                    Text {
                        objectName: "communityRequestProblem"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                        text: view.model.problemLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(12)
                        color: Palette.danger
                    }
                    Text {
                        objectName: "communityRequestCounter"
                        Layout.alignment: Qt.AlignBaseline
                        text: view.model.counterText
                        textFormat: Text.PlainText
                        font: BrandFonts.sansNS(11.5, Font.Normal, true)
                        color: Palette.tertiaryText
                    }
                }
            }
        }

        // The noted step has no body: its Done keeps to the foot.
        Item {
            visible: view.model.sent
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            LanternActions {
                LanternButton {
                    objectName: "communityRequestCancel"
                    visible: !view.model.sent
                    title: view.texts.cancel
                    action: () => view.model.close()
                }
                LanternButton {
                    objectName: "communityRequestSend"
                    visible: !view.model.sent
                    primary: true
                    title: view.model.sendTitle
                    busy: view.model.sending
                    enabled: view.model.canSend
                    opacity: view.model.sendOpacity
                    action: () => view.model.send()
                }
                LanternButton {
                    objectName: "communityRequestDone"
                    visible: view.model.sent
                    primary: true
                    title: view.texts.done
                    action: () => view.model.close()
                    // The noted step's only control takes the focus, wherever it was: Send clicked with the mouse
                    // leaves it in the editor, which keeps it while hidden and would take Return as a new line.
                    onVisibleChanged: if (visible && view.model.sent) forceActiveFocus(Qt.OtherFocusReason)
                }
            }
        }
    }
}
