pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick
import QtQuick.Layouts

// The cloud setup walkthrough: which step of how many with a link to the vendor's page, the step's title and
// detail, the animated mock-up of the page, and the step's button beside the dots and Back / Next (Done on the
// last step). Return presses Next or Done wherever the focus is, and Escape closes the sheet. Texts and rules
// are the walkthrough's.
FocusScope {
    id: sheet

    required property CloudSetupWalkthrough walkthrough

    objectName: "cloudSetupWalkthrough"
    implicitWidth: 508
    implicitHeight: column.implicitHeight + 48

    // The sheet's own ground: the scene's rounded corners are cut out of it.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Palette.surface
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible
        onActivated: sheet.walkthrough.forward()
    }
    // Escape closes the sheet from any step, wherever the focus is: the sheet's host may not hand it the keys.
    Shortcut {
        sequence: "Escape"
        enabled: sheet.visible
        onActivated: sheet.walkthrough.dismiss()
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 18

        RowLayout {
            Layout.fillWidth: true

            Text {
                objectName: "walkthroughCounter"
                text: sheet.walkthrough.counter
                textFormat: Text.PlainText
                font: BrandFonts.sans(12, Font.DemiBold)
                color: Palette.secondaryText
            }
            Item { Layout.fillWidth: true }
            LanternPress {
                objectName: "walkthroughOpenPage"
                focusInset: -3
                focusRadius: 4
                action: () => sheet.walkthrough.openPage()
                Accessible.name: sheet.walkthrough.openTitle

                Text {
                    text: sheet.walkthrough.openTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.DemiBold)
                    color: Palette.accentText
                    Accessible.ignored: true
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "walkthroughTitle"
                Layout.fillWidth: true
                text: sheet.walkthrough.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(20, Font.Bold)
                color: Palette.ink
            }
            Text {
                objectName: "walkthroughDetail"
                Layout.fillWidth: true
                text: sheet.walkthrough.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13.5)
                color: Palette.secondaryText
            }
        }

        Item {
            Layout.preferredWidth: 460
            Layout.preferredHeight: 250
            Accessible.ignored: true

            CloudWalkthroughScene {
                anchors.fill: parent
                step: sheet.walkthrough.step
                address: sheet.walkthrough.displayAddress
                ingestHost: sheet.walkthrough.ingestHost
            }
            // The rounded outline over the scene's corners.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -14
                radius: 28
                color: "transparent"
                border.width: 14
                border.color: Palette.surface
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Palette.border
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            LanternButton {
                objectName: "walkthroughAction"
                visible: sheet.walkthrough.hasAction
                title: sheet.walkthrough.actionTitle
                action: () => sheet.walkthrough.pressAction()
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "walkthroughDots"
                spacing: 6
                Accessible.ignored: true

                Repeater {
                    model: sheet.walkthrough.stepCount

                    Rectangle {
                        required property int index
                        width: 7
                        height: 7
                        radius: 3.5
                        color: index === sheet.walkthrough.step ? Palette.accent : Palette.border
                    }
                }
            }
            Item { Layout.fillWidth: true }
            LanternButton {
                objectName: "walkthroughBack"
                visible: sheet.walkthrough.showsBack
                title: sheet.walkthrough.backTitle
                action: () => sheet.walkthrough.back()
            }
            LanternButton {
                objectName: "walkthroughForward"
                primary: true
                title: sheet.walkthrough.forwardTitle
                action: () => sheet.walkthrough.forward()
            }
        }
    }
}
