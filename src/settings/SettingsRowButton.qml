import Tarnwick.Kit
import QtQuick

// A full-row button: the whole rectangle of its content takes the click, and it is filled with the row hover
// colour while the pointer is over it.
//
//     SettingsRowButton { accessibleName: "Codex"; action: () => state.pickTool("codex"); RowLayout { ... } }
Item {
    id: row

    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    /// What the row reads to accessibility.
    property string accessibleName
    /// The label, laid over the whole row.
    default property alias content: press.contentItem
    readonly property bool hovering: press.hovered
    readonly property alias control: press

    objectName: "settingsRowButton"
    implicitWidth: press.implicitWidth
    implicitHeight: press.implicitHeight

    CardFill {
        objectName: "settingsRowButtonFill"
        anchors.fill: parent
        color: Palette.rowHover
        visible: row.hovering
    }

    LanternPress {
        id: press
        objectName: "settingsRowButtonPress"
        anchors.fill: parent
        depth: 1
        action: row.action
        Accessible.name: row.accessibleName
    }
}
