#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tarnwick {

struct FeatureContext;

// The coding agents in the app: the setup guide's tools step (which agents are installed and connected) and
// its Claude Code band step, the settings' band and tool plug-in sections, and at launch the band's installed
// copy renewed from this build (Claude Code taking it up) and Paseo's copy of our plug-in refreshed.
class AgentsFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    using Connect = std::function<QCoro::Task<void>(QString type)>;
    using Disconnect = std::function<void(QString type)>;

    // Connecting and disconnecting a tool are the app's source operations: `connect` mints a key for the source
    // type and may fail; both answer nothing once the app is gone.
    AgentsFeature(const AppServices &services, Connect connect, Disconnect disconnect);

    void install(AppPlaces &) override {}
    void launch() override;
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;

private:
    AppServices services_;
    Connect connect_;
    Disconnect disconnect_;
    // Goes with the feature: the launch's plug-in refresh stops at its next step then.
    QObject alive_;
};

} // namespace tarnwick
