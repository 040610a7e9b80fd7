#pragma once

#include "app/StatusBarController.h"
#include "awake/AwakeRow.h"
#include "costs/CostsRow.h"
#include "crew/team/CrewRow.h"
#include "dashboard/DashboardRow.h"
#include "dashboard/InboxRow.h"
#include "disk/DiskRow.h"
#include "quota/QuotaRow.h"

#include <memory>

namespace tarnwick::test {

// Every feature's popover row, in the order the app's features install them, for a controller built without
// the features: its tests drive the rows through the controller's hooks. Needs the features' targets (tarnwick_app
// links them all).
inline void addFeatureRows(StatusBarController &bar) {
    bar.addRow(std::make_unique<AwakeRow>(bar));
    bar.addRow(std::make_unique<DiskRow>(bar));
    bar.addRow(std::make_unique<QuotaRow>(bar));
    bar.addRow(std::make_unique<CostsRow>(bar));
    bar.addRow(std::make_unique<InboxRow>(bar));
    bar.addRow(std::make_unique<DashboardRow>(bar));
    bar.addRow(std::make_unique<CrewRow>(bar));
}

} // namespace tarnwick::test
