#include "crew/team/CrewFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "community/CommunityCatalog.h"
#include "community/CommunitySubmissions.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/CrewJobNotices.h"
#include "crew/team/CrewRow.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamPageWiring.h"
#include "crew/views/CrewPlace.h"
#include "crew/views/section/CrewViewsWiring.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellParts.h"

namespace tarnwick {

std::unique_ptr<AppFeature> CrewFeature::make(const FeatureContext &context) {
    // Crew-job notifications are posted and answered through the alerts' notifier of an earlier feature, when
    // the list has one.
    return std::make_unique<CrewFeature>(context.services, &context.liveActivity, context.links.find<CrewJobNotices>());
}

CrewFeature::CrewFeature(const AppServices &services, LiveActivityWatcher *live, CrewJobNotices *notices)
    : services_(services)
    , live_(live)
    , notices_(notices)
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
    // The tray item shows the crew's attention.
    QObject::connect(crew, &CrewWiring::attentionChanged, bar, &StatusBarController::updateStatusItem);
    // The calendar and the file watcher; loaded and started by the status bar when the team tab is on.
    crew->setUpCalendar(services_.home, services_.clock, live_);
    CrewJobNotices *const notices = notices_;
    row->loadCrewCalendar = [crew, notices] { crew->loadCalendar(notices); };
    row->runCrewJob = [crew](QString key) { fireAndForget(crew->runJob(std::move(key))); };
    if (notices != nullptr) {
        const QPointer<CrewRow> answers(row);
        notices->setOnAnswer([answers](const QVariantMap &userInfo) {
            if (answers) {
                answers->postJobAnswered(userInfo);
            }
        });
        QObject::connect(crew, &CrewWiring::newAttention, crew,
                         [notices](const QList<CrewAttention> &items) { notices->crewAttentionRaised(items); });
    }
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
    parts.objects.insert(QString::fromLatin1(CrewViewsWiring::teamPart), &crew_->monitor());
    parts.objects.insert(QString::fromLatin1(CrewViewsWiring::calendarPart), crew_->calendar());
    if (row_ && !row_->teamTabEnabled()) {
        parts.switchedOff.insert(CrewPlace::key());
    }
}

} // namespace tarnwick
