import Tarnwick.Disk
import Tarnwick.Awake
import QtQuick

// One of the Awake feature's illustrations by kind: "lighthouse", "lamp", "moon", "hourglass", "chair",
// "battery", "logbook" or "windows" (exactly; any other string draws nothing and takes no space). Loading,
// tinting and the pulse are the shared illustration view's.
//
//     AwakeArt { kind: "moon"; artWidth: 170; glow: false }
SpotArt {
    /// The kind's string value.
    property string kind

    objectName: "awakeArt"
    name: AwakeStyle.artName(kind)
    folder: AwakeStyle.artFolder
}
