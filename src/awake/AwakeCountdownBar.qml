import Tarnwick.Kit as Kit
import Tarnwick.Awake
import QtQuick

// The quiet-time bar: 8 high over its width, the track with the part of the wait gone by in the accent colour
// over it (8 wide at least). One element to accessibility, "Wait before sleep" with its percentage.
//
//     AwakeCountdownBar { width: 300; since: hold.since; until: hold.until; now: awake.now }
Item {
    id: bar

    property date since
    property date until
    property date now
    readonly property AwakeCountdownModel countdown: AwakeCountdownModel {
        since: bar.since
        until: bar.until
        now: bar.now
    }

    objectName: "awakeCountdownBar"
    implicitWidth: 300
    implicitHeight: 8
    height: 8
    Accessible.role: Accessible.ProgressBar
    Accessible.name: countdown.accessibleName
    Accessible.description: countdown.accessibleValue

    Rectangle {
        objectName: "awakeCountdownTrack"
        anchors.fill: parent
        radius: 4
        color: Kit.Palette.track
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "awakeCountdownFill"
        // Read `fraction` so that the width follows it.
        width: {
            bar.countdown.fraction;
            return bar.countdown.fill(bar.width);
        }
        height: 8
        radius: 4
        color: Kit.Palette.accent
        Accessible.ignored: true
    }
}
