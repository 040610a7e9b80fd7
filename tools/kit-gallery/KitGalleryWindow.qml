import Tarnwick.Kit
import QtQuick
import Tarnwick.KitGallery

// The gallery's window: the page, scrolling when the window is smaller than it.
Window {
    id: window

    width: 1080
    height: 900
    visible: true
    title: "Tarnwick design kit (" + (Appearance.dark ? "dark" : "light") + ")"
    color: Palette.page

    Flickable {
        anchors.fill: parent
        contentWidth: page.width
        contentHeight: page.height
        boundsBehavior: Flickable.StopAtBounds

        KitGalleryPage {
            id: page
            width: Math.max(window.width, implicitWidth)
            height: implicitHeight
        }
    }
}
