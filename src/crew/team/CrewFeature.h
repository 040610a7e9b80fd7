#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "crew/team/CrewPreferenceKeys.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace tarnwick {

struct FeatureContext;
class CrewJobNotices;
class CrewRow;
class CrewWiring;
class LiveActivityWatcher;
class TeamPageWiring;

// The crew in the app: the one team monitor for the home folder's Claude Code folder with its calendar and
// file watcher, the status bar's crew hooks, the popover's Agents page, the crew-job notifications (answered
// through the cost alerts' notifier) and the shell's crew section.
//
// The status bar's crew hooks reach it: the app ends it only once the status bar has let go of the rows and the
// popover that call them.
class CrewFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `live` and `notices` must outlive the feature; without notices its jobs and attention go unannounced.
    CrewFeature(const AppServices &services, LiveActivityWatcher *live, CrewJobNotices *notices);
    ~CrewFeature() override;

    CrewWiring &wiring() { return *crew_; }
    // Ends the crew's claude processes, which work unattended.
    void endRuns();
    void appEnding() override { endRuns(); }
    // The members whose attention the menu-bar title shows.
    std::vector<QString> unnoticedMembers() const;

    void install(AppPlaces &places) override;
    // Settles the crew jobs an earlier run of the app left running, whatever is switched on.
    void launch() override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return crewPreferenceKeys; }
    // The crew has no step of the setup guide.
    void addGuideStep(SetupGuide::Environment &) override {}
    void addShellParts(ShellParts &parts) override;

private:
    AppServices services_;
    LiveActivityWatcher *live_;
    CrewJobNotices *notices_;
    std::unique_ptr<CrewWiring> crew_;
    // The Agents page goes before the crew it shows.
    std::unique_ptr<TeamPageWiring> teamPage_;
    QPointer<CrewRow> row_;
};

} // namespace tarnwick
