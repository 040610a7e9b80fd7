#pragma once

#include "setup/SetupGuide.h"

#include <QCoroTask>

#include <memory>

namespace tarnwick {

class AppDelegate;
class SetupWindow;

// The first-run window: made over a new guide whose steps the features answer for, brought forward while it is
// shown, and gone once its guide has finished. A sign-in in it starts monitoring. Main thread only; owned by the
// delegate it reaches.
class SetupWindowHost {
public:
    explicit SetupWindowHost(AppDelegate &app);
    ~SetupWindowHost();

    // Opens the window over a new guide (`resume`: starting at its tools step, with tool detection started at
    // once), or only brings it forward while it is shown.
    void show(bool resume);
    // The current window (none before the first, and once its guide has finished).
    SetupWindow *window() const { return window_.get(); }
    // Everything a new setup guide reaches outside itself.
    SetupGuide::Environment makeGuideEnvironment();

private:
    QCoro::Task<void> signedIn();
    void finished(std::optional<ShellPlace> place);

    AppDelegate &app_;
    std::unique_ptr<SetupWindow> window_;
};

} // namespace tarnwick
