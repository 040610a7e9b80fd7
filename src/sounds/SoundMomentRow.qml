import Tarnwick.Kit
import Tarnwick.Settings
import Tarnwick.Sounds
import QtQuick
import QtQuick.Layouts

// One moment of the Sounds page: its title (and explanation as the tooltip), the sound menu's button, the
// play button and the on switch. While the moment is off its title, menu button and play button are dimmed
// and the menu is disabled; the play button still plays.
//
//     SoundMomentRow { row: modelData; openMenu: (cue, anchor) => ...; play: cue => pane.previewCue(cue)
//                      setOn: (cue, on) => pane.setCueOn(cue, on) }
Item {
    id: momentRow

    /// One entry of SoundsPane.moments.
    property var row: ({})
    readonly property bool on: row.on === true
    /// Functions: openMenu(cue, anchorItem), play(cue), setOn(cue, on).
    property var openMenu: null
    property var play: null
    property var setOn: null
    readonly property alias menuButton: menuPress
    readonly property alias playButton: playPress
    readonly property alias onSwitch: toggle

    objectName: "soundMomentRow"
    implicitHeight: layout.implicitHeight + 24

    RowLayout {
        id: layout
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 12

        Column {
            objectName: "soundMomentTitleBlock"
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            spacing: 2
            opacity: momentRow.on ? 1 : 0.5

            Text {
                objectName: "soundMomentTitle"
                width: parent.width
                text: momentRow.row.title || ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(14.5, Font.DemiBold)
                color: Palette.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "soundMomentSubtitle"
                visible: text.length > 0
                width: parent.width
                text: momentRow.row.subtitle || ""
                textFormat: Text.PlainText
                font: BrandFonts.sans(12.5)
                color: Palette.secondaryText
                elide: Text.ElideRight
            }

            HoverHandler {
                id: titleHover
            }
            LanternToolTip {
                shown: titleHover.hovered
                text: momentRow.row.explanation || ""
            }
        }

        LanternPress {
            id: menuPress
            objectName: "soundMomentMenuButton"
            enabled: momentRow.on
            opacity: momentRow.on ? 1 : 0.5
            depth: 0.97
            focusRadius: 6
            focusInset: -3
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: momentRow.row.menuAccessibleName || ""
            action: () => {
                if (typeof momentRow.openMenu === "function") {
                    momentRow.openMenu(momentRow.row.cue, menuPress);
                }
            }

            Item {
                implicitWidth: menuRow.implicitWidth
                implicitHeight: menuRow.implicitHeight

                Row {
                    id: menuRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5

                    Text {
                        id: menuTitle
                        objectName: "soundMomentMenuTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: momentRow.row.shortTitle || ""
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.DemiBold)
                        color: Palette.ink
                        maximumLineCount: 1
                        Accessible.ignored: true
                    }
                    LineGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        pathData: Glyphs.chevron
                        size: 9
                        lineWidth: 3
                        color: Palette.tertiaryText
                    }
                }

                LanternToolTip {
                    shown: menuPress.hovered
                    text: momentRow.row.menuHelp || ""
                }
            }
        }

        LanternPress {
            id: playPress
            objectName: "soundMomentPlay"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            opacity: momentRow.on ? 1 : 0.5
            depth: 0.9
            focusRadius: 15
            hitShape: LanternHitShape {
                width: playPress.width
                height: playPress.height
                radius: 15
            }
            Accessible.name: momentRow.row.playHelp || ""
            action: () => {
                if (typeof momentRow.play === "function") {
                    momentRow.play(momentRow.row.cue);
                }
            }

            Rectangle {
                radius: 15
                color: Palette.accentTint

                AccentGlyph {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 1
                    shape: SoundPackStyle.playShape
                    size: 11 * 1.4
                    outline: Palette.accentText
                    accent: Palette.accentText
                }

                LanternToolTip {
                    shown: playPress.hovered
                    text: momentRow.row.playHelp || ""
                }
            }
        }

        SettingsSwitch {
            id: toggle
            objectName: "soundMomentSwitch"
            label: momentRow.row.title || ""
            on: momentRow.on
            flipped: value => {
                if (typeof momentRow.setOn === "function") {
                    momentRow.setOn(momentRow.row.cue, value);
                }
            }
        }
    }
}
