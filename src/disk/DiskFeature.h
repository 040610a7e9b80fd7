#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "disk/DiskPreferenceKeys.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
namespace platform {
class SystemLog;
}

class DiskAlert;
class DiskMonitor;
class PaceNotifier;

// Disk clean-up and worktrees in the app: the one clean-up monitor with its low-space alert, the popover's
// clean-up row and its refresh, and the shell's clean-up pages.
class DiskFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // The alert asks `permissions` whether it may notify, and records what it delivers in `notificationsLog`;
    // both must outlive the feature.
    DiskFeature(const AppServices &services, PaceNotifier &permissions, platform::SystemLog &notificationsLog);
    ~DiskFeature() override;

    DiskMonitor &monitor() { return *monitor_; }

    void install(AppPlaces &places) override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return diskPreferenceKeys; }
    // The clean-up has no step of the setup guide.
    void addGuideStep(SetupGuide::Environment &) override {}
    void addShellParts(ShellParts &parts) override;

private:
    std::unique_ptr<DiskAlert> alert_;
    std::unique_ptr<DiskMonitor> monitor_;
};

} // namespace tarnwick
