import Tarnwick.Kit
import Tarnwick.Team
import QtQuick
import QtQuick.Layouts

// The job box of an expanded member row over its CrewAssignBoxModel: closed, one "Give … a job" button; open,
// the task field, the folder and "when" menus and the round submit button (Ctrl+Return); the confirmation line
// under it once a job was given.
//
//     CrewAssignBox { width: parent.width; box: row.jobBox }
ColumnLayout {
    id: root

    required property CrewAssignBoxModel box

    objectName: "crewAssignBox"
    spacing: 6

    Component.onCompleted: root.box.appeared()

    Connections {
        target: root.box
        function onChanged() {
            // Submitting or Escape closes the form: the field gives the focus up with it.
            if (!root.box.composing && taskField.activeFocus) {
                taskField.focus = false;
            }
        }
        function onFocusRequested() {
            // The field exists only once the form is shown: focus it on the next turn.
            Qt.callLater(() => taskField.forceActiveFocus(Qt.OtherFocusReason));
        }
    }

    LanternPress {
        id: closedButton
        objectName: "crewAssignOpen"
        visible: !root.box.composing
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        depth: 0.985
        focusRadius: 10
        action: () => root.box.openForm()
        Accessible.name: root.box.closedTitle

        Rectangle {
            radius: 10
            color: LanternPalette.card
            opacity: closedButton.hovered ? 1 : 0.7

            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 6
                LineGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 12
                    lineWidth: 3
                    pathData: Glyphs.plus
                    color: Palette.accentText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.box.closedTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13)
                    color: closedButton.hovered ? Palette.ink : Palette.secondaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    Rectangle {
        id: form
        objectName: "crewAssignForm"
        visible: root.box.composing
        Layout.fillWidth: true
        implicitHeight: formColumn.implicitHeight + 16
        radius: 10
        color: LanternPalette.card
        border.width: taskField.activeFocus ? 1.5 : 1
        border.color: taskField.activeFocus ? Palette.accent : Palette.track

        ColumnLayout {
            id: formColumn
            x: 10
            y: 8
            width: form.width - 20
            spacing: 6

            Item {
                objectName: "crewAssignTaskFrame"
                Layout.fillWidth: true
                // One line to five, then the field scrolls inside.
                implicitHeight: Math.max(lineMetrics.height,
                                         Math.min(taskField.contentHeight, 5 * lineMetrics.height))
                clip: true

                FontMetrics {
                    id: lineMetrics
                    font: taskField.font
                }
                TextEdit {
                    id: taskField
                    objectName: "crewAssignTask"
                    width: parent.width
                    // Past five lines the text moves up to keep the cursor in view.
                    y: Math.min(0, parent.height - cursorRectangle.y - cursorRectangle.height)
                    text: root.box.task
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: BrandFonts.sans(13)
                    color: Palette.ink
                    selectByMouse: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.box.prompt
                    onTextChanged: {
                        if (text !== root.box.task) {
                            root.box.task = text;
                        }
                    }
                    onActiveFocusChanged: root.box.typing = activeFocus
                    Keys.onEscapePressed: {
                        root.box.cancel();
                        taskField.focus = false;
                    }
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & Qt.ControlModifier)) {
                            event.accepted = true;
                            root.box.submit();
                        }
                    }
                }
                Text {
                    objectName: "crewAssignPrompt"
                    visible: taskField.text.length === 0
                    width: parent.width
                    text: root.box.prompt
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: taskField.font
                    color: Palette.tertiaryText
                    Accessible.ignored: true
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                TeamMenuButton {
                    objectName: "crewAssignFolder"
                    symbol: "folder"
                    text: root.box.folderLabel
                    textColor: Palette[root.box.folderLabelColor]
                    helpText: root.box.folderHelp
                    accessibleName: root.box.folderAccessibleName
                    items: root.box.folderMenuItems
                    onChosen: (action) => root.box.choose(action)
                }
                TeamMenuButton {
                    id: whenButton
                    objectName: "crewAssignWhen"
                    symbol: "clock"
                    text: root.box.whenLabel
                    accessibleName: root.box.whenAccessibleName
                    items: root.box.whenMenuItems()
                    onAboutToOpen: whenButton.items = root.box.whenMenuItems()
                    onChosen: (action) => root.box.choose(action)
                }
                Item {
                    Layout.fillWidth: true
                }
                LanternPress {
                    id: submitButton
                    objectName: "crewAssignSubmit"
                    enabled: root.box.canGive
                    implicitWidth: 24
                    implicitHeight: 24
                    depth: 0.9
                    focusRadius: 12
                    action: () => root.box.submit()
                    Accessible.name: root.box.submitAccessibleName

                    Rectangle {
                        radius: 12
                        color: root.box.canGive ? Palette.accent : Palette.track
                        LanternToolTip {
                            shown: submitButton.hovered
                            text: root.box.submitHelp
                        }
                        LineGlyph {
                            anchors.centerIn: parent
                            size: 13
                            lineWidth: 3
                            pathData: Glyphs.symbol("arrow.up")
                            color: root.box.canGive ? Palette.onAccent : Palette.tertiaryText
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "crewAssignConfirmation"
        visible: opacity > 0
        opacity: root.box.confirmation.length > 0 ? 1 : 0
        Layout.fillWidth: true
        text: root.box.confirmation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12)
        color: Palette.good

        Behavior on opacity {
            enabled: !Appearance.reduceMotion
            NumberAnimation {
                duration: 160
            }
        }
    }
}
