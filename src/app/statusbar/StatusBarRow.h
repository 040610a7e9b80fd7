#pragma once

#include "app/statusbar/PopoverAction.h"

#include <QObject>

#include <utility>

namespace tarnwick {

class StatusBarController;
struct StatusItemState;

// One row of the popover as the status-bar controller sees it: what it refreshes as the tray item is made and as
// the popover opens, and the popover actions it carries out. A row keeps its feature's hooks and what it tells the
// popover's views itself (its own members and signals), so the controller holds nothing of a feature; the views
// find a row through the controller's registry (StatusBarController::row()). The controller owns its rows and
// calls them in the order they were added. Main thread only.
class StatusBarRow : public QObject {
    Q_OBJECT

public:
    ~StatusBarRow() override = default;

    // The tray item and its popover were made (once, at launch).
    virtual void statusItemCreated() {}
    // The popover is opening: what the row asks for before the app's own opening hook runs, and after it.
    virtual void popoverOpening() {}
    virtual void popoverOpened() {}
    // Carries out `action` when it is one of this row's; false for any other.
    virtual bool handle(const PopoverAction & /*action*/) { return false; }
    // Its part of the tray item, at each redraw: its pieces of the title and its lines of the tooltip
    // (StatusItemState::addPiece, addToolTipLine), none while it has nothing to show.
    virtual void describeStatusItem(StatusItemState & /*state*/) const {}
    // Whether the row shows the unread counts itself, so that the popover's count banner stands aside.
    virtual bool showsUnreadCounts() const { return false; }

    StatusBarController &bar() const { return bar_; }

protected:
    explicit StatusBarRow(StatusBarController &bar)
        : bar_(bar) {}
    StatusBarRow(const StatusBarRow &) = delete;
    StatusBarRow &operator=(const StatusBarRow &) = delete;

private:
    StatusBarController &bar_;
};

// Stores `value` in `field` and reports whether that changed it: what the controller and its rows publish is
// announced only when it changes.
template <typename T> bool storeIfChanged(T &field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

// Calls a hook when it is set: a feature that is not wired leaves its hooks empty.
template <typename F, typename... Args> void callHook(const F &hook, Args &&...args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

} // namespace tarnwick
