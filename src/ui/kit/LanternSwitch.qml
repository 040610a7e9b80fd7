import Tarnwick.Kit
import QtQuick

// The kit's segmented switch: a few labelled options side by side on a capsule, the selected one on a raised
// knob that slides to the option picked. The switch keeps no choice: it shows `selection` and calls `choose`
// with a clicked option's value (also the selected one's), and its owner passes the new value back in.
//
//     LanternSwitch {
//         options: [{ value: "today", label: "Today" }, { value: "week", label: "This week" }]
//         selection: page.period
//         choose: value => page.period = value
//     }
//
// A selection that matches no option shows no knob. Labels are never cut: long ones widen the switch.
Rectangle {
    id: lanternSwitch

    /// The options as { value, label }, left to right.
    property var options: []
    /// The current value.
    property var selection: undefined
    /// Called with the value of a clicked option: a function taking the value.
    property var choose: null

    readonly property int selectedIndex: rules.selectedIndex
    readonly property bool reduceMotion: Appearance.reduceMotion
    readonly property Item selectedItem: selectedIndex >= 0 && optionRepeater.count > selectedIndex
                                         ? optionRepeater.itemAt(selectedIndex) : null

    objectName: "lanternSwitch"
    implicitWidth: row.implicitWidth + 4
    implicitHeight: 24
    radius: height / 2
    color: LanternPalette.page

    LanternSwitchModel {
        id: rules
        options: lanternSwitch.options
        selection: lanternSwitch.selection
    }

    // The one knob: it moves and stretches to the selected option (there is no matched geometry in Qt Quick).
    Item {
        id: knob
        objectName: "lanternSwitchKnob"
        visible: lanternSwitch.selectedItem !== null
        x: lanternSwitch.selectedItem ? row.x + lanternSwitch.selectedItem.x : 2
        y: 2
        width: lanternSwitch.selectedItem ? lanternSwitch.selectedItem.width : 0
        height: 20

        Behavior on x {
            enabled: !lanternSwitch.reduceMotion && knob.visible
            SpringAnimation {
                spring: rules.spring
                damping: rules.damping
                epsilon: 0.25
            }
        }
        Behavior on width {
            enabled: !lanternSwitch.reduceMotion && knob.visible
            SpringAnimation {
                spring: rules.spring
                damping: rules.damping
                epsilon: 0.25
            }
        }

        // Black at 0.08, 1 down, over a blur of 1.
        Rectangle {
            x: 0
            y: 1
            width: parent.width
            height: parent.height
            radius: height / 2
            color: "black"
            opacity: 0.08
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: LanternPalette.card
        }
    }

    Row {
        id: row
        x: 2
        y: 2
        spacing: 2

        Repeater {
            id: optionRepeater
            model: lanternSwitch.options

            LanternPress {
                id: option

                required property var modelData
                required property int index
                readonly property bool selected: index === lanternSwitch.selectedIndex

                objectName: "lanternSwitchOption"
                implicitWidth: optionLabel.implicitWidth + 16
                implicitHeight: 20
                depth: 1
                focusRadius: height / 2
                hitShape: LanternHitShape {
                    width: option.width
                    height: option.height
                    radius: option.height / 2
                }
                action: () => {
                    if (typeof lanternSwitch.choose === "function")
                        lanternSwitch.choose(option.modelData.value);
                }
                chosen: selected
                Accessible.name: optionLabel.text

                Item {
                    Text {
                        id: optionLabel
                        objectName: "lanternSwitchLabel"
                        anchors.centerIn: parent
                        text: String(option.modelData.label)
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(11.5, Font.DemiBold)
                        color: option.selected ? LanternPalette.ink : LanternPalette.secondaryText
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
