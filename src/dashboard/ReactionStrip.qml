import Tarnwick.Kit
import Tarnwick.Popover
import QtQuick

// The strip of kudos buttons that stands in for the standing line while the user reacts to someone on the board:
// "React to " and the first word of the name, the four reactions (the user's own tinted and outlined) and a
// close button. The texts and rules come from the row's model.
Item {
    id: strip

    /// The LauncherLeaderboardModel.
    property QtObject model: null

    objectName: "reactionStrip"
    implicitHeight: 28

    Text {
        objectName: "reactionStripTitle"
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: strip.model ? strip.model.reactTitle : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: BrandFonts.sans(12, Font.Normal)
        color: LanternPalette.secondaryText
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Repeater {
            model: strip.model ? strip.model.reactions : []

            Item {
                id: reaction
                required property var modelData
                objectName: "reaction_" + modelData.word
                width: 28
                height: 28
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.spoken
                Accessible.onPressAction: press()

                function press() {
                    strip.model.pick(reaction.modelData.sends);
                }

                Keys.onSpacePressed: press()
                Keys.onReturnPressed: press()
                Keys.onEnterPressed: press()

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: reaction.modelData.yours ? Palette.accentTint : LanternPalette.page
                    border.width: reaction.modelData.yours ? 1.5 : 0
                    border.color: Palette.accent
                }
                Text {
                    anchors.centerIn: parent
                    text: reaction.modelData.emoji
                    textFormat: Text.PlainText
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 15
                }
                HoverHandler { id: reactionHover }
                TapHandler { onTapped: reaction.press() }
                LanternToolTip { shown: reactionHover.hovered; text: reaction.modelData.toolTip }
                LanternFocusRing { radius: 14 }
            }
        }

        Item {
            id: closeButton
            objectName: "reactionStripClose"
            width: 22
            height: 28
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: strip.model ? strip.model.texts.closeSpoken : ""
            Accessible.onPressAction: strip.model.closeStrip()
            Keys.onSpacePressed: strip.model.closeStrip()
            Keys.onReturnPressed: strip.model.closeStrip()
            Keys.onEnterPressed: strip.model.closeStrip()

            Text {
                anchors.centerIn: parent
                text: strip.model ? strip.model.texts.close : ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(11, Font.DemiBold)
                color: Palette.tertiaryText
            }
            HoverHandler { id: closeHover }
            TapHandler { onTapped: strip.model.closeStrip() }
            LanternToolTip { shown: closeHover.hovered; text: strip.model ? strip.model.texts.closeToolTip : "" }
            LanternFocusRing { radius: 6 }
        }
    }
}
