import Tarnwick.Kit
import Tarnwick.SaverApp
import QtQuick

// A design's still picture ("hero-<raw>"), filling its place and cropped to it; the design's title when the
// picture is missing. Decorative: the card or stage around it carries the name.
Item {
    id: hero

    property string design
    property ScreensaverGalleryModel model
    readonly property string source: model ? model.heroSource(design) : ""

    Accessible.ignored: true

    Image {
        objectName: "heroImage"
        anchors.fill: parent
        visible: hero.source !== ""
        source: hero.source
        fillMode: Image.PreserveAspectCrop
        smooth: true
        mipmap: true
        asynchronous: false
    }

    Text {
        objectName: "heroTitle"
        anchors.centerIn: parent
        visible: hero.source === ""
        text: hero.model ? hero.model.titleOf(hero.design) : ""
        textFormat: Text.PlainText
        font: BrandFonts.sans(15, Font.DemiBold)
        color: Qt.rgba(1, 1, 1, 0.6)
    }
}
