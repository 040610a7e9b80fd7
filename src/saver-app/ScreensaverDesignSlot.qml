import Tarnwick.SaverApp
import QtQuick

// One place on the gallery's stage for a design: its live preview (`live`) while the model allows it, else its
// picture (`still`). The gallery has two, which take turns as designs come and go.
Item {
    id: designSlot
    property string design
    property ScreensaverGalleryModel model
    property Component live
    property Component still
    function reload() {
        loader.active = false;
        loader.active = true;
    }
    function unload() {
        loader.active = false;
    }
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Loader {
        id: loader
        objectName: "galleryDesign"
        anchors.fill: parent
        active: designSlot.design !== ""
        sourceComponent: designSlot.model && designSlot.model.useLive ? designSlot.live : designSlot.still
        property string design: designSlot.design
    }
}
