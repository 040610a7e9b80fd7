import Tarnwick.Kit
import Tarnwick.Kit as Kit
import Tarnwick.Crew
import Tarnwick.CrewSection
import QtQuick

// A member's file view: the header with face, name, tabs, title and caption, the page of the shown file and the
// footer that shows or edits the file and closes the view.
//
//     CrewFileView { anchors.fill: parent; model: fileModel }
Rectangle {
    id: view

    property CrewFileViewModel model

    objectName: "crewFileView"
    color: Kit.Palette.surface

    Column {
        id: header
        x: 32
        y: 44
        width: view.width - 64
        spacing: 0

        Row {
            width: parent.width
            spacing: 10

            CrewFace {
                anchors.verticalCenter: parent.verticalCenter
                face: view.model ? view.model.face : ""
                name: view.model ? view.model.name : ""
                size: 34
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "crewFileName"
                    text: view.model ? view.model.name : ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(14, Font.DemiBold)
                    color: Kit.Palette.ink
                }
                Text {
                    objectName: "crewFileSecondLine"
                    visible: text.length > 0
                    text: view.model ? view.model.secondLine : ""
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.Normal)
                    color: Kit.Palette.secondaryText
                }
            }
        }

        Item { width: 1; height: 20 }
        Text {
            objectName: "crewFileTitle"
            width: parent.width
            text: view.model ? view.model.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: BrandFonts.sans(32, Font.Black).family
            font.pixelSize: 32
            font.weight: Font.Black
            font.letterSpacing: -0.96
            color: Kit.Palette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 5 }
        Text {
            width: parent.width
            text: view.model ? view.model.caption : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(13.5, Font.Normal)
            color: Kit.Palette.secondaryText
        }
        Item {
            width: 1
            height: view.model && view.model.kind === "ledger" && view.model.pageKind !== "missing" ? 18 : 6
        }
    }

    // The tab switch, at the top row's trailing end.
    Rectangle {
        objectName: "crewFileTabs"
        visible: view.model !== null && view.model.tabCount >= 2
        anchors.right: parent.right
        anchors.rightMargin: 32
        y: 44 + (34 - height) / 2
        width: tabRow.implicitWidth + 6
        height: tabRow.implicitHeight + 6
        radius: 9
        color: LanternPalette.page

        Row {
            id: tabRow
            x: 3
            y: 3
            spacing: 2

            Repeater {
                model: view.model ? view.model.tabCount : 0

                LanternPress {
                    id: tab
                    required property int index
                    readonly property var modelData: view.model.tabs[index]

                    objectName: "crewFileTab"
                    width: tabLabel.implicitWidth + 24
                    height: 26
                    focusRadius: 7
                    depth: 1
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData ? modelData.label : ""
                    chosen: modelData ? modelData.selected === true : false
                    onClicked: view.model.selectTab(modelData.kind)

                    // One content item: the selected tab's fill under its title and count.
                    Item {
                        Rectangle {
                            objectName: "crewFileTabFill"
                            anchors.fill: parent
                            radius: 7
                            visible: tab.modelData && tab.modelData.selected
                            color: LanternPalette.card
                        }
                        Row {
                            id: tabLabel
                            objectName: "crewFileTabLabel"
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                text: tab.modelData ? tab.modelData.title : ""
                                textFormat: Text.PlainText
                                font: BrandFonts.sans(13, Font.DemiBold)
                                color: tab.modelData && tab.modelData.selected ? Kit.Palette.ink : Kit.Palette.secondaryText
                            }
                            Text {
                                visible: tab.modelData && tab.modelData.count > 0
                                text: tab.modelData ? String(tab.modelData.count) : ""
                                textFormat: Text.PlainText
                                font: BrandFonts.mono(11, Font.DemiBold)
                                color: Kit.Palette.accentText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }

    Item {
        id: pageArea
        anchors.top: header.bottom
        anchors.bottom: divider.top
        width: view.width
        clip: true

        Text {
            objectName: "crewFileMissing"
            visible: view.model !== null && view.model.pageKind === "missing"
            x: 32
            y: 16
            width: parent.width - 64
            text: view.model ? view.model.missingText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: BrandFonts.sans(13.5, Font.Normal)
            color: Kit.Palette.secondaryText
        }
        LanternLoader {
            visible: view.model !== null && view.model.pageKind === "loading"
            x: 32
            y: 16
            label: view.model ? view.model.loadingText : ""
            dots: 6
        }
        CrewLedgerDesk {
            visible: view.model !== null && view.model.pageKind === "ledger"
            anchors.fill: parent
            desk: view.model ? view.model.desk : null
        }
        CrewCharterPage {
            visible: view.model !== null && view.model.pageKind === "charter"
            anchors.fill: parent
            page: view.model ? view.model.charter : ({})
            onOpenKind: kind => view.model.openKind(kind)
        }
        CrewNotebookPage {
            visible: view.model !== null && view.model.pageKind === "notebook"
            anchors.fill: parent
            page: view.model ? view.model.notebook : ({})
        }
    }

    Rectangle {
        id: divider
        anchors.bottom: footer.top
        width: view.width
        height: 1
        color: Kit.Palette.divider
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: view.width
        height: 32 + 28

        Row {
            id: footerRow
            anchors.left: parent.left
            anchors.leftMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            width: parent.width - 64 - done.width - 8

            LanternButton {
                id: reveal
                objectName: "crewFileReveal"
                visible: view.model !== null && view.model.showsFile
                title: view.model ? view.model.revealTitle : ""
                onClicked: view.model.reveal()
            }
            LanternButton {
                id: edit
                objectName: "crewFileEdit"
                visible: view.model !== null && view.model.showsFile && view.model.editTitle.length > 0
                title: view.model ? view.model.editTitle : ""
                onClicked: view.model.edit()
            }
            // One line in what the buttons leave before "Done", cut in the middle so the file's name stays.
            TextEdit {
                id: path
                objectName: "crewFilePath"
                readonly property string fullText: view.model ? view.model.filePath : ""
                visible: view.model !== null && view.model.showsFile
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, footerRow.width - (reveal.visible ? reveal.width + footerRow.spacing : 0)
                                - (edit.visible ? edit.width + footerRow.spacing : 0))
                leftPadding: 4
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: pathMetrics.elidedText
                font: BrandFonts.mono(11, Font.Normal)
                color: Kit.Palette.tertiaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: fullText
                // Selectable, never edited: in Qt 6.4 a TextEdit's own role would tell a screen reader it is editable.
                Accessible.editable: false

                TextMetrics {
                    id: pathMetrics
                    font: path.font
                    text: path.fullText
                    elide: Qt.ElideMiddle
                    elideWidth: Math.max(0, path.width - path.leftPadding)
                }
            }
        }
        LanternButton {
            id: done
            objectName: "crewFileDone"
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            title: view.model ? view.model.doneTitle : ""
            primary: true
            onClicked: view.model.done()
        }
    }
}
