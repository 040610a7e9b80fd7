#pragma once

#include "app/StatusBarController.h"
#include "awake/AwakeRow.h"
#include "costs/CostsRow.h"
#include "crew/team/CrewRow.h"
#include "dashboard/DashboardRow.h"
#include "dashboard/InboxRow.h"
#include "disk/DiskRow.h"
#include "quota/QuotaRow.h"
#include "saver-app/ScreensaverInviteModel.h"

#include <memory>

namespace tarnwick::test {

// Every feature's popover row of a controller, and the screen saver's invite card, owned by the controller.
struct FeatureRows {
    AwakeRow *awake = nullptr;
    DiskRow *disk = nullptr;
    QuotaRow *quota = nullptr;
    CostsRow *costs = nullptr;
    InboxRow *inbox = nullptr;
    DashboardRow *dashboard = nullptr;
    CrewRow *crew = nullptr;
    // The screen-saver invite of the Code page, over an environment that carries no saver.
    ScreensaverInviteModel *screensaverInvite = nullptr;
};

// Adds every feature's popover row, in the order the app's features install them, to a controller built without
// the features: its tests drive the rows through their hooks. Needs the features' targets (tarnwick_app
// links them all).
inline FeatureRows addFeatureRows(StatusBarController &bar) {
    FeatureRows rows;
    rows.awake = &bar.addRow(std::make_unique<AwakeRow>(bar));
    rows.disk = &bar.addRow(std::make_unique<DiskRow>(bar));
    rows.quota = &bar.addRow(std::make_unique<QuotaRow>(bar));
    rows.costs = &bar.addRow(std::make_unique<CostsRow>(bar));
    rows.inbox = &bar.addRow(std::make_unique<InboxRow>(bar));
    rows.dashboard = &bar.addRow(std::make_unique<DashboardRow>(bar));
    rows.crew = &bar.addRow(std::make_unique<CrewRow>(bar));
    rows.screensaverInvite = ScreensaverInviteModel::addTo(bar, {});
    return rows;
}

} // namespace tarnwick::test
