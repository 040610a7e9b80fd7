#include "awake/AwakeFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "awake/AwakeEngine.h"
#include "awake/AwakeGuideStep.h"
#include "awake/AwakeLiveSystem.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeRow.h"
#include "awake/AwakeShellEntries.h"
#include "ui/shell/ShellParts.h"

namespace tarnwick {

std::unique_ptr<AppFeature> AwakeFeature::make(const FeatureContext &context) {
    // The app's environment may give keep-awake its reading of the machine (tests do); else the live probes.
    const AwakeSystem *const given = context.settings.find<AwakeSystem>();
    return std::make_unique<AwakeFeature>(context.services,
                                          given != nullptr ? std::optional<AwakeSystem>(*given) : std::nullopt);
}

AwakeFeature::AwakeFeature(const AppServices &services, std::optional<AwakeSystem> system)
    : services_(services)
    , givenSystem_(std::move(system)) {}

AwakeFeature::~AwakeFeature() = default;

AwakeEngine &AwakeFeature::engine() {
    if (!engine_) {
        AwakeSystem system;
        if (givenSystem_) {
            system = *givenSystem_;
        } else {
            liveSystem_ = std::make_unique<AwakeLiveSystem>();
            system = liveSystem_->system();
        }
        engine_ = std::make_unique<AwakeEngine>(std::move(system), services_.preferences, AwakeEngine::defaultLogFile(),
                                                services_.clock);
    }
    return *engine_;
}

void AwakeFeature::install(AppPlaces &places) {
    row_ = &places.bar.addRow(std::make_unique<AwakeRow>(places.bar));
    // The Awake entry, pages, page list and footer, over the engine's model.
    AwakeShellEntries::registerIn(places.shell);
}

void AwakeFeature::launch() {
    // Started with the launch's first steps, so its first reading of the agents' logs begins at once.
    engine().start(services_.home);
    if (row_) {
        row_->setModel(&engine().model());
    }
}

void AwakeFeature::addGuideStep(SetupGuide::Environment &guide) {
    guide.addStep(AwakeGuideStep::definition(AwakeGuideStep::over(&engine().model())));
}

void AwakeFeature::addShellParts(ShellParts &parts) {
    parts.objects.insert(QString::fromLatin1(AwakeShellEntries::modelPart), &engine().model());
}

} // namespace tarnwick
