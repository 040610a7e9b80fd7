import Tarnwick.Kit
import Tarnwick.Disk
import Tarnwick.Awake
import Tarnwick.KitGallery
import QtQuick
import QtQuick.Layouts

// The Awake pages' kit in the gallery: a page header, a card of setting rows with a switch and menus (one
// whose value is none of its choices), a row without caption or control, all eight illustrations and the done
// picture. The switch and the menus work on a model of their own.
ColumnLayout {
    id: section

    readonly property var awake: KitGallerySamples.awakeModel

    objectName: "awakeGallerySection"
    spacing: 16

    AwakeHeader {
        Layout.preferredWidth: 620
        title: "While agents work"
        about: "Stay awake while an agent is busy. Sleep once all are done."
        art: "lighthouse"
    }

    AwakeRows {
        Layout.preferredWidth: 620

        AwakeSettingRow {
            width: parent.width
            symbol: "bolt"
            title: "Stay awake while agents work"
            control: AwakeSwitch {
                label: "Stay awake while agents work"
                binding: AwakeSettingBinding {
                    model: section.awake
                    field: "agents"
                }
            }
        }
        AwakeDivider {}
        AwakeSettingRow {
            width: parent.width
            symbol: "moon"
            title: "Sleep after"
            caption: "Counted from the last token or turn end."
            control: AwakeMenu {
                label: "Quiet time before sleep"
                menuModel: KitGallerySamples.quietChoices
            }
        }
        AwakeDivider {}
        AwakeSettingRow {
            width: parent.width
            symbol: "battery.25percent"
            title: "The battery is low"
            caption: "A caption long enough to be cut at the end of its one line, however wide the card is drawn."
            control: AwakeMenu {
                label: "Battery level"
                menuModel: KitGallerySamples.unmatchedChoices
            }
        }
        AwakeDivider {}
        AwakeSettingRow {
            width: parent.width
            symbol: "switch.2"
            title: "A row without caption or control"
        }
    }

    Flow {
        Layout.preferredWidth: 620
        spacing: 12

        Repeater {
            model: ["lighthouse", "lamp", "moon", "hourglass", "chair", "battery", "logbook", "windows"]
            delegate: Column {
                required property string modelData
                spacing: 4

                AwakeArt {
                    kind: parent.modelData
                    artWidth: 140
                    glow: parent.modelData === "lighthouse"
                }
                Text {
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.Normal)
                    color: Palette.secondaryText
                }
            }
        }
    }

    Flow {
        Layout.preferredWidth: 620
        spacing: 10

        Repeater {
            model: ["terminal", "macwindow", "bolt", "moon", "hand.raised", "laptopcomputer", "powerplug",
                "speaker.wave.2", "checkmark.seal", "switch.2", "arrow.uturn.backward", "battery.25percent",
                "thermometer.medium", "clock", "leaf"]
            delegate: DiskTile {
                required property string modelData
                symbol: modelData
            }
        }
    }

    AwakeDonePicture {
        Layout.preferredWidth: 620
        quietMinutes: 10
    }
}
