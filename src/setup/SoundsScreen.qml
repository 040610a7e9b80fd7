pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Sounds as Sounds
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The sounds step: the no-sounds tile and the eight pack covers in six columns, and the note under them about
// the choice. Choosing a pack plays its session-start sound; a cover's play button plays its finished sound.
//
//     SoundsScreen { guide: setupGuide; stepState: soundsGuideState }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's SoundsGuideState.
    property QtObject stepState: null
    /// The grid's columns: fixed width, spacing.
    property int columns: 6
    property real columnWidth: 82
    property real columnSpacing: 18
    readonly property SoundsScreenModel model: SoundsScreenModel {
        guide: screen.guide
        stepState: screen.stepState
    }

    objectName: "soundsScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    GridLayout {
        id: grid
        objectName: "soundsScreenGrid"
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
        columns: screen.columns
        columnSpacing: screen.columnSpacing
        rowSpacing: 14

        NoSoundsTile {
            Layout.preferredWidth: screen.columnWidth
            Layout.alignment: Qt.AlignTop
            title: screen.model.noSoundsTitle
            selected: screen.model.noneSelected
            action: () => screen.model.choose("")
            group: grid
        }

        Repeater {
            model: screen.model.packs.length

            Sounds.SoundPackCover {
                id: cover
                required property int index
                Layout.preferredWidth: screen.columnWidth
                Layout.alignment: Qt.AlignTop
                pack: screen.model.packs[index]
                selected: pack.selected === true
                play: () => screen.model.playSample(cover.pack.id)
                action: () => screen.model.choose(cover.pack.id)
                group: grid
            }
        }
    }

    Text {
        objectName: "soundsScreenNote"
        Layout.fillWidth: true
        Layout.minimumHeight: 34
        text: screen.model.noteName.length > 0 ? "<b>" + screen.noteEscaped(screen.model.noteName) + "</b>"
                                                 + screen.noteEscaped(screen.model.noteText) : screen.model.noteText
        textFormat: screen.model.noteName.length > 0 ? Text.StyledText : Text.PlainText
        wrapMode: Text.Wrap
        font: Kit.BrandFonts.sans(13)
        color: Kit.Palette.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: screen.model.noteName + screen.model.noteText
    }

    function noteEscaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }
}
