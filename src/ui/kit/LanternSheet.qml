import Tarnwick.Kit
import QtQuick
import QtQuick.Controls

// A modal sheet over its window, for a form or a short flow that a page presents and the user then leaves.
// A screen reader names it by `title` (a dialog is named by its title, a plain popup is an unnamed one); the
// content draws the title itself, so the dialog's own header and footer are left out. The keyboard focus goes
// to `entry`, else to the content's first control, as it opens (not to the sheet itself, where Tab would start
// nowhere), and back to `opener`, else to the control that had it, as it closes, however it closes.
//
// The sheet takes its content's implicit size, capped to its window less `margin` on every side: a content that
// may be taller than a small screen keeps its title and buttons outside a scrolling body, which then gives way.
// It closes only when its owner closes it (the content binds Escape, and tells its model).
//
//     LanternSheet {
//         title: form.title
//         opener: requestLink
//         contentItem: RequestForm { ... }
//     }
Dialog {
    id: sheet

    /// The control the focus goes back to as the sheet closes: the one that opens it, which a mouse click
    /// leaves without the focus. Null: whichever control held the focus as the sheet opened.
    property Item opener: null
    /// The control that takes the focus as the sheet opens; null: the first control of the content.
    property Item entry: null
    /// The width the sheet takes when its window has room; its content's own width when left at -1.
    property real preferredWidth: -1
    /// The room kept clear between the sheet and each edge of its window.
    property real margin: 20

    readonly property real naturalWidth: preferredWidth >= 0 ? preferredWidth
                                                              : implicitContentWidth + leftPadding + rightPadding
    readonly property real naturalHeight: implicitContentHeight + topPadding + bottomPadding

    // Whichever held the focus as the sheet opened, when no opener is named, and the window it is shown in (a
    // closed sheet's frame is in none).
    property Item focusBefore: null
    property QtObject shownIn: null

    header: null
    footer: null
    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    width: parent ? Math.max(0, Math.min(naturalWidth, parent.width - 2 * margin)) : naturalWidth
    height: parent ? Math.max(0, Math.min(naturalHeight, parent.height - 2 * margin)) : naturalHeight
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    // Named as it opens and whenever its title changes (the "Noted." step), reader or not.
    onTitleChanged: if (sheet.visible) LanternFocus.namePopup(sheet, sheet.title)
    // The window is asked through the sheet's frame: a popup is no item, so the window attached to it is none.
    onAboutToShow: {
        LanternFocus.namePopup(sheet, sheet.title);
        sheet.shownIn = frame.Window.window;
        sheet.focusBefore = frame.Window.activeFocusItem;
    }
    onOpened: {
        if (!LanternFocus.focusOr(sheet.entry, sheet.contentItem))
            sheet.contentItem.forceActiveFocus(Qt.OtherFocusReason);
    }
    onClosed: {
        const named = sheet.opener !== null;
        const back = named ? sheet.opener : sheet.focusBefore;
        const window = sheet.shownIn;
        sheet.focusBefore = null;
        sheet.shownIn = null;
        // Given back only to a control the user can still reach: a page that went with the sheet keeps none. The
        // control that held the focus before takes it back only where nothing else has taken it since; the named
        // opener takes it anyway, from wherever the window put it back (a click opens without moving the focus).
        if (back === null || !back.visible || !back.enabled)
            return;
        if (named || LanternFocus.isDropped(window))
            back.forceActiveFocus(Qt.TabFocusReason);
    }

    background: Rectangle {
        id: frame
        color: Palette.surface
        radius: 12
        border.width: 1
        border.color: Palette.border
    }
}
