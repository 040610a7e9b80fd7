import Tarnwick.Disk
import QtQuick

// An illustration of the clean-up pages by kind: "box", "branches", "sheets", "clock", "bubbles", "stack",
// "hammer" or "parcel" (exactly; any other string draws nothing).
//
//     DiskArt { kind: "box"; artWidth: 170; glow: true }
SpotArt {
    /// The kind's string value.
    property string kind

    objectName: "diskArt"
    name: DiskArtwork.baseNameFor(kind)
    folder: "Disk"
}
