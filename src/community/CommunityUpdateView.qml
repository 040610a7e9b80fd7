import Tarnwick.Kit
import Tarnwick.Crew
import Tarnwick.Community
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The update page of a crew member hired from the library: the changed lines of its charter (or the whole new
// one) and the Update button, or a note when the library cannot be reached or no longer has the member.
//
//     CommunityUpdateView { model: updateModel }
Rectangle {
    id: view

    required property CommunityUpdateModel model
    readonly property var texts: model.texts

    objectName: "communityUpdateView"
    color: Palette.surface

    // Wrapped texts change their heights once their widths are known; the rows settle after each such turn.
    function settleRows() {
        LayoutSettler.settle(view)
    }
    onWidthChanged: Qt.callLater(view.settleRows)
    Component.onCompleted: Qt.callLater(view.settleRows)

    Connections {
        target: view.model
        function onPreviewChanged() { Qt.callLater(view.settleRows) }
        function onFailureChanged() { Qt.callLater(view.settleRows) }
        function onShowWholeChanged() { Qt.callLater(view.settleRows) }
    }

    Shortcut {
        objectName: "communityUpdateNotNowKey"
        sequences: ["Escape"]
        enabled: view.visible && view.model.hasPreview
        onActivated: view.model.close()
    }
    Shortcut {
        objectName: "communityUpdateDoneKey"
        sequences: ["Return", "Enter"]
        enabled: view.visible && !view.model.hasPreview
        onActivated: view.model.close()
    }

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
                    face: view.model.face
                    name: view.model.displayName
                    size: 44
                }
                LanternPageTitle {
                    objectName: "communityUpdateTitle"
                    Layout.fillWidth: true
                    title: view.model.title
                    about: view.model.note
                }
            }

            RowLayout {
                objectName: "communityUpdateCounts"
                visible: view.model.hasPreview
                Layout.fillWidth: true
                spacing: 10

                Text {
                    objectName: "communityUpdateAdded"
                    text: view.model.addedText
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.DemiBold)
                    color: Palette.good
                }
                Text {
                    objectName: "communityUpdateRemoved"
                    text: view.model.removedText
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.DemiBold)
                    color: Palette.danger
                }
                Text {
                    objectName: "communityUpdateByline"
                    Layout.fillWidth: true
                    text: view.model.byline
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: BrandFonts.sans(12.5, Font.DemiBold)
                    color: LanternPalette.secondaryText
                }
                CommunityCheck {
                    objectName: "communityUpdateShowWhole"
                    label: view.texts.showWhole
                    fontSize: 12.5
                    checked: view.model.showWhole
                    onToggled: (checked) => view.model.showWhole = checked
                }
            }

            CardBackground {
                objectName: "communityUpdateCard"
                visible: view.model.hasPreview
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Sized by the page, not by the scrolling content inside it.
                implicitWidth: 0
                implicitHeight: 0
                radius: 14

                Flickable {
                    id: card
                    ScrollBar.vertical: LanternScrollBar { policy: ScrollBar.AsNeeded; name: view.model.title }
                    width: parent.width
                    height: parent.height
                    contentHeight: body.implicitHeight + 12
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: body
                        y: 6
                        width: card.width

                        TextEdit {
                            objectName: "communityUpdateWhole"
                            visible: view.model.showWhole
                            x: 12
                            width: body.width - 24
                            topPadding: 12
                            bottomPadding: 12
                            readOnly: true
                            selectByMouse: true
                            text: view.model.newText
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font: BrandFonts.mono(11)
                            color: LanternPalette.ink
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Repeater {
                            objectName: "communityUpdateRows"
                            model: view.model.showWhole ? null : view.model.rows

                            delegate: CommunityDiffRow {
                                width: body.width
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
            spacing: 10

            Text {
                objectName: "communityUpdateFailure"
                visible: view.model.failure.length > 0
                Layout.fillWidth: true
                text: view.model.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: BrandFonts.sans(12.5)
                color: Palette.danger
            }
            Item {
                Layout.fillWidth: true
            }
            LanternActions {
                LanternButton {
                    objectName: "communityUpdateNotNow"
                    visible: view.model.hasPreview
                    title: view.texts.notNow
                    action: () => view.model.close()
                }
                LanternButton {
                    objectName: "communityUpdateApply"
                    visible: view.model.hasPreview
                    primary: true
                    title: view.model.updateTitle
                    action: () => view.model.apply()
                }
                LanternButton {
                    objectName: "communityUpdateDone"
                    visible: !view.model.hasPreview
                    primary: true
                    title: view.texts.done
                    action: () => view.model.close()
                }
            }
        }
    }
}
