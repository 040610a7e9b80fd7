#include "crew/team/TeamPageWiring.h"

#include "agents/ClaudeCodeMod.h"
#include "app/StatusBarController.h"
#include "crew/team/CrewRow.h"
#include "crew/team/CrewWiring.h"

#include <QObject>

namespace tarnwick {

TeamPageWiring::TeamPageWiring(CrewWiring &crew, CrewRow &row, platform::Preferences &preferences,
                               TeamViewModel::Band band, CommunityCatalog *library, CommunitySubmissions *submissions)
    : bar_(&row.bar())
    , row_(&row)
    , page_(std::make_unique<TeamViewModel>(&crew.monitor(), crew.calendar(), preferences, std::move(band))) {
    page_->setLibrary(library, submissions);
    StatusBarController &bar = row.bar();
    StatusBarController *const controller = &bar;
    page_->setPerform(
        [controller](const QString &kind, const QVariant &payload) { controller->handleAction(kind, payload); });
    TeamViewModel *const page = page_.get();
    QObject::connect(&bar, &StatusBarController::sevenDayBurnChanged, page, [this] { takeWeekTokens(); });
    QObject::connect(&bar, &StatusBarController::popoverOpenChanged, page, [controller, page] {
        if (controller->popoverOpen()) {
            page->popoverOpened();
            // Opening on the Agents page is the page appearing again; switching to it is its view's to tell.
            if (controller->popoverPage() == QLatin1String("team")) {
                page->appeared();
            }
        }
    });
    takeWeekTokens();
    row.setTeamPage(page);
}

TeamPageWiring::~TeamPageWiring() {
    if (row_ && row_->teamPage() == page_.get()) {
        row_->setTeamPage(nullptr);
    }
}

TeamViewModel::Band TeamPageWiring::standardBand() {
    return {ClaudeCodeMod::standardBundledURL(), ClaudeCodeMod::standardInstalledURL()};
}

void TeamPageWiring::takeWeekTokens() {
    if (!bar_) {
        return;
    }
    const std::optional<SevenDayBurn> &burn = bar_->sevenDayBurn();
    page_->setWeekTokens(burn ? std::optional<qint64>(burn->totalTokens) : std::nullopt);
}

} // namespace tarnwick
