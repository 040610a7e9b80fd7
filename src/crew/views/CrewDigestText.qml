import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Layouts

// A digest or a note: "## " headings as typed, bullets with their nesting and paragraphs of inline Markdown,
// 6 apart. A "# " title is not drawn.
//
//     CrewDigestText { width: parent.width; text: digest.body }
Column {
    id: digest

    /// The Markdown source.
    property string text
    property bool opensLinks: true
    property color textColor: Palette.ink

    objectName: "crewDigestText"
    spacing: 6

    Repeater {
        model: CrewKit.digestBlocks(digest.text)

        delegate: Loader {
            required property var modelData
            width: digest.width
            sourceComponent: modelData.kind === "heading" ? headingBlock
                             : modelData.kind === "bullet" ? bulletBlock : paragraphBlock

            Component {
                id: headingBlock
                Item {
                    implicitHeight: heading.implicitHeight + modelData.topPadding
                    Text {
                        id: heading
                        y: modelData.topPadding
                        width: parent.width
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: BrandFonts.sans(14, Font.DemiBold)
                        color: digest.textColor
                    }
                }
            }
            Component {
                id: paragraphBlock
                CrewInlineText {
                    markdown: modelData.text
                    opensLinks: digest.opensLinks
                    color: digest.textColor
                }
            }
            Component {
                id: bulletBlock
                Item {
                    implicitHeight: Math.max(glyph.implicitHeight, bulletText.implicitHeight)
                    Text {
                        id: glyph
                        x: 16 * modelData.indent
                        text: "•"
                        textFormat: Text.PlainText
                        font: BrandFonts.sans(13, Font.Normal)
                        color: Palette.secondaryText
                        Accessible.ignored: true
                    }
                    CrewInlineText {
                        id: bulletText
                        x: glyph.x + glyph.implicitWidth + 8
                        width: Math.max(0, parent.width - x)
                        markdown: modelData.text
                        opensLinks: digest.opensLinks
                        color: digest.textColor
                    }
                }
            }
        }
    }
}
