import Tarnwick.Kit
import Tarnwick.Settings
import QtQuick

// The mascot, drawn from its pixel-art frames in a box 75 by 71 times `scaleFactor` (Item.scale stays the item's own), scaled without smoothing.
// Walking, every sprite on screen shows the same frame at the same moment (the frame follows the shared
// clock); with Reduce Motion, or with no walk frames, it stands still on its idle frame; without an idle frame
// the box stays empty.
//
//     PembleSprite { walking: true; scaleFactor: 2 }
Item {
    id: sprite

    property bool walking: false
    property real scaleFactor: 1
    /// The frames drawn from: the app's own by default.
    property string idleFrame: SettingsStyle.idleFrame
    property var walkFrames: SettingsStyle.walkFrames
    readonly property bool animating: SettingsStyle.spriteWalks(walking, Appearance.reduceMotion,
                                                                walkFrames.length)
    readonly property string frame: SettingsStyle.spriteFrame(walking, Appearance.reduceMotion, clock.time,
                                                              idleFrame, walkFrames)

    objectName: "pembleSprite"
    implicitWidth: SettingsStyle.spriteWidth(scaleFactor)
    implicitHeight: SettingsStyle.spriteHeight(scaleFactor)
    Accessible.role: Accessible.Graphic
    Accessible.name: SettingsStyle.spriteName

    LanternTimeline {
        id: clock
        running: sprite.animating && sprite.visible
    }

    Image {
        objectName: "pembleSpriteImage"
        anchors.fill: parent
        source: sprite.frame
        visible: sprite.frame.length > 0
        fillMode: Image.PreserveAspectFit
        smooth: false
        mipmap: false
        // Not in the process-wide image cache: its frames would outlive the window and the app (a few small
        // frames are cheap to decode again).
        cache: false
        Accessible.ignored: true
    }
}
