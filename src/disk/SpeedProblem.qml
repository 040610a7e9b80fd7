import Tarnwick.Kit as Kit
import QtQuick

// A keep-fast page's warning: the text on the warning tint, as wide as it is given.
//
//     SpeedProblem { Layout.fillWidth: true; text: model.problem }
Rectangle {
    id: box

    property string text

    objectName: "speedProblem"
    radius: 12
    color: Kit.Palette.warnTint
    implicitHeight: label.implicitHeight + 22
    Accessible.role: Accessible.StaticText
    Accessible.name: box.text

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        text: box.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Kit.BrandFonts.sans(15, Font.Normal)
        color: Kit.Palette.warn
    }
}
