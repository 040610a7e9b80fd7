pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The closing step: one line per step the guide walked with how it ended (a check, a ring or a warning
// mark), and the note about logging in.
//
//     DoneScreen { guide: setupGuide }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    readonly property DoneScreenModel model: DoneScreenModel {
        guide: screen.guide
    }

    objectName: "doneScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    GuideCard {
        objectName: "doneScreenCard"

        Repeater {
            model: screen.model.rows.length

            ColumnLayout {
                id: doneRow
                required property int index
                readonly property var rowData: screen.model.rows[index] || ({})
                Layout.fillWidth: true
                spacing: 0

                GuideDivider {
                    objectName: "doneScreenDivider"
                    visible: doneRow.rowData.first !== true
                }

                Item {
                    objectName: "doneScreenRow"
                    Layout.fillWidth: true
                    implicitHeight: line.implicitHeight + 22
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (doneRow.rowData.title || "") + ", " + (doneRow.rowData.detail || "")

                    RowLayout {
                        id: line
                        x: 14
                        width: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12

                        Item {
                            objectName: "doneScreenMark"
                            property string mark: doneRow.rowData.mark || "off"
                            implicitWidth: 20
                            implicitHeight: 20
                            Accessible.ignored: true

                            Rectangle {
                                objectName: "doneScreenMarkOn"
                                anchors.fill: parent
                                visible: parent.mark === "on"
                                radius: 10
                                color: Kit.Palette.teal

                                Kit.LineGlyph {
                                    anchors.centerIn: parent
                                    pathData: GuideKitStyle.checkPath
                                    size: 12
                                    lineWidth: 2.4
                                    color: Kit.Palette.onAccent
                                }
                            }

                            Rectangle {
                                objectName: "doneScreenMarkRing"
                                anchors.fill: parent
                                visible: parent.mark === "off"
                                radius: 10
                                color: "transparent"
                                border.width: 1.5
                                border.color: Kit.Palette.border

                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: Kit.Palette.tertiaryText
                                }
                            }

                            Rectangle {
                                objectName: "doneScreenMarkFailed"
                                anchors.fill: parent
                                visible: parent.mark === "failed"
                                radius: 10
                                color: Kit.Palette.warnTint

                                Kit.LineGlyph {
                                    anchors.centerIn: parent
                                    pathData: GuideKitStyle.warningPath
                                    size: 12
                                    lineWidth: 2.2
                                    color: Kit.Palette.warn
                                }
                            }
                        }

                        Text {
                            objectName: "doneScreenTitle"
                            Layout.preferredWidth: 128
                            text: doneRow.rowData.title || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Kit.BrandFonts.sans(13.5, Font.DemiBold)
                            color: Kit.Palette.ink
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "doneScreenDetail"
                            Layout.fillWidth: true
                            text: doneRow.rowData.detail || ""
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font: Kit.BrandFonts.sans(13)
                            color: Kit.Palette[doneRow.rowData.detailColour || "secondaryText"]
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    GuideNote {
        objectName: "doneScreenNote"
        text: screen.model.note
        role: "tertiaryText"
    }
}
