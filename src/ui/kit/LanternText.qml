import QtQuick

// Body text as the kit shows it: plain text that a screen reader reads out as what it says. (Qt 6.4 leaves a bare
// Text out of the accessibility tree, so a page's explanations, empty states and captions go unheard.)
//
//     LanternText { text: page.model.emptyText; wrapMode: Text.Wrap; color: LanternPalette.secondaryText }
//
// A text that repeats what a control around it already says, or a decorative glyph, takes
// `Accessible.ignored: true`.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // An empty line (a status not yet known, an error that has not happened) is nothing to read.
    Accessible.ignored: text.length === 0
}
