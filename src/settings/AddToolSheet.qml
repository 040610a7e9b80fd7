import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The content of the "Add a tool" sheet: the loader while installed tools are looked for, then a card with a
// row per tool that has no key yet, and "Cancel". Escape cancels. `pageState` is the settings view's
// SettingsPageState. The frame (300 wide, 20 padding, on the surface colour, no taller than the window) is the
// host's.
ColumnLayout {
    id: sheet

    required property SettingsPageState pageState

    objectName: "addToolSheet"
    spacing: 14

    Shortcut {
        sequence: "Escape"
        enabled: sheet.visible
        onActivated: sheet.pageState.cancelAddTool()
    }

    Text {
        objectName: "addToolSheetTitle"
        text: sheet.pageState.sheetTitle
        textFormat: Text.PlainText
        font: BrandFonts.sans(17, Font.DemiBold)
        color: Palette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // The title and Cancel stay in view; on a low screen the rows between them scroll, and follow the focus.
    Flickable {
        id: body
        objectName: "addToolSheetBody"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: contentHeight
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        clip: true
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollBar.vertical: LanternScrollBar { policy: ScrollBar.AsNeeded; name: sheet.pageState.sheetTitle }
        LanternFocusReveal { flickable: body }

        ColumnLayout {
            id: bodyColumn
            width: body.width
            spacing: sheet.spacing

            Item {
                objectName: "addToolSheetLoaderBox"
                visible: sheet.pageState.isDetectingTools
                Layout.fillWidth: true
                Layout.minimumHeight: 60
                implicitHeight: Math.max(60, loader.implicitHeight)

                LanternLoader {
                    id: loader
                    objectName: "addToolSheetLoader"
                    anchors.centerIn: parent
                    label: sheet.pageState.sheetLoaderLabel
                    dots: 6
                }
            }

            Text {
                objectName: "addToolSheetPrompt"
                visible: !sheet.pageState.isDetectingTools
                Layout.fillWidth: true
                text: sheet.pageState.sheetPrompt
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(13.5)
                color: Palette.secondaryText
            }

            CardBackground {
                objectName: "addToolSheetCard"
                visible: !sheet.pageState.isDetectingTools
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight
                radius: 14

                Column {
                    id: rows
                    width: parent.width

                    Repeater {
                        model: sheet.pageState.sheetRows

                        Column {
                            id: entry
                            required property var modelData
                            width: rows.width

                            SettingsRowButton {
                                objectName: "addToolSheetRow"
                                width: entry.width
                                accessibleName: entry.modelData.displayName
                                action: () => sheet.pageState.pickTool(entry.modelData.type)

                                Item {
                                    implicitHeight: rowLine.implicitHeight + 24

                                    RowLayout {
                                        id: rowLine
                                        anchors.fill: parent
                                        anchors.leftMargin: 14
                                        anchors.rightMargin: 14

                                        Text {
                                            Layout.fillWidth: true
                                            text: entry.modelData.displayName
                                            textFormat: Text.PlainText
                                            font: BrandFonts.sans(14.5, Font.DemiBold)
                                            color: Palette.ink
                                            elide: Text.ElideRight
                                        }

                                        LineGlyph {
                                            pathData: Glyphs.symbol("chevron.right")
                                            size: 11
                                            lineWidth: 3
                                            color: Palette.tertiaryText
                                        }
                                    }
                                }
                            }

                            Rectangle {
                                objectName: "addToolSheetDivider"
                                visible: entry.modelData.divider
                                width: entry.width
                                height: 1
                                color: Palette.divider
                            }
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true

        Item {
            Layout.fillWidth: true
        }

        Button {
            id: cancel
            objectName: "addToolSheetCancel"
            text: sheet.pageState.sheetCancelTitle
            Accessible.name: text
            onClicked: sheet.pageState.cancelAddTool()

            LanternFocusRing {
                target: cancel
                radius: 4
            }
        }
    }
}
