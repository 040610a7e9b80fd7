#pragma once

#include "app/statusbar/PopoverAction.h"

#include <utility>

namespace tarnwick {

// One row of the popover as the status-bar controller sees it: what it refreshes as the tray item is made and as
// the popover opens, and the popover actions it carries out. The controller owns its rows and calls them in the
// order they were added. Main thread only.
class StatusBarRow {
public:
    virtual ~StatusBarRow() = default;

    // The tray item and its popover were made (once, at launch).
    virtual void statusItemCreated() {}
    // The popover is opening: what the row asks for before the app's own opening hook runs, and after it.
    virtual void popoverOpening() {}
    virtual void popoverOpened() {}
    // Carries out `action` when it is one of this row's; false for any other.
    virtual bool handle(const PopoverAction & /*action*/) { return false; }

protected:
    StatusBarRow() = default;
    StatusBarRow(const StatusBarRow &) = delete;
    StatusBarRow &operator=(const StatusBarRow &) = delete;
};

// Calls a hook of the controller's when it is set: a feature that is not wired leaves its hooks empty.
template <typename F, typename... Args> void callHook(const F &hook, Args &&...args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

} // namespace tarnwick
