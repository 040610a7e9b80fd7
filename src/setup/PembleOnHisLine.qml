import Tarnwick.Kit as Kit
import Tarnwick.Settings as Settings
import Tarnwick.Setup
import QtQuick

// The mascot standing (or walking) on a short line, with the prop's badge over his shoulder: a two-tone glyph
// or a symbol in a tinted circle, or nothing. A badge adds 14 points on the trailing side for its overhang.
// Hidden from accessibility.
//
//     PembleOnHisLine { walking: true; prop: model.prop; scaleFactor: 0.72 }
Item {
    id: mascot

    property bool walking: false
    property var prop: ({
            "kind": "none"
        })
    property real scaleFactor: 1
    readonly property real trailingInset: GuideKitStyle.propInset(prop)
    readonly property bool hasBadge: GuideKitStyle.hasBadge(prop)

    objectName: "pembleOnHisLine"
    implicitWidth: column.width + trailingInset
    implicitHeight: column.height
    Accessible.ignored: true

    Column {
        id: column
        spacing: 0

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: sprite.width
            height: sprite.height

            Settings.PembleSprite {
                id: sprite
                objectName: "pembleOnHisLineSprite"
                width: implicitWidth
                height: implicitHeight
                walking: mascot.walking
                scaleFactor: mascot.scaleFactor
                Accessible.ignored: true
            }

            Rectangle {
                objectName: "pembleOnHisLineBadge"
                x: sprite.width - width + 24
                y: -6
                width: 28
                height: 28
                radius: 14
                visible: mascot.hasBadge
                color: Kit.Palette.accentTint

                Kit.AccentGlyph {
                    objectName: "pembleOnHisLineGlyph"
                    anchors.centerIn: parent
                    visible: GuideKitStyle.isGlyph(mascot.prop)
                    size: 16
                    shape: visible ? mascot.prop.shape : ({})
                    outline: Kit.Palette.ink
                    accent: Kit.Palette.accent
                }

                Kit.LineGlyph {
                    objectName: "pembleOnHisLineSymbol"
                    anchors.centerIn: parent
                    visible: mascot.hasBadge && !GuideKitStyle.isGlyph(mascot.prop)
                    pathData: visible ? (mascot.prop.path || "") : ""
                    size: 14
                    lineWidth: 2.2
                    color: Kit.Palette.accent
                }
            }
        }

        Rectangle {
            objectName: "pembleOnHisLineLine"
            anchors.horizontalCenter: parent.horizontalCenter
            width: GuideKitStyle.lineLength(mascot.scaleFactor)
            height: 1
            color: Kit.Palette.border
        }
    }
}
