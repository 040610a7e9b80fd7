pragma ComponentBehavior: Bound

import Tarnwick.Kit as Kit
import Tarnwick.Awake
import QtQuick

// The done picture's timeline, 62 high over the width it is given; every position comes from the model's
// layout for that width, drawn back to front: the bracket labels, the bar's segments, the token ticks, the
// markers and the names.
Item {
    id: timeline

    /// The AwakeDonePictureModel that lays it out.
    required property AwakeDonePictureModel layout

    objectName: "awakeTimeline"
    implicitHeight: layout.timelineHeight
    height: layout.timelineHeight
    Accessible.ignored: true

    Binding {
        target: timeline.layout
        property: "timelineWidth"
        value: timeline.width
    }

    Repeater {
        model: timeline.layout.brackets
        delegate: Item {
            id: bracket
            required property var modelData
            objectName: "awakeTimelineBracket"
            anchors.fill: parent

            // The open bracket, 1 wide: up from bracketY + 4 at x0, across to x1 and down again.
            readonly property color stroke: Qt.rgba(Kit.Palette.secondaryText.r, Kit.Palette.secondaryText.g,
                                                    Kit.Palette.secondaryText.b, 0.6)

            Rectangle {
                objectName: "awakeTimelineBracketStroke"
                x: bracket.modelData.x0 - 0.5
                y: timeline.layout.bracketY - 0.5
                width: bracket.modelData.x1 - bracket.modelData.x0 + 1
                height: 1
                color: bracket.stroke
            }
            Rectangle {
                x: bracket.modelData.x0 - 0.5
                y: timeline.layout.bracketY + 0.5
                width: 1
                height: 3.5
                color: bracket.stroke
            }
            Rectangle {
                x: bracket.modelData.x1 - 0.5
                y: timeline.layout.bracketY + 0.5
                width: 1
                height: 3.5
                color: bracket.stroke
            }

            Text {
                objectName: "awakeTimelineBracketText"
                x: bracket.modelData.centre - implicitWidth / 2
                y: 0
                text: bracket.modelData.text
                textFormat: Text.PlainText
                font: Kit.BrandFonts.sans(13, Font.Normal)
                color: Kit.Palette.secondaryText
            }
        }
    }

    Repeater {
        model: timeline.layout.segments
        delegate: Item {
            id: segment
            required property var modelData
            readonly property bool leading: modelData.roundLeading
            readonly property bool trailing: modelData.roundTrailing
            objectName: "awakeTimelineSegment"
            x: modelData.x
            y: timeline.layout.barY
            width: modelData.width
            height: timeline.layout.barHeight
            clip: leading !== trailing
            opacity: modelData.opacity

            // One rounded rectangle, pushed past the square side so only the rounded corners show.
            Rectangle {
                x: segment.leading || !segment.trailing ? 0 : -radius
                width: segment.width + (segment.leading !== segment.trailing ? radius : 0)
                height: parent.height
                radius: segment.leading || segment.trailing ? 5 : 0
                color: segment.modelData.fill === "accent" ? Kit.Palette.accent
                     : segment.modelData.fill === "accentSoft" ? Kit.Palette.accentSoft : Kit.Palette.track
            }
        }
    }

    Repeater {
        model: timeline.layout.ticks
        delegate: Rectangle {
            required property real modelData
            objectName: "awakeTimelineTick"
            x: modelData
            y: timeline.layout.barY + 2
            width: 1.5
            height: timeline.layout.barHeight - 4
            radius: 0.75
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }

    Repeater {
        model: timeline.layout.markers
        delegate: Rectangle {
            required property var modelData
            objectName: "awakeTimelineMarker"
            x: modelData.x
            y: timeline.layout.barY - 4
            width: modelData.width
            height: timeline.layout.barHeight + 8
            radius: width / 2
            color: Qt.rgba(Kit.Palette.ink.r, Kit.Palette.ink.g, Kit.Palette.ink.b, modelData.opacity)
        }
    }

    Repeater {
        model: timeline.layout.names
        delegate: Text {
            required property var modelData
            objectName: "awakeTimelineName"
            x: modelData.centred ? modelData.x - implicitWidth / 2 : modelData.x
            y: timeline.layout.namesY
            text: modelData.text
            textFormat: Text.PlainText
            font: Kit.BrandFonts.sans(13, Font.Medium)
            color: Kit.Palette.ink
        }
    }
}
