pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The walkthrough sheet over the file indexing page: four steps through the desktop's Search Locations. It
// never closes by itself (no Escape, no click outside); "Done" on the last step hands back to the page.
// Return presses the default button (Next, then Done).
//
//     SpotlightWalkthrough { walkthrough: pageModel.walkthrough; visible: pageModel.showingWalkthrough }
Popup {
    id: sheet

    /// The SpotlightWalkthroughModel.
    property SpotlightWalkthroughModel walkthrough: null

    objectName: "spotlightWalkthrough"
    modal: true
    closePolicy: Popup.NoAutoClose
    width: 508
    padding: 24
    x: parent !== null ? Math.round((parent.width - width) / 2) : 0
    y: parent !== null ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    focus: true

    background: Kit.CardBackground {
        radius: 14
    }

    onOpened: forwardButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 18
        Keys.onReturnPressed: sheet.walkthrough.forward()
        Keys.onEnterPressed: sheet.walkthrough.forward()

        RowLayout {
            Layout.fillWidth: true

            Text {
                objectName: "spotlightWalkthroughStep"
                text: sheet.walkthrough !== null ? sheet.walkthrough.header : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(12, Font.DemiBold)
                color: Kit.Palette.secondaryText
            }

            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: sheet.walkthrough !== null ? sheet.walkthrough.groupTitles : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Kit.BrandFonts.sans(12, Font.Normal)
                color: Kit.Palette.secondaryText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "spotlightWalkthroughTitle"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: sheet.walkthrough !== null ? sheet.walkthrough.title : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(20, Font.Bold)
                color: Kit.Palette.ink
            }

            Text {
                objectName: "spotlightWalkthroughDetail"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: sheet.walkthrough !== null ? sheet.walkthrough.detail : ""
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13.5, Font.Normal)
                color: Kit.Palette.secondaryText
            }
        }

        Rectangle {
            objectName: "spotlightWalkthroughScene"
            Layout.preferredWidth: 460
            Layout.preferredHeight: 270
            Layout.alignment: Qt.AlignHCenter
            radius: 14
            color: "transparent"
            clip: true
            Accessible.ignored: true

            SpotlightSceneView {
                anchors.centerIn: parent
                width: 460
                height: 270
                visible: sheet.visible
                step: sheet.walkthrough !== null ? sheet.walkthrough.step : 0
                folder: sheet.walkthrough !== null ? sheet.walkthrough.sceneFolder : ""
            }

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Kit.Palette.border
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Button {
                id: helpButton
                objectName: "spotlightWalkthroughHelp"
                visible: sheet.walkthrough !== null && sheet.walkthrough.helpTitle.length > 0
                text: sheet.walkthrough !== null ? sheet.walkthrough.helpTitle : ""
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                onClicked: sheet.walkthrough.help()
                Keys.onReturnPressed: sheet.walkthrough.forward()
                Keys.onEnterPressed: sheet.walkthrough.forward()

                Kit.LanternFocusRing {
                    target: helpButton
                    radius: 6
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Row {
                spacing: 6
                Accessible.ignored: true

                Repeater {
                    model: sheet.walkthrough !== null ? sheet.walkthrough.stepCount : 0
                    delegate: Rectangle {
                        required property int index
                        width: 7
                        height: 7
                        radius: 3.5
                        color: sheet.walkthrough !== null && index === sheet.walkthrough.step ? Kit.Palette.accent
                                                                                               : Kit.Palette.border
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Button {
                id: backButton
                objectName: "spotlightWalkthroughBack"
                visible: sheet.walkthrough !== null && sheet.walkthrough.hasBack
                text: "Back"
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                onClicked: sheet.walkthrough.back()
                Keys.onReturnPressed: sheet.walkthrough.forward()
                Keys.onEnterPressed: sheet.walkthrough.forward()

                Kit.LanternFocusRing {
                    target: backButton
                    radius: 6
                }
            }

            Button {
                id: forwardButton
                objectName: "spotlightWalkthroughForward"
                text: sheet.walkthrough !== null ? sheet.walkthrough.forwardTitle : ""
                highlighted: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                onClicked: sheet.walkthrough.forward()
                Keys.onReturnPressed: sheet.walkthrough.forward()
                Keys.onEnterPressed: sheet.walkthrough.forward()

                Kit.LanternFocusRing {
                    target: forwardButton
                    radius: 6
                }
            }
        }
    }
}
