import Tarnwick.Dashboard
import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The Code page's leaderboard row: the title that opens the Leaderboard page, the three board tabs, the split-flap
// board near the user (a click opens the page, a sideways drag or swipe steps the board) and under it the standing
// line or the reaction strip. All rules live in the LauncherLeaderboardModel.
Item {
    id: row

    /// The LauncherLeaderboardModel; drawn as the boards' row of the launcher card, the card hands it over as
    /// `rowModel`.
    property var rowModel: null
    /// The icon before the title, as the row was registered with it.
    property var glyph: ({})
    property QtObject model: row.rowModel
    readonly property var texts: model ? model.texts : ({})

    objectName: "leaderboardRow"
    implicitHeight: column.implicitHeight + 24
    // The Code page shows again after another page: the row is made anew.
    onVisibleChanged: if (row.visible && row.model !== null) row.model.startOver()

    SwipeTracker {
        id: swipe
        window: row.Window.window
        onStep: by => row.model.step(by)
    }
    Component.onDestruction: swipe.stop()

    Column {
        id: column
        x: 14
        y: 12
        width: Math.max(0, row.width - 28)
        spacing: 10

        Item {
            id: header
            width: column.width
            height: 22

            Item {
                id: titleButton
                objectName: "leaderboardTitle"
                height: parent.height
                width: titleRow.implicitWidth
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: row.texts.title ?? ""
                Accessible.description: row.texts.titleToolTip ?? ""
                Accessible.onPressAction: row.model.open()
                Keys.onSpacePressed: row.model.open()
                Keys.onReturnPressed: row.model.open()
                Keys.onEnterPressed: row.model.open()

                Row {
                    id: titleRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    LauncherGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        shape: row.glyph
                        size: 16
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.texts.title ?? ""
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.DemiBold)
                        color: LanternPalette.ink
                    }
                    LauncherChevron {
                        anchors.verticalCenter: parent.verticalCenter
                        hot: false
                        hovering: titleHover.hovered
                    }
                }
                HoverHandler { id: titleHover }
                TapHandler { onTapped: row.model.open() }
                LanternToolTip { shown: titleHover.hovered; text: row.texts.titleToolTip ?? "" }
                LanternFocusRing { radius: 6 }
            }

            Row {
                id: tabs
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Repeater {
                    model: row.model ? row.model.tabs : []
                    Item {
                        id: tab
                        required property var modelData
                        objectName: "leaderboardTab_" + modelData.value
                        width: tabLabel.implicitWidth + 16
                        height: 22
                        activeFocusOnTab: true
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.label
                        // Checked as well as selected: a screen reader speaks the checked state of a choice.
                        Accessible.checkable: true
                        Accessible.checked: modelData.selected === true
                        Accessible.selectable: true
                        Accessible.selected: modelData.selected === true
                        Accessible.onPressAction: row.model.selectBoard(tab.modelData.value)
                        Keys.onSpacePressed: row.model.selectBoard(tab.modelData.value)
                        Keys.onReturnPressed: row.model.selectBoard(tab.modelData.value)
                        Keys.onEnterPressed: row.model.selectBoard(tab.modelData.value)

                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: tab.modelData.selected ? LanternPalette.buttonFill : "transparent"
                        }
                        Text {
                            id: tabLabel
                            anchors.centerIn: parent
                            text: tab.modelData.label
                            textFormat: Text.PlainText
                            font: BrandFonts.sans(11.5, tab.modelData.selected ? Font.DemiBold : Font.Normal)
                            color: tab.modelData.selected ? LanternPalette.buttonText : LanternPalette.secondaryText
                        }
                        TapHandler { onTapped: row.model.selectBoard(tab.modelData.value) }
                        LanternFocusRing { radius: height / 2 }
                    }
                }
            }
        }

        DepartureBoard {
            id: board
            objectName: "leaderboardBoard"
            width: column.width
            model: row.model ? row.model.board : null

            HoverHandler {
                id: boardHover
                onHoveredChanged: hovered ? swipe.start() : swipe.stop()
            }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: row.model.open()
            }
            DragHandler {
                id: drag
                target: null
                dragThreshold: 14
                grabPermissions: PointerHandler.CanTakeOverFromAnything | PointerHandler.ApprovesTakeOverByAnything
                onActiveChanged: {
                    if (!active)
                        row.model.dragEnded(activeTranslation.x, activeTranslation.y);
                }
            }
            LanternToolTip { shown: boardHover.hovered; text: row.texts.boardToolTip ?? "" }
        }

        Text {
            objectName: "leaderboardStanding"
            visible: row.model !== null && !row.model.reacting && row.model.standing.length > 0
            width: column.width
            text: row.model ? row.model.standing : ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 12 * 0.85
            font: BrandFonts.sans(12, Font.Normal)
            color: LanternPalette.secondaryText
            elide: Text.ElideRight
        }

        // Made only while the user reacts to someone: its symbols and emoji are laid out only then.
        Loader {
            active: row.model !== null && row.model.reacting
            visible: active
            width: column.width
            sourceComponent: ReactionStrip {
                width: column.width
                model: row.model
            }
        }
    }
}
