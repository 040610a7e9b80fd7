import Tarnwick.Dashboard
import Tarnwick.Kit
import QtQuick

// The split-flap race board: a header and one row of flaps per place (rank, name, value, move arrow) with a kudos
// control at the end of each row when the board has reactions. Everything it shows comes from its model, which
// the owner feeds; it calls back only through the model's reaction tap. It is read as one element.
Item {
    id: board

    /// The DepartureBoardModel the owner feeds.
    property QtObject model: null

    readonly property real contentHeight: model ? model.contentHeight : 78

    objectName: "departureBoard"
    implicitWidth: 316
    implicitHeight: contentHeight + 18
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: model ? model.spokenLabel : ""

    Behavior on implicitHeight {
        enabled: !Appearance.reduceMotion
        NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
    }

    Binding {
        target: board.model
        property: "contentWidth"
        value: Math.max(0, board.width - 18)
        when: board.model !== null
    }

    Rectangle {
        objectName: "departureBoardBackground"
        anchors.fill: parent
        radius: 10
        color: BoardPalette.board
    }

    Column {
        id: content
        x: 9
        y: 9
        width: Math.max(0, board.width - 18)
        height: board.contentHeight
        spacing: 6
        clip: true

        Row {
            id: header
            height: 12
            spacing: 0
            Accessible.ignored: true

            Text {
                width: 35
                horizontalAlignment: Text.AlignRight
                text: "RANK"
                textFormat: Text.PlainText
                font: BrandFonts.mono(9.5, Font.DemiBold)
                color: BoardPalette.dim
            }
            Item { width: 10; height: 1 }
            Text {
                width: board.model ? board.model.nameWidth : 71
                text: "USER"
                textFormat: Text.PlainText
                font: BrandFonts.mono(9.5, Font.DemiBold)
                color: BoardPalette.dim
            }
            Item { width: 6; height: 1 }
            Text {
                objectName: "departureBoardColumnTitle"
                width: 71
                horizontalAlignment: Text.AlignRight
                text: board.model ? board.model.columnTitle : ""
                textFormat: Text.PlainText
                font: BrandFonts.mono(9.5, Font.DemiBold)
                color: BoardPalette.dim
            }
        }

        Column {
            spacing: 3

            Repeater {
                objectName: "departureBoardRows"
                // Every slot the board can show stays made, so a new board changes the characters of the
                // existing cells (which flip) instead of making new ones; slots past the row count are hidden.
                model: 7

                Row {
                    id: slotRow
                    required property int index
                    visible: board.model !== null && index < board.model.rowCount
                    readonly property var row: (board.model ? board.model.rows[index] : undefined) ?? ({})
                    readonly property var kudos: (board.model ? board.model.kudos[index] : undefined) ?? ({})
                    readonly property bool you: row.tone === "you"
                    readonly property color ink: you ? BoardPalette.accent : BoardPalette.text
                    readonly property color flapFill: you ? BoardPalette.youFlap : BoardPalette.flap

                    objectName: "departureBoardRow" + index
                    height: 18
                    spacing: 0

                    FlapText {
                        cells: slotRow.row.rank ?? []
                        color: slotRow.ink
                        fill: slotRow.flapFill
                        delay: slotRow.row.rankDelay ?? 0
                    }
                    Item { width: 10; height: 1 }
                    FlapText {
                        objectName: "departureBoardName"
                        cells: slotRow.row.name ?? []
                        color: slotRow.row.dimName ? BoardPalette.dim : slotRow.ink
                        fill: slotRow.flapFill
                        delay: slotRow.row.nameDelay ?? 0
                    }
                    Item { width: 6; height: 1 }
                    FlapText {
                        cells: slotRow.row.value ?? []
                        color: slotRow.ink
                        fill: slotRow.flapFill
                        delay: slotRow.row.valueDelay ?? 0
                    }
                    Item { width: 4; height: 1 }
                    FlapCell {
                        width: 11
                        height: 18
                        character: slotRow.row.arrow ?? " "
                        color: slotRow.row.arrowTone === "up" ? BoardPalette.up
                               : slotRow.row.arrowTone === "down" ? BoardPalette.down : slotRow.ink
                        fill: slotRow.flapFill
                        delay: slotRow.row.arrowDelay ?? 0
                    }
                    Item { width: 5; height: 1; visible: board.model !== null && board.model.hasReactions }
                    Item {
                        id: kudosControl
                        objectName: "departureBoardKudos" + slotRow.index
                        visible: board.model !== null && board.model.hasReactions
                        width: 36
                        height: 18
                        activeFocusOnTab: slotRow.kudos.reactable === true
                        Accessible.ignored: true

                        readonly property bool hot: slotRow.kudos.open === true
                                                    || (slotRow.kudos.reactable === true && hover.hovered)

                        Keys.onSpacePressed: board.model.reactTapped(slotRow.index)
                        Keys.onReturnPressed: board.model.reactTapped(slotRow.index)
                        Keys.onEnterPressed: board.model.reactTapped(slotRow.index)

                        Rectangle {
                            anchors.fill: parent
                            radius: 4
                            color: kudosControl.hot ? BoardPalette.flap : "transparent"
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: 2
                            visible: slotRow.kudos.label === "emoji"
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: slotRow.kudos.emoji ?? ""
                                textFormat: Text.PlainText
                                font.family: "Noto Color Emoji"
                                font.pixelSize: 11
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: String(slotRow.kudos.total ?? 0)
                                textFormat: Text.PlainText
                                font: BrandFonts.mono(10, Font.DemiBold)
                                color: slotRow.kudos.given ? BoardPalette.accent : BoardPalette.dim
                            }
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: slotRow.kudos.label === "plus"
                            opacity: kudosControl.hot || kudosControl.activeFocus ? 1 : 0
                            text: "+"
                            textFormat: Text.PlainText
                            font: BrandFonts.mono(12, Font.DemiBold)
                            color: BoardPalette.dim
                        }
                        HoverHandler { id: hover; enabled: slotRow.kudos.reactable === true }
                        TapHandler {
                            enabled: slotRow.kudos.reactable === true
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            onTapped: board.model.reactTapped(slotRow.index)
                        }
                        LanternToolTip {
                            shown: hover.hovered
                            text: slotRow.kudos.toolTip ?? ""
                        }
                        LanternFocusRing { radius: 4 }
                    }
                }
            }
        }
    }
}
