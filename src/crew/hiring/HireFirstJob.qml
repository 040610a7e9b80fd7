import Tarnwick.Kit
import Tarnwick.Hiring
import QtQuick

// The first job to ask a new member for, in a quiet box with a Copy button: selectable monospaced text (two
// lines at most) that the button puts on the clipboard, after which it reads "Copied" for a moment.
//
//     HireFirstJob { width: 420; text: "Ask Wren to review the open pull requests" }
Item {
    id: box

    /// The job text to copy. Plain text.
    property string text
    readonly property alias copying: copying

    objectName: "hireFirstJob"
    implicitWidth: 12 + jobText.implicitWidth + 8 + copyPress.implicitWidth + 6
    implicitHeight: Math.max(jobText.height, copyPress.implicitHeight) + 12

    HireFirstJobModel {
        id: copying
        text: box.text
    }

    Rectangle {
        objectName: "hireFirstJobBox"
        anchors.fill: parent
        radius: 10
        color: LanternPalette.quietCard
        border.width: 1
        border.color: LanternPalette.cardBorder
    }

    TextEdit {
        id: jobText
        objectName: "hireFirstJobText"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, box.width - 12 - 8 - copyPress.width - 6)
        // Two lines at most: the rest is cut off.
        height: lineCount > 2 ? 2 * contentHeight / lineCount : contentHeight
        clip: true
        text: box.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        horizontalAlignment: TextEdit.AlignLeft
        font: BrandFonts.mono(12)
        color: LanternPalette.ink
        selectionColor: Palette.accentTint
        selectedTextColor: LanternPalette.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: box.text
    }

    LanternPress {
        id: copyPress
        objectName: "hireFirstJobCopy"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: copyLabel.implicitWidth + 20
        implicitHeight: 26
        width: implicitWidth
        height: implicitHeight
        depth: 0.97
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: copyPress.width
            height: copyPress.height
            radius: copyPress.height / 2
        }
        action: () => copying.copy()
        Accessible.name: copying.accessibleName

        Rectangle {
            objectName: "hireFirstJobCapsule"
            radius: height / 2
            color: LanternPalette.card
            border.width: 1
            border.color: LanternPalette.cardBorder

            Row {
                id: copyLabel
                anchors.centerIn: parent
                spacing: 5

                LineGlyph {
                    objectName: "hireFirstJobGlyph"
                    anchors.verticalCenter: parent.verticalCenter
                    pathData: copying.copyGlyph
                    size: 13
                    lineWidth: 2
                    color: copyTitle.color
                }

                Text {
                    id: copyTitle
                    objectName: "hireFirstJobTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: copying.copyTitle
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12, Font.DemiBold)
                    color: copying.copied ? Palette.good : LanternPalette.ink
                    Accessible.ignored: true
                }
            }
        }
    }
}
