import Tarnwick.Costs
import Tarnwick.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The form that sets, changes or removes one account's monthly cost alert, 290 wide. It stores nothing: Save
// (or Return in the field) and "Remove alert" emit `done` with an amount or undefined, and the opener stores it
// and closes the form. Call `start()` each time it is shown: the field is filled from `current` and focused.
//
//     CostAlertEditor { name: "Production"; current: 50; currency: "USD"; onDone: (amount) => store(amount) }
Item {
    id: editor

    property string name
    /// The stored amount, or undefined.
    property var current: undefined
    property string currency

    readonly property alias model: editorModel

    signal done(var amount)

    function start() {
        editorModel.prefill();
        field.forceActiveFocus();
    }

    objectName: "costAlertEditor"
    implicitWidth: 290
    implicitHeight: layout.implicitHeight + 32

    CostAlertEditorModel {
        id: editorModel
        name: editor.name
        current: editor.current
        currency: editor.currency
        onDone: (amount) => editor.done(amount)
    }

    ColumnLayout {
        id: layout
        x: 16
        y: 16
        width: 290 - 32
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "costAlertHeading"
                Layout.fillWidth: true
                text: editorModel.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: BrandFonts.sans(14.5, Font.DemiBold)
                color: Palette.ink
            }
            Text {
                Layout.fillWidth: true
                text: editorModel.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
            }
        }

        RowLayout {
            spacing: 8

            Text {
                objectName: "costAlertSymbol"
                text: editorModel.currencySymbol
                textFormat: Text.PlainText
                font: BrandFonts.sans(15, Font.DemiBold)
                color: Palette.ink
                Accessible.ignored: true
            }
            TextField {
                id: field
                objectName: "costAlertField"
                Layout.preferredWidth: 110
                text: editorModel.text
                placeholderText: editorModel.placeholder
                font: BrandFonts.sans(14)
                color: Palette.ink
                Accessible.name: editorModel.fieldName
                onTextEdited: editorModel.text = text
                onAccepted: editorModel.save()
            }
            Text {
                text: editorModel.perMonth
                textFormat: Text.PlainText
                font: BrandFonts.sans(13)
                color: Palette.secondaryText
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            LanternPress {
                objectName: "costAlertRemove"
                visible: editorModel.showsRemove
                depth: 1
                focusInset: -2
                Accessible.name: editorModel.removeTitle
                onClicked: editorModel.remove()

                Text {
                    text: editorModel.removeTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13, Font.DemiBold)
                    color: Palette.secondaryText
                    Accessible.ignored: true
                }
            }
            Item {
                Layout.fillWidth: true
            }
            LanternPress {
                id: saveButton
                objectName: "costAlertSave"
                enabled: editorModel.canSave
                opacity: enabled ? 1 : 0.5
                depth: 0.97
                focusRadius: 15
                Accessible.name: editorModel.saveTitle
                onClicked: editorModel.save()

                Rectangle {
                    implicitWidth: saveLabel.implicitWidth + 32
                    implicitHeight: 30
                    radius: 15
                    color: Palette.accent

                    Text {
                        id: saveLabel
                        anchors.centerIn: parent
                        text: editorModel.saveTitle
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.DemiBold)
                        color: Palette.onAccent
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
