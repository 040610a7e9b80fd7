import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Community
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The form with which the user offers one of their crew agents to the library, then its confirmation. Every
// text, rule and state is the model's; the opener hands a model and leaves when the model asks to close.
//
//     CommunitySubmitView { model: submitModel }
Rectangle {
    id: view

    required property CommunitySubmitModel model
    readonly property var texts: model.texts
    readonly property var problems: model.fieldProblems

    objectName: "communitySubmitView"
    implicitWidth: 640
    implicitHeight: view.model.sent ? sent.implicitHeight + 20 : formLayout.implicitHeight
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(view)
    }
    onWidthChanged: Qt.callLater(view.settleRows)
    Component.onCompleted: Qt.callLater(view.settleRows)

    Connections {
        target: view.model
        function onChanged() { Qt.callLater(view.settleRows) }
    }

    Shortcut {
        objectName: "communitySubmitCancelKey"
        sequences: ["Escape"]
        enabled: view.visible && !view.model.sent
        onActivated: view.model.close()
    }
    // The sent step is final, and only Done ends it: Escape stops here rather than reach whatever presents the
    // sheet (a popup would close on it by its own policy).
    Shortcut {
        objectName: "communitySubmitSentEscapeKey"
        sequences: ["Escape"]
        enabled: view.visible && view.model.sent
    }
    Shortcut {
        objectName: "communitySubmitDoneKey"
        sequences: ["Return", "Enter"]
        enabled: view.visible && view.model.sent
        onActivated: view.model.close()
    }

    // The title and the buttons stay in view; on a screen too low for the whole form the fields between them
    // scroll, and follow the focus.
    ColumnLayout {
        id: formLayout
        objectName: "communitySubmitForm"
        visible: !view.model.sent
        anchors.fill: parent
        spacing: 0

        LanternPageTitle {
            objectName: "communitySubmitTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 32
            Layout.bottomMargin: 12
            title: view.model.title
            about: view.texts.about
        }

        Flickable {
            id: scroller
            objectName: "communitySubmitScroller"
            ScrollBar.vertical: LanternScrollBar { policy: ScrollBar.AsNeeded; name: view.model.title }
            LanternFocusReveal { flickable: scroller }
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            contentHeight: form.implicitHeight + 26
            clip: true
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds

            ColumnLayout {
                id: form
                x: 32
                y: 6
                width: scroller.width - 64
                spacing: 18

                CommunityNote {
                    objectName: "communitySubmitStanding"
                    visible: view.model.standingNote.length > 0
                    Layout.fillWidth: true
                    text: view.model.standingNote
                }
                CommunityNote {
                    objectName: "communitySubmitUnreadable"
                    visible: view.model.unreadableNote.length > 0
                    Layout.fillWidth: true
                    danger: true
                    text: view.model.unreadableNote
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    CommunityFormField {
                        Layout.fillWidth: true
                        label: view.texts.nameLabel
                        problem: view.problems.name ?? ""

                        CommunityTextBox {
                            objectName: "communitySubmitName"
                            width: parent.width
                            text: view.model.name
                            placeholder: view.texts.namePlaceholder
                            name: view.texts.nameLabel
                            onEdited: (text) => view.model.name = text
                        }
                    }
                    CommunityFormField {
                        Layout.fillWidth: true
                        label: view.texts.jobLabel
                        hint: view.texts.jobHint
                        problem: view.problems.job ?? ""

                        CommunityTextBox {
                            objectName: "communitySubmitJob"
                            width: parent.width
                            text: view.model.job
                            placeholder: view.texts.jobPlaceholder
                            name: view.texts.jobLabel
                            onEdited: (text) => view.model.job = text
                        }
                    }
                    CommunityFormField {
                        Layout.fillWidth: true
                        label: view.texts.instructionsLabel
                        hint: view.texts.instructionsHint
                        problem: view.problems.instructions ?? ""
                        counter: view.model.counterText
                        counterDanger: view.model.counterDanger

                        CommunityTextBox {
                            objectName: "communitySubmitInstructions"
                            width: parent.width
                            multiLine: true
                            fixedHeight: 220
                            padX: 8
                            padY: 8
                            font: BrandFonts.mono(11.5)
                            text: view.model.instructions
                            name: view.texts.instructionsLabel
                            onEdited: (text) => view.model.instructions = text
                        }
                    }
                    CommunityFormField {
                        Layout.fillWidth: true
                        label: view.texts.toolsLabel
                        hint: view.texts.toolsHint
                        problem: view.problems.tools ?? ""

                        Row {
                            objectName: "communitySubmitTools"
                            spacing: 6

                            Repeater {
                                model: view.model.toolNames

                                delegate: CommunityToolChip {
                                    required property string modelData
                                    required property int index
                                    tool: modelData
                                    on: view.model.toolChips[index].on
                                    action: () => view.model.toggleTool(modelData)
                                }
                            }
                        }
                    }
                    CommunityFormField {
                        Layout.fillWidth: true
                        label: view.texts.creditLabel
                        hint: view.texts.creditHint
                        problem: view.problems.credit ?? ""

                        CommunityTextBox {
                            objectName: "communitySubmitCredit"
                            width: parent.width
                            text: view.model.credit
                            placeholder: view.texts.creditPlaceholder
                            name: view.texts.creditLabel
                            onEdited: (text) => view.model.credit = text
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        CommunityCheck {
                            objectName: "communitySubmitLicence"
                            label: view.texts.licenceLabel
                            checked: view.model.licence
                            onToggled: (checked) => view.model.licence = checked
                        }
                        Text {
                            objectName: "communitySubmitLicenceProblem"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            text: view.problems.licence ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: BrandFonts.sans(12)
                            color: Palette.danger
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Palette.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10

            Text {
                objectName: "communitySubmitFailure"
                visible: text.length > 0
                Layout.fillWidth: true
                text: view.model.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.danger
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            LanternActions {
                LanternButton {
                    objectName: "communitySubmitCancel"
                    title: view.texts.cancel
                    action: () => view.model.close()
                }
                LanternButton {
                    objectName: "communitySubmitSend"
                    primary: true
                    title: view.model.submitTitle
                    busy: view.model.sending
                    enabled: view.model.canSubmit
                    opacity: view.model.submitOpacity
                    action: () => view.model.send()
                }
            }
        }
    }

    Flickable {
        id: sentScroller
        objectName: "communitySubmitSentScroller"
        visible: view.model.sent
        anchors.fill: parent
        contentHeight: sent.implicitHeight + 20
        clip: true
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollBar.vertical: LanternScrollBar { policy: ScrollBar.AsNeeded; name: view.model.title }
        LanternFocusReveal { flickable: sentScroller }

        ColumnLayout {
            id: sent
            objectName: "communitySubmitSent"
            width: sentScroller.width
            spacing: 0

            LanternScene {
                Layout.fillWidth: true
                topLine: view.texts.sentTop
                accent: view.texts.sentAccent
                art: PembleSprite {
                    walking: true
                    scaleFactor: 1.4
                }
                actions: LanternActions {
                    LanternButton {
                        objectName: "communitySubmitDone"
                        primary: true
                        title: view.texts.done
                        action: () => view.model.close()
                        // The sent step's only control takes the focus, wherever it was: Submit clicked with the mouse
                        // leaves it in an editor, which keeps it while hidden and would take Return as a new line.
                        onVisibleChanged: if (visible && view.model.sent) forceActiveFocus(Qt.OtherFocusReason)
                    }
                }
            }
            Text {
                objectName: "communitySubmitConfirmation"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 20
                text: view.model.confirmation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13.5)
                color: LanternPalette.secondaryText
            }
        }
    }
}
