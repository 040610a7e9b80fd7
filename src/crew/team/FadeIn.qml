import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// A column whose content fades in as it is shown (0.16 s, easing out), as a view made afresh each time it
// appears would; at once, and from the start, under reduce motion.
//
//     FadeIn { Text { text: "…" } }
ColumnLayout {
    id: fade

    property bool shown: false
    readonly property bool reduceMotion: Appearance.reduceMotion

    function appear() {
        fade.shown = fade.visible;
    }

    objectName: "fadeIn"
    opacity: fade.shown || fade.reduceMotion ? 1 : 0
    onVisibleChanged: fade.appear()
    Component.onCompleted: fade.appear()

    Behavior on opacity {
        enabled: !fade.reduceMotion
        NumberAnimation {
            duration: 160
            easing.type: Easing.OutCubic
        }
    }
}
