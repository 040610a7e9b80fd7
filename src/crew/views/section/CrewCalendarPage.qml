import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.CrewSection
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The crew's calendar page: the week or the job editor over the footer bar, the run report sheet and the
// delete question. Return saves in the editor and Escape leaves the mode on show, but neither while the sheet,
// the question, the folder chooser or a picker's popup is open (Escape closing a popup must not leave too).
//
//     CrewCalendarPage { model: pageModel }
Rectangle {
    id: page

    property CrewCalendarPageModel model
    readonly property bool editor: page.model !== null && page.model.editorMode
    // A picker's popup of the editor is open.
    readonly property bool popupOpen: editorView.popupOpen
    readonly property bool keysOn: page.visible && page.model !== null && !page.model.overlayOpen
                                   && !page.popupOpen && !deleteDialog.visible

    objectName: "crewCalendarPage"
    color: Kit.Palette.surface

    Shortcut {
        sequence: "Escape"
        enabled: page.keysOn
        onActivated: page.editor ? page.model.cancelEditing() : page.model.done()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        // The task field keeps its own line breaks.
        enabled: page.keysOn && page.editor && !editorView.typing
        onActivated: page.model.save()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CrewCalendarWeek {
                id: weekView
                anchors.fill: parent
                anchors.leftMargin: 32
                anchors.rightMargin: 32
                anchors.topMargin: 52
                anchors.bottomMargin: 20
                visible: !page.editor
                model: page.model
            }
            CrewCalendarEditor {
                id: editorView
                anchors.fill: parent
                anchors.leftMargin: 32
                anchors.rightMargin: 32
                anchors.topMargin: 52
                anchors.bottomMargin: 20
                visible: page.editor
                model: page.model
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Kit.Palette.divider
        }

        // ---- The footer bar ----
        RowLayout {
            objectName: "crewCalendarFooter"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 8

            Text {
                objectName: "crewCalendarNote"
                visible: !page.editor
                Layout.fillWidth: true
                text: page.model ? page.model.weekNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: BrandFonts.sans(12.5, Font.Normal)
                color: page.model && page.model.problem.length > 0 ? Kit.Palette.danger : Kit.Palette.secondaryText
            }
            CrewPill {
                objectName: "crewCalendarDone"
                visible: !page.editor
                title: "Done"
                primary: false
                action: () => page.model.done()
            }

            CrewPill {
                objectName: "crewCalendarCancel"
                visible: page.editor
                title: "Cancel"
                primary: false
                action: () => page.model.cancelEditing()
            }
            CrewQuietLabel {
                objectName: "crewCalendarDelete"
                visible: page.editor && page.model.editingJob
                title: "Delete"
                action: () => page.model.askToDelete()
            }
            Text {
                objectName: "crewCalendarProblem"
                visible: page.editor && page.model.problem.length > 0
                Layout.fillWidth: true
                text: page.model ? page.model.problem : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: BrandFonts.sans(12.5, Font.Normal)
                color: Kit.Palette.danger
            }
            Item {
                visible: page.editor && page.model.problem.length === 0
                Layout.fillWidth: true
            }
            CrewPill {
                objectName: "crewCalendarSave"
                visible: page.editor
                title: page.model ? page.model.saveTitle : ""
                primary: true
                enabled: page.model !== null && page.model.canSave
                action: () => page.model.save()
            }
        }
    }

    CrewReportPopup {
        page: page.model
    }

    // The delete question.
    Dialog {
        id: deleteDialog

        objectName: "crewCalendarDeleteDialog"
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: 360
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 20
        visible: page.model !== null && page.model.confirmingDelete
        onClosed: {
            if (page.model && page.model.confirmingDelete) {
                page.model.cancelDelete();
            }
        }
        onOpened: deleteCancel.control.forceActiveFocus()

        background: Rectangle {
            radius: 14
            color: Kit.Palette.surface
            border.width: 1
            border.color: Kit.Palette.border
        }
        contentItem: ColumnLayout {
            spacing: 10
            Accessible.role: Accessible.AlertMessage
            Accessible.name: page.model ? page.model.deleteTitle : ""
            Text {
                objectName: "crewCalendarDeleteTitle"
                Layout.fillWidth: true
                text: page.model ? page.model.deleteTitle : ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(15, Font.Bold)
                color: Kit.Palette.ink
            }
            Text {
                objectName: "crewCalendarDeleteMessage"
                Layout.fillWidth: true
                text: page.model ? page.model.deleteMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13, Font.Normal)
                color: Kit.Palette.secondaryText
            }
            RowLayout {
                Layout.topMargin: 6
                spacing: 8
                Item { Layout.fillWidth: true }
                CrewPill {
                    id: deleteCancel
                    objectName: "crewCalendarDeleteCancel"
                    title: "Cancel"
                    primary: false
                    action: () => page.model.cancelDelete()
                }
                CrewPill {
                    objectName: "crewCalendarDeleteConfirm"
                    title: "Delete"
                    primary: true
                    action: () => page.model.confirmDelete()
                }
            }
        }
    }
}
