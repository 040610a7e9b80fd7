#include "crew/team/CrewFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "community/CommunityCatalog.h"
#include "community/CommunitySubmissions.h"
#include "costs/CostsFeature.h"
#include "costs/aws/CostAlertNotifier.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/CrewRow.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamPageWiring.h"
#include "crew/views/section/CrewViewsWiring.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellParts.h"

namespace tarnwick {

std::unique_ptr<AppFeature> CrewFeature::make(const FeatureContext &context) {
    // Crew-job notifications are answered through the cost alerts' notifier.
    return std::make_unique<CrewFeature>(context.services, &context.liveActivity,
                                         context.earlier<CostsFeature>().alerts());
}

CrewFeature::CrewFeature(const AppServices &services, LiveActivityWatcher *live, CostAlertNotifier &alerts)
    : services_(services)
    , live_(live)
    , alerts_(alerts)
    // The one team monitor, for the Claude Code folder of the home folder.
    , crew_(std::make_unique<CrewWiring>(services.home + QStringLiteral("/.claude"), services.home, services.clock)) {}

CrewFeature::~CrewFeature() = default;

void CrewFeature::endRuns() {
    crew_->endRuns();
}

std::vector<QString> CrewFeature::unnoticedMembers() const {
    return crew_->unnoticedMembers();
}

void CrewFeature::install(AppPlaces &places) {
    CrewWiring *const crew = crew_.get();
    StatusBarController *const bar = &places.bar;
    // Its row reads the page the costs' row has read, so the crew joins the list after the costs.
    CrewRow *const row = &bar->addRow(std::make_unique<CrewRow>(*bar));
    row_ = row;
    row->refreshTeam = [crew](int seconds) { crew->refresh(seconds); };
    row->crewAttentionWaiting = [crew] { return crew->attentionWaiting(); };
    row->crewHasAttention = [crew] { return crew->hasAttention(); };
    row->markCrewNoticed = [crew] { crew->markNoticed(); };
    row->unnoticedMembers = [crew] { return crew->unnoticedMembers(); };
    QObject::connect(crew, &CrewWiring::attentionChanged, row, &CrewRow::attentionChanged);
    // The calendar and the file watcher; loaded and started by the status bar when the team tab is on.
    crew->setUpCalendar(services_.home, services_.clock, live_);
    CostAlertNotifier *const alerts = &alerts_;
    row->loadCrewCalendar = [crew, alerts] { crew->loadCalendar(alerts); };
    row->runCrewJob = [crew](QString key) { fireAndForget(crew->runJob(std::move(key))); };
    const QPointer<CrewRow> answers(row);
    alerts->setOnAnswer([answers](const QVariantMap &userInfo) {
        if (answers) {
            answers->postJobAnswered(userInfo);
        }
    });
    QObject::connect(crew, &CrewWiring::newAttention, alerts, &CostAlertNotifier::crewAttentionRaised);
    // The popover's Agents page, made once over the crew's monitors.
    teamPage_ = std::make_unique<TeamPageWiring>(*crew, *row, services_.preferences, TeamPageWiring::standardBand(),
                                                 &CommunityCatalog::shared(), &CommunitySubmissions::shared());
    crew->start(row->teamTabEnabled());
    // The crew section and its sidebar pages, over the crew's monitors.
    CrewViewsWiring::registerPages(places.shell);
}

void CrewFeature::launch() {
    crew_->settleLeftRuns();
}

void CrewFeature::addShellParts(ShellParts &parts) {
    parts.team = &crew_->monitor();
    parts.calendar = crew_->calendar();
    if (row_) {
        parts.crewEnabled = row_->teamTabEnabled();
    }
}

} // namespace tarnwick
