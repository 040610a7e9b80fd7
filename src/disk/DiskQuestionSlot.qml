import Tarnwick.Disk
import QtQuick

// Lays the dialog of a DiskQuestionHost's question over its parent while the host holds one. A new question
// replaces the one shown in the same dialog.
//
//     DiskQuestionSlot { anchors.fill: parent; host: questions }
Item {
    id: slot

    property DiskQuestionHost host: null
    readonly property Item dialog: loader.item

    objectName: "diskQuestionSlot"

    Loader {
        id: loader
        anchors.fill: parent
        // The shown dialog takes the keyboard focus, so that Escape, Return and Tab reach it at once.
        focus: true
        active: slot.host !== null && slot.host.asking
        onLoaded: item.forceActiveFocus()
        sourceComponent: DiskDialog {
            question: slot.host.question
            dismiss: () => slot.host.dismiss()
        }
    }
}
