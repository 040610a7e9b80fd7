import Tarnwick.Kit
import QtQuick
import QtQuick.Templates as T

// An hour-and-minute picker in the clock of the user's locale. It edits the hour and the minute only, so
// no calendar day is involved; a change calls `picked` with the new hour (0 to 23) and minute.
//
//     SoundTimePicker { label: "Quiet from"; hour: 22; minute: 0; picked: (h, m) => pane.setQuietTime(id, false, h, m) }
Row {
    id: picker

    /// The hidden label: the accessible names of the two fields start with it.
    property string label
    property int hour: 0
    property int minute: 0
    property bool uses24Hour: true
    /// A function taking the hour and the minute.
    property var picked: null
    readonly property alias hourField: hourBox
    readonly property alias minuteField: minuteBox

    objectName: "soundTimePicker"
    spacing: 2

    function report() {
        if (typeof picker.picked === "function") {
            picker.picked(hourBox.value, minuteBox.value);
        }
    }

    // The bare control, drawn here whole: the style's own arrows are never made.
    component Field: T.SpinBox {
        id: field
        implicitWidth: 74
        implicitHeight: 28
        padding: 0
        leftPadding: 6
        rightPadding: 22
        editable: false
        wrap: true
        focusPolicy: Qt.StrongFocus
        font: BrandFonts.sansNS(13, Font.Normal, true)

        contentItem: Text {
            text: field.textFromValue(field.value, field.locale)
            textFormat: Text.PlainText
            font: field.font
            color: Palette.ink
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        up.indicator: Text {
            x: field.width - width - 6
            y: 2
            text: "▴"
            font.pixelSize: 11
            color: Palette.secondaryText
        }
        down.indicator: Text {
            x: field.width - width - 6
            y: field.height - height - 2
            text: "▾"
            font.pixelSize: 11
            color: Palette.secondaryText
        }
        background: Rectangle {
            radius: 7
            color: LanternPalette.card
            border.width: 1
            border.color: LanternPalette.cardBorder

            LanternFocusRing {
                target: field
                radius: 7
            }
        }
    }

    // The model's time, again after every change, also one the user just made.
    Binding {
        target: hourBox
        property: "value"
        value: picker.hour
    }
    Binding {
        target: minuteBox
        property: "value"
        value: picker.minute
    }

    Field {
        id: hourBox
        objectName: "soundTimePickerHour"
        from: 0
        to: 23
        implicitWidth: picker.uses24Hour ? 52 : 80
        textFromValue: (value, locale) => picker.uses24Hour
                       ? String(value).padStart(2, "0")
                       : String((value + 11) % 12 + 1) + " " + (value < 12 ? locale.amText : locale.pmText)
        Accessible.name: picker.label + ", hour"
        onValueModified: picker.report()
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: ":"
        textFormat: Text.PlainText
        font: BrandFonts.sans(13.5)
        color: Palette.ink
        Accessible.ignored: true
    }

    Field {
        id: minuteBox
        objectName: "soundTimePickerMinute"
        from: 0
        to: 59
        implicitWidth: 52
        textFromValue: value => String(value).padStart(2, "0")
        Accessible.name: picker.label + ", minute"
        onValueModified: picker.report()
    }
}
