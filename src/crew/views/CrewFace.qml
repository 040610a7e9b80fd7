import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick

// A crew member's face: the portrait clipped to a circle, or the member's initial on a tinted circle when there
// is none. Decorative: the surrounding view names the member.
//
//     CrewFace { face: role.face; name: role.name; size: 44 }
Item {
    id: crewFace

    /// The face identifier ("community-<id>" or a built-in portrait name); empty for none.
    property string face
    /// The member's display name; its first character stands in for a missing portrait.
    property string name
    /// The circle's diameter in points.
    property real size: 30
    /// The display's backing scale.
    property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    /// The pixel size the portrait is decoded at.
    readonly property int pixels: CrewKit.facePixels(crewFace.size, crewFace.displayScale)
    /// The provider's address of the decoded portrait, empty when the initial shows.
    readonly property string source: crewFace.face.length > 0 ? CrewKit.faceSource(crewFace.face, crewFace.pixels)
                                                               : ""
    readonly property string initial: CrewKit.faceInitial(crewFace.name)

    objectName: "crewFace"
    implicitWidth: crewFace.size
    implicitHeight: crewFace.size
    Accessible.ignored: true

    Rectangle {
        objectName: "crewFaceCircle"
        anchors.centerIn: parent
        width: crewFace.size
        height: crewFace.size
        radius: crewFace.size / 2
        visible: crewFace.source.length === 0
        color: Palette.accentTint

        Text {
            objectName: "crewFaceInitial"
            anchors.centerIn: parent
            text: crewFace.initial
            textFormat: Text.PlainText
            font: BrandFonts.sans(CrewKit.initialFontSize(crewFace.size), Font.DemiBold)
            color: Palette.accentText
            Accessible.ignored: true
        }
    }

    Image {
        objectName: "crewFaceImage"
        anchors.centerIn: parent
        visible: crewFace.source.length > 0
        source: crewFace.source
        asynchronous: false
        cache: false
        smooth: true
        // Shown at the display's scale, never resized.
        width: implicitWidth / crewFace.displayScale
        height: implicitHeight / crewFace.displayScale
        Accessible.ignored: true
    }
}
