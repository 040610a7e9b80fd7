#pragma once

#include "costs/actions/ActionsMonitor.h"

#include <QObject>

#include <memory>

namespace tarnwick {

class AWSProcessRunner;
class GitHubCLI;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// GitHub Actions spend as the application runs it: `gh` through the AWS process runner, the one monitor over
// the app's preferences, its snapshot file and the clock. Made once at launch, after the AWS cost data; main
// thread only.
class ActionsWiring : public QObject {
    Q_OBJECT
public:
    ActionsWiring(platform::Preferences &preferences, const platform::Clock &clock,
                  std::optional<QString> cacheFile = ActionsMonitor::defaultCacheFile(), QObject *parent = nullptr);
    ~ActionsWiring() override;

    ActionsMonitor &monitor() const { return *monitor_; }

    // Gives the status bar's costs row its Actions refresh and keeps its `actionsEnabled` equal to the switch.
    // `Bar` is that row (kept out of this folder's includes).
    template <typename Bar> void install(Bar &bar) {
        ActionsMonitor *const monitor = monitor_.get();
        bar.refreshActions = [monitor](int maxAge) { monitor->startRefresh(maxAge); };
        bar.setActionsMonitor(monitor);
        bar.setActionsEnabled(monitor->isEnabled());
        QObject::connect(monitor, &ActionsMonitor::isEnabledChanged, &bar,
                         [monitor, bar = &bar] { bar->setActionsEnabled(monitor->isEnabled()); });
    }

    // The signed-in user's data is being cleared (sign-out, a key that could not be recovered).
    void clearUserData() { monitor_->reset(); }

private:
    std::unique_ptr<AWSProcessRunner> runner_;
    std::unique_ptr<GitHubCLI> github_;
    std::unique_ptr<ActionsMonitor> monitor_;
};

} // namespace tarnwick
