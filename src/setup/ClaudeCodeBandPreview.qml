import Tarnwick.Kit as Kit
import Tarnwick.Crew as Crew
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// A still mock-up of the band Claude Code shows above its prompt (the wordmark, the repo, a crew member at
// work and the working dot) in the band's own dark colours, with a caption under it. One element to
// accessibility.
//
//     ClaudeCodeBandPreview { repo: "my-app"; status: "reading auth.ts" }
ColumnLayout {
    id: preview

    /// The repository name the band shows.
    property string repo
    /// What the crew member is doing.
    property string status
    readonly property var colours: GuideKitStyle.bandColours

    objectName: "claudeCodeBandPreview"
    Layout.fillWidth: true
    spacing: 6
    Accessible.role: Accessible.Graphic
    Accessible.name: GuideKitStyle.bandAccessibleName

    Rectangle {
        objectName: "claudeCodeBandPreviewBand"
        Layout.fillWidth: true
        implicitHeight: 44
        implicitWidth: band.implicitWidth + 28
        radius: 12
        color: preview.colours.background
        Accessible.ignored: true

        RowLayout {
            id: band
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Row {
                spacing: 6

                Kit.ClawMark {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 15
                    color: "white"
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: GuideKitStyle.bandWordmark
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(14, Font.DemiBold);
                        face.letterSpacing = -0.14;
                        return face;
                    }
                    color: preview.colours.text
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "claudeCodeBandPreviewRepo"
                text: preview.repo
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(12)
                color: preview.colours.muted
                Accessible.ignored: true
            }

            Row {
                spacing: 5

                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20

                    Crew.CrewFace {
                        anchors.fill: parent
                        face: GuideKitStyle.bandFace
                        name: GuideKitStyle.bandMember
                        size: 20
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: "transparent"
                        border.width: 1.5
                        border.color: preview.colours.working
                    }
                }

                Rectangle {
                    objectName: "claudeCodeBandPreviewPill"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: pill.implicitWidth + 18
                    implicitHeight: 20
                    radius: 10
                    color: preview.colours.pillFill
                    border.width: 1
                    border.color: preview.colours.pillBorder

                    Row {
                        id: pill
                        anchors.centerIn: parent
                        spacing: 6

                        Text {
                            text: GuideKitStyle.bandMember
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(11.5, Font.DemiBold)
                            color: preview.colours.text
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "claudeCodeBandPreviewStatus"
                            text: preview.status
                            textFormat: Text.PlainText
                            font: Kit.BrandFonts.sans(11.5)
                            color: preview.colours.text
                            opacity: 0.8
                            Accessible.ignored: true
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }

            Rectangle {
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: preview.colours.working
            }

            Text {
                text: GuideKitStyle.bandWorking
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(12)
                color: preview.colours.muted
                Accessible.ignored: true
            }
        }
    }

    Text {
        objectName: "claudeCodeBandPreviewCaption"
        Layout.fillWidth: true
        leftPadding: 2
        text: GuideKitStyle.bandCaption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Kit.BrandFonts.sans(11.5)
        color: Kit.Palette.secondaryText
        Accessible.ignored: true
    }
}
