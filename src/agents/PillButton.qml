import Tarnwick.Kit
import Tarnwick.Agents
import QtQuick

// The capsule button of the diagnostics and debug log pages, 32 high, 14 either side of its label: the
// surface colour (the hover fill under the pointer while enabled) inside a 1-point border, half transparent
// and deaf to clicks while disabled. Its label is a symbol, a line glyph or activity dots, then a text.
//
//     PillButton { text: "Copy"; symbol: "doc.on.doc"; action: () => view.copyAll() }
Item {
    id: pill

    property string text
    /// A DiagnosticsSymbols name shown before the text, or empty.
    property string symbol
    /// A line glyph's path shown before the text, or empty.
    property string glyphPath
    /// Activity dots before the text instead of a symbol or glyph.
    property bool busy: false
    property bool disabled: false
    /// Runs on a click; a function taking no arguments, or null.
    property var action: null
    /// What the button reads to accessibility; its text unless given.
    property string accessibleName: text
    readonly property bool hovering: press.hovered
    readonly property alias control: press

    objectName: "diagnosticsPillButton"
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 32
    opacity: disabled ? 0.5 : 1

    LanternPress {
        id: press
        objectName: "diagnosticsPillButtonPress"
        anchors.fill: parent
        enabled: !pill.disabled
        depth: 0.97
        focusRadius: height / 2
        hitShape: LanternHitShape {
            width: press.width
            height: press.height
            radius: press.height / 2
        }
        action: pill.action
        Accessible.name: pill.accessibleName

        Item {
            Rectangle {
                objectName: "diagnosticsPillButtonFill"
                anchors.fill: parent
                radius: height / 2
                color: pill.hovering && !pill.disabled ? Palette.controlHover : Palette.surface
                border.width: 1
                border.color: Palette.border
            }

            Row {
                id: label
                anchors.centerIn: parent
                spacing: 6

                LanternDots {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pill.busy
                    size: 5
                    tint: LanternPalette.ink
                }
                LineGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !pill.busy && pill.glyphPath.length > 0
                    pathData: pill.glyphPath
                    size: 15
                    lineWidth: 1.8
                    color: LanternPalette.ink
                }
                StatusSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !pill.busy && pill.symbol.length > 0
                    name: pill.symbol
                    size: 13
                    color: LanternPalette.ink
                }
                Text {
                    objectName: "diagnosticsPillButtonText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pill.text
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(13.5, Font.DemiBold)
                    color: LanternPalette.ink
                    Accessible.ignored: true
                }
            }
        }
    }
}
