import Tarnwick.Kit as Kit
import Tarnwick.Disk
import QtQuick
import QtQuick.Layouts

// The session history page: the size of Claude Code's session history, why it stays, and the pill that shows
// the folder in the file manager. While the size is being measured a loader sits over a hidden "0 KB", so the
// page does not move when the number arrives.
//
//     DiskHistoryPage { anchors.fill: parent; monitor: disk }
Item {
    id: page

    /// The DiskMonitor.
    property QtObject monitor: null
    readonly property DiskHistoryPageModel pageModel: DiskHistoryPageModel {
        monitor: page.monitor
    }
    readonly property var texts: pageModel.texts

    objectName: "diskHistoryPage"
    implicitWidth: 620
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DiskPaneHeader {
            Layout.fillWidth: true
            title: page.texts.title
            about: page.texts.about
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 60

            Column {
                objectName: "diskHistoryColumn"
                anchors.centerIn: parent
                width: Math.min(parent.width, 400)
                spacing: 6

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: art.width
                    height: art.height + 10

                    DiskArt {
                        id: art
                        kind: "bubbles"
                        artWidth: 180
                    }
                }

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: size.implicitWidth
                    implicitHeight: size.implicitHeight
                    width: implicitWidth
                    height: implicitHeight

                    Text {
                        id: size
                        objectName: "diskHistorySize"
                        opacity: page.pageModel.measured ? 1 : 0
                        text: page.pageModel.sizeText
                        textFormat: Text.PlainText
                        font: page.pageModel.measured
                              ? Kit.LanternTextFit.tracked(Kit.BrandFonts.sans(39, Font.DemiBold), -1.02)
                              : Kit.BrandFonts.sans(39, Font.DemiBold)
                        color: Kit.Palette.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !page.pageModel.measured
                    }

                    Kit.LanternLoader {
                        objectName: "diskHistoryLoader"
                        anchors.centerIn: parent
                        visible: !page.pageModel.measured
                        label: page.texts.measuring
                        dots: 6
                    }
                }

                Text {
                    objectName: "diskHistoryNote"
                    width: parent.width
                    text: page.texts.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Kit.BrandFonts.sans(15, Font.Normal)
                    color: Kit.Palette.secondaryText
                }

                Item {
                    width: 1
                    height: 12
                }

                DiskPill {
                    objectName: "diskHistoryShow"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: page.texts.show
                    action: () => page.pageModel.showInFileManager()
                }
            }
        }
    }
}
