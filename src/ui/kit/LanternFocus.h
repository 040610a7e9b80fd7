#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// Where the keyboard focus goes when what it stood on changes: the first control of a page that has just
// appeared, whether the focus was dropped (its item went or was hidden), whether the focused control takes
// Return itself, and how far a scrolling area moves to show the control that holds the focus. Reached from QML
// through the `LanternFocus` singleton (one instance per engine).
class LanternFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LanternFocus(QObject *parent = nullptr)
        : QObject(parent) {}

    // The least change of `offset` (a scrolling area's contentY or contentX) that shows the span [start, end]
    // (content coordinates) wholly, `margin` clear of the viewport's edges where there is room. A span larger
    // than the viewport shows its start. The result stays within [minimum, maximum]; bad numbers leave the
    // offset as it is.
    static double scrollToReveal(double offset, double viewport, double minimum, double maximum, double start,
                                 double end, double margin);

    // The first control inside `container` (itself left out) that Tab would reach: in item order, reachable by
    // Tab, visible and enabled, under visible and enabled parents; for a row of tiles (see enterGroup), its chosen
    // tile. Null when there is none.
    Q_INVOKABLE QQuickItem *firstControl(QQuickItem *container) const;
    // Gives the first control inside `container` the keyboard focus, as Tab would (its focus ring shows).
    // Returns false, and leaves the focus alone, when there is none.
    Q_INVOKABLE bool focusFirst(QQuickItem *container) const;
    // Gives `item` the focus when it can take it (visible and enabled), or the first control inside it when
    // `item` only wraps one (Tab does not stop on it); else the first control inside `fallback`. Returns whether
    // something took it.
    Q_INVOKABLE bool focusOr(QQuickItem *item, QQuickItem *fallback) const;
    // Gives the focus, while it is dropped, to the control beside `gone`: a control that was hidden or disabled while
    // it held the focus ("Earlier in the row" at the row's start, a removed row's button). The next control Tab
    // reaches from it, else the one before. Returns whether one took it; a focus already placed anew stays.
    Q_INVOKABLE bool focusNeighbour(QQuickItem *gone) const;
    // As focusNeighbour, but to `heir`, a control the owner of `gone` names (the other arrow of a pair): it takes the
    // dropped focus when it can (visible and enabled). Returns whether it took it; a focus already placed anew stays.
    Q_INVOKABLE bool focusInstead(QQuickItem *gone, QQuickItem *heir) const;
    // Gives the focus to the first control inside `panel`, else to `panel` itself: a step that appears with nothing
    // to use yet still takes the focus, and a reader says its name (the panel is named by the step's title and
    // declares `Accessible.focusable`; Tab does not stop on it). Returns false, leaving the focus alone, when
    // neither can take it.
    Q_INVOKABLE bool focusPanel(QQuickItem *panel) const;
    // Tab and Shift+Tab from a panel that holds the focus itself (see focusPanel): moves the focus to the next
    // (`forward`) or previous control from it, as Tab does from a control. Returns false, leaving the key to others,
    // when the focus stands elsewhere (a control inside the panel moves on by itself).
    Q_INVOKABLE bool tabFrom(QQuickItem *panel, bool forward) const;
    // A row of tiles that picks one (sound packs, designs, candidates) is one Tab stop, as a group of radio buttons
    // is: its tiles are the presses whose `group` is the same item. Tab coming into the row lands on the chosen
    // tile (enterGroup, as a tile takes the focus; a focus put on a tile otherwise stays), the arrow keys move the
    // focus along the row, round from one end to the other (moveInGroup; Space or Return there chooses), and Tab leaves
    // the row for the control after it (leaveGroup; Shift+Tab: before it). Each returns whether it moved the focus.
    Q_INVOKABLE bool enterGroup(QQuickItem *tile);
    Q_INVOKABLE bool moveInGroup(QQuickItem *tile, int step);
    Q_INVOKABLE bool leaveGroup(QQuickItem *tile, bool forward) const;
    // Whether whatever replaces `container` (a step of a flow, a page) should take the keyboard focus on: the focus
    // stands inside it, or is dropped. A focus elsewhere (the sidebar beside it) stays where the user put it.
    Q_INVOKABLE bool keepsFocus(QQuickItem *container) const;
    // Whether the keyboard focus of `window` stands on nothing a user can reach: no item, the window's own
    // content item, or an item that is hidden or disabled (its page went away under it). A panel that took the
    // focus for its name to be read (see focusPanel) holds it.
    Q_INVOKABLE bool isDropped(QQuickWindow *window) const;
    // Names `popup` (a sheet, or any Qt Quick popup) `name` for assistive technology, on the item it is shown as.
    // A dialog is named by its title only while a reader is running as the title is set: a sheet made before one
    // started would stay unnamed.
    Q_INVOKABLE void namePopup(QObject *popup, const QString &name) const;
    // Whether `item`, holding the focus, does something of its own with Return: a button of any kind, a
    // check box, a switch, a menu button, a multi-line text area (read-only ones too). A page-wide Return acts only
    // when this is false (a one-line field leaves Return to the page, and so does a switch or a press told to pass
    // it on: `returnFlips` or `returnActivates` false).
    Q_INVOKABLE bool takesReturn(QQuickItem *item) const;
    // Scrolls `flickable` (a Flickable, or a ScrollView's) the least that shows `item` wholly, when `item`
    // lies inside its content. Returns whether it moved.
    Q_INVOKABLE bool reveal(QQuickItem *flickable, QQuickItem *item, double margin = 8) const;

private:
    // The tile the arrow keys are moving the focus to: it keeps it, whatever the row's choice says meanwhile.
    QPointer<QQuickItem> arriving_;
};

} // namespace tarnwick
