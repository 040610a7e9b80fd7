import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick

// One line of inline Markdown (emphasis, strong, code, "~~" strikethrough, https links). The line is outside
// text: the model escapes every character and writes only its own tags. Links open in the browser as outside
// data, unless `opensLinks` is false (the member file view), when activations are discarded.
Text {
    id: inlineText

    /// The Markdown source of the line.
    property string markdown
    property bool opensLinks: true

    objectName: "crewInlineText"
    text: CrewKit.inlineMarkdown(inlineText.markdown)
    textFormat: Text.StyledText
    wrapMode: Text.Wrap
    font: BrandFonts.sans(13, Font.Normal)
    color: Palette.ink
    linkColor: Palette.accentText
    Accessible.name: inlineText.markdown
    onLinkActivated: link => {
        if (inlineText.opensLinks) {
            CrewKit.openLink(link);
        }
    }

    HoverHandler {
        cursorShape: inlineText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
