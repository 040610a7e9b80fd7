pragma ComponentBehavior: Bound

import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What changed outside Tarnwick in one member's charter and notebook since the owner last looked, with the
// buttons that keep the edit, put the old charter back or leave. Everything shown comes from the model.
//
//     CrewChangesView { model: changesModel }
Rectangle {
    id: page

    property CrewChangesModel model: null

    objectName: "crewChangesView"
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(page)
    }
    onWidthChanged: Qt.callLater(page.settleRows)
    Component.onCompleted: Qt.callLater(page.settleRows)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 52
            Layout.bottomMargin: 20
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                CrewFace {
                    face: page.model ? page.model.face : ""
                    name: page.model ? page.model.name : ""
                    size: 44
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1

                    Text {
                        id: title
                        objectName: "crewChangesTitle"
                        readonly property font titleFont: LanternTextFit.tracked(BrandFonts.sans(34, Font.ExtraBold), -1.02)
                        // The fitted font follows the width the row gives, never the other way round.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        text: page.model ? page.model.title : ""
                        textFormat: Text.PlainText
                        font: LanternTextFit.fit(title.text, title.titleFont, title.width, 1, 0.7)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Palette.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "crewChangesSubtitle"
                        Layout.fillWidth: true
                        text: page.model ? page.model.subtitle : ""
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Palette.secondaryText
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                objectName: "crewChangesWarning"
                visible: page.model !== null && page.model.hasWarning
                Layout.fillWidth: true
                implicitHeight: warningText.implicitHeight + 20
                radius: 12
                color: page.model && page.model.warningDanger ? Palette.dangerTint : Palette.accentTint

                Text {
                    id: warningText
                    objectName: "crewChangesWarningText"
                    x: 12
                    y: 10
                    width: parent.width - 24
                    text: page.model ? page.model.warningText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13, Font.Normal)
                    color: page.model && page.model.warningDanger ? Palette.danger : Palette.accentText
                    Accessible.name: text
                }
            }

            Rectangle {
                objectName: "crewChangesNothing"
                visible: page.model !== null && !page.model.hasChanges
                Layout.fillWidth: true
                implicitHeight: nothingText.implicitHeight + 28
                radius: 12
                color: Palette.page

                Text {
                    id: nothingText
                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: "Nothing has changed since you last looked."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: BrandFonts.sans(13.5, Font.Normal)
                    color: Palette.secondaryText
                    Accessible.name: text
                }
            }

            Flickable {
                id: scroller
                objectName: "crewChangesScroll"
                visible: page.model !== null && page.model.hasChanges
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: sections.implicitHeight
                boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                ScrollBar.vertical: LanternScrollBar {
                    name: page.model ? page.model.title : ""
                    policy: ScrollBar.AsNeeded
                }

                Column {
                    id: sections
                    width: scroller.width
                    spacing: 16

                    Repeater {
                        model: page.model ? page.model.sectionCount : 0

                        delegate: Column {
                            id: section
                            required property int index
                            readonly property var modelData: page.model.sections[index]

                            objectName: "crewChangesSection"
                            width: sections.width
                            spacing: 8

                            Item {
                                objectName: "crewChangesHeading"
                                width: section.width
                                implicitHeight: Math.max(kindTitle.implicitHeight, added.implicitHeight)
                                Accessible.role: Accessible.StaticText
                                Accessible.name: section.modelData.label

                                Text {
                                    id: kindTitle
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: section.modelData.title
                                    textFormat: Text.PlainText
                                    font: BrandFonts.sans(14, Font.DemiBold)
                                    color: Palette.ink
                                    Accessible.ignored: true
                                }
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 8
                                    Text {
                                        id: added
                                        objectName: "crewChangesAdded"
                                        visible: text.length > 0
                                        text: section.modelData.addedText
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(12.5, Font.DemiBold)
                                        color: Palette.good
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "crewChangesRemoved"
                                        visible: text.length > 0
                                        text: section.modelData.removedText
                                        textFormat: Text.PlainText
                                        font: BrandFonts.sans(12.5, Font.DemiBold)
                                        color: Palette.danger
                                        Accessible.ignored: true
                                    }
                                }
                            }

                            Rectangle {
                                objectName: "crewChangesBox"
                                width: section.width
                                implicitHeight: lines.implicitHeight + 12
                                radius: 12
                                color: Palette.page
                                clip: true

                                Column {
                                    id: lines
                                    y: 6
                                    width: parent.width

                                    Repeater {
                                        model: section.modelData.rows

                                        delegate: CommunityDiffRow {
                                            width: lines.width
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Palette.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 8

            CrewPill {
                objectName: "crewChangesRestore"
                visible: page.model !== null && page.model.offersRestore
                title: "Put the old charter back"
                primary: false
                action: () => page.model.restore()
            }
            Item { Layout.fillWidth: true }
            CrewPill {
                objectName: "crewChangesPrimary"
                title: page.model ? page.model.primaryTitle : "Done"
                primary: true
                action: () => page.model.primary()
            }
        }
    }
}
