import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The note under the usage cap alerts switch when the alerts cannot show: the reason and the one step that
// fixes it ("Allow", or "Open Settings" once refused). It shows only while `alertsOn` and the permission is
// refused or not asked yet, and takes no room otherwise.
//
//     NotificationPermissionNote { pageState: view.pageState; alertsOn: view.paceAlerts }
Item {
    id: note

    required property SettingsPageState pageState
    property bool alertsOn: false
    readonly property bool shown: alertsOn && pageState.noteWanted

    objectName: "notificationPermissionNote"
    visible: shown
    implicitWidth: line.implicitWidth + 28
    implicitHeight: shown ? line.implicitHeight + 12 : 0

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        Text {
            id: reason
            objectName: "notificationPermissionNoteText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            text: note.pageState.noteText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(12.5)
            color: Palette.danger
        }

        Button {
            id: fix
            objectName: "notificationPermissionNoteButton"
            Layout.alignment: Qt.AlignBaseline
            text: note.pageState.noteButtonTitle
            font.pixelSize: 12
            Accessible.name: text
            onClicked: note.pageState.notePressed()

            LanternFocusRing {
                target: fix
                radius: 4
            }
        }
    }
}
