import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The page every guide screen is: the title and a detail of at most two lines beside the mascot on his line,
// then the screen's blocks, 18 apart, pinned to the top.
//
//     GuidePage { title: model.title; detail: model.detail; prop: model.prop; walking: model.walking
//                 GuideCard { ... }
//                 GuideNote { ... } }
Item {
    id: page

    property string title
    property string detail
    /// A PembleProp map: {kind: "glyph", shape} / {kind: "symbol", symbol, path} / {kind: "none"}.
    property var prop: ({
            "kind": "none"
        })
    property bool walking: false
    /// The screen's blocks, each a child of the page's column.
    default property alias content: contentColumn.data

    objectName: "guidePage"
    // Named by its title: moving the focus into a step that has just appeared says the title. A step with nothing
    // to use (yet) takes the focus itself, so the title is said all the same; Tab passes it by.
    Accessible.role: Accessible.Pane
    Accessible.name: page.title
    Accessible.focusable: true
    Keys.onTabPressed: event => event.accepted = Kit.LanternFocus.tabFrom(page, true)
    Keys.onBacktabPressed: event => event.accepted = Kit.LanternFocus.tabFrom(page, false)
    implicitWidth: 656
    implicitHeight: column.implicitHeight + 8

    ColumnLayout {
        id: column
        x: 32
        y: 8
        width: page.width - 64
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 20

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Text {
                    objectName: "guidePageTitle"
                    Layout.fillWidth: true
                    text: page.title
                    textFormat: Text.PlainText
                    font: {
                        const face = Kit.BrandFonts.sans(22, Font.DemiBold);
                        face.letterSpacing = -0.66;
                        return face;
                    }
                    color: Kit.Palette.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Text {
                    objectName: "guidePageDetail"
                    Layout.fillWidth: true
                    text: page.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Kit.BrandFonts.sans(13.5)
                    color: Kit.Palette.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            PembleOnHisLine {
                objectName: "guidePageMascot"
                Layout.alignment: Qt.AlignTop
                walking: page.walking
                prop: page.prop
                scaleFactor: 0.72
            }
        }

        ColumnLayout {
            id: contentColumn
            objectName: "guidePageContent"
            Layout.fillWidth: true
            spacing: 18
        }
    }
}
