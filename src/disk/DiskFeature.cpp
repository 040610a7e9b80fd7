#include "disk/DiskFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "disk/DiskAlert.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskRow.h"
#include "disk/DiskViewsWiring.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellParts.h"

#include <QPointer>

namespace tarnwick {

std::unique_ptr<AppFeature> DiskFeature::make(const FeatureContext &context) {
    return std::make_unique<DiskFeature>(context.services, context.pace, context.notificationsLog);
}

DiskFeature::DiskFeature(const AppServices &services, PaceNotifier &permissions, platform::SystemLog &notificationsLog)
    : alert_(std::make_unique<DiskAlert>(services.notifications, permissions, notificationsLog, &services.log)) {
    DiskMonitor::Options options;
    options.home = services.home;
    options.clock = &services.clock;
    options.log = &services.log;
    options.defaults = &services.preferences;
    options.alert = alert_.get();
    monitor_ = std::make_unique<DiskMonitor>(nullptr, services.home + QStringLiteral("/.claude"),
                                             DiskScanner::Places::standard(), options);
}

DiskFeature::~DiskFeature() = default;

void DiskFeature::install(AppPlaces &places) {
    DiskRow &row = places.bar.addRow(std::make_unique<DiskRow>(places.bar));
    row.setMonitor(monitor_.get());
    const QPointer<DiskMonitor> monitor(monitor_.get());
    row.refreshDisk = [monitor](int maxAgeSeconds) {
        if (monitor) {
            fireAndForget(monitor->refresh(maxAgeSeconds));
        }
    };
    // The clean-up pages, over the disk monitor.
    DiskViewsWiring::registerPages(places.shell);
}

void DiskFeature::addShellParts(ShellParts &parts) {
    parts.disk = monitor_.get();
}

} // namespace tarnwick
