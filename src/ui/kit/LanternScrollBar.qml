import QtQuick
import QtQuick.Controls

// The kit's scroll bar: the stock one, read out by what it scrolls. (A bare ScrollBar has no name, and a screen
// reader says only "scroll bar", with nothing to tell one from another.)
//
//     ScrollBar.vertical: LanternScrollBar { name: page.texts.scrollName; policy: ScrollBar.AsNeeded }
//
// The name is the page's or its view model's: what the bar moves, as "Scroll the popover".
ScrollBar {
    /// What a screen reader calls the bar. Plain text.
    required property string name

    Accessible.name: name
}
