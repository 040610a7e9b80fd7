pragma ComponentBehavior: Bound

import Tarnwick.Costs
import Tarnwick.Kit as Kit
import Tarnwick.Setup as Setup
import QtQuick
import QtQuick.Layouts

// The AWS costs step: a made-up example of the Infra page beside what the cost view costs and keeps, and what
// happens next (or that a login is already connected).
//
//     AWSScreen { guide: setupGuide; stepState: awsGuideState }
Setup.GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's AWSGuideState.
    property QtObject stepState: null
    readonly property AWSScreenModel model: AWSScreenModel {
        guide: screen.guide
        stepState: screen.stepState
    }

    objectName: "awsScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    // The example on the left, the notes beside it, tops aligned.
    RowLayout {
        objectName: "awsScreenContent"
        Layout.fillWidth: true
        spacing: 20

        AWSExample {
            Layout.preferredWidth: 330
            Layout.alignment: Qt.AlignTop
        }

        ColumnLayout {
            objectName: "awsScreenNotes"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 10

            Repeater {
                model: screen.model.bullets

                RowLayout {
                    id: bullet
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 8

                    Kit.LineGlyph {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        pathData: Setup.GuideKitStyle.checkPath
                        size: 13
                        lineWidth: 2.2
                        color: Kit.Palette.teal
                    }

                    Text {
                        objectName: "awsScreenBullet"
                        Layout.fillWidth: true
                        text: bullet.modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Kit.BrandFonts.sans(13)
                        color: Kit.Palette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Text {
                objectName: "awsScreenConnection"
                Layout.fillWidth: true
                text: screen.model.connectionLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.BrandFonts.sans(12)
                color: Kit.Palette[screen.model.connectionColour]
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
