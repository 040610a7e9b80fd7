#include "crew/team/AgentsPageModel.h"

#include "app/StatusBarController.h"
#include "crew/team/CrewPreferenceKeys.h"
#include "crew/team/CrewRow.h"

namespace tarnwick {

AgentsPageModel::AgentsPageModel(CrewRow &row)
    : PopoverPageModel(&row)
    , row_(row) {
    const auto again = [this] { recompute(); };
    connect(&row, &CrewRow::attentionChanged, this, again);
    connect(&row, &CrewRow::teamPageChanged, this, again);
    connect(&row.bar(), &StatusBarController::preferenceChanged, this, [this](const QString &key) {
        if (key.isEmpty() || key == PreferenceKeys::teamTabEnabled.key()) {
            recompute();
        }
    });
    // The preferences may not be set yet: a row made before reads none until then.
    if (row.bar().hasPreferences()) {
        recompute();
    }
}

void AgentsPageModel::recompute() {
    const bool offered = AgentsPageModel::offered(row_.teamTabEnabled(), row_.hasTeamMonitor());
    const bool needsLook = row_.crewHasAttention && row_.crewHasAttention();
    QObject *page = row_.teamPage();
    if (offered == offered_ && needsLook == needsLook_ && page == teamPage_) {
        return;
    }
    offered_ = offered;
    needsLook_ = needsLook;
    teamPage_ = page;
    emit changed();
}

void AgentsPageModel::shown() {
    if (row_.teamTabEnabled()) {
        callHook(row_.refreshTeam, 60);
    }
}

} // namespace tarnwick

#include "moc_AgentsPageModel.cpp"
