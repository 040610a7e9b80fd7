import Tarnwick.Kit
import QtQuick
import QtQuick.Layouts

// One field of the submit form: the label row (with an optional counter), the control, the hint and the
// refusal line, 5 pt apart.
ColumnLayout {
    id: field

    property string label
    property string hint
    property string problem
    property string counter
    property bool counterDanger: false
    default property alias control: holder.data

    objectName: "communityFormField"
    spacing: 5

    RowLayout {
        Layout.fillWidth: true

        Text {
            objectName: "communityFieldLabel"
            Layout.alignment: Qt.AlignBaseline
            text: field.label
            textFormat: Text.PlainText
            font: BrandFonts.sans(13, Font.DemiBold)
            color: LanternPalette.ink
            Accessible.ignored: true
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "communityFieldCounter"
            visible: field.counter.length > 0
            Layout.alignment: Qt.AlignBaseline
            text: field.counter
            textFormat: Text.PlainText
            font: BrandFonts.sansNS(11.5, Font.Normal, true)
            color: field.counterDanger ? Palette.danger : Palette.tertiaryText
        }
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
    }
    Text {
        objectName: "communityFieldHint"
        visible: field.hint.length > 0
        Layout.fillWidth: true
        text: field.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12)
        color: LanternPalette.secondaryText
    }
    Text {
        objectName: "communityFieldProblem"
        visible: field.problem.length > 0
        Layout.fillWidth: true
        text: field.problem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: BrandFonts.sans(12)
        color: Palette.danger
    }
}
