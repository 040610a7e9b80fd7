#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "awake/AwakePreferenceKeys.h"
#include "awake/AwakeSystem.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace tarnwick {

struct FeatureContext;
class AwakeEngine;
class AwakeLiveSystem;
class AwakeRow;

// Keep-awake in the app: the engine over the machine's probes (made on first use), started at launch, the
// popover's Awake row, the shell's Awake pages and the setup guide's Stay-awake step.
class AwakeFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `system` empty: the live probes (logind, the portal, UPower and power-profiles-daemon, /proc and /sys).
    AwakeFeature(const AppServices &services, std::optional<AwakeSystem> system);
    ~AwakeFeature() override;

    // The engine, made (not started) on first use.
    AwakeEngine &engine();

    void install(AppPlaces &places) override;
    void launch() override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return awakePreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addShellParts(ShellParts &parts) override;

private:
    AppServices services_;
    std::optional<AwakeSystem> givenSystem_;
    QPointer<AwakeRow> row_;
    // The engine goes before the probes it reads.
    std::unique_ptr<AwakeLiveSystem> liveSystem_;
    std::unique_ptr<AwakeEngine> engine_;
};

} // namespace tarnwick
