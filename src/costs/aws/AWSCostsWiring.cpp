#include "costs/aws/AWSCostsWiring.h"

#include "app/StatusBarController.h"
#include "costs/CostsRow.h"
#include "costs/aws/AWSCostService.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"
#include "costs/aws/AWSTransport.h"
#include "costs/aws/CostMonitor.h"
#include "service/FireAndForget.h"

#include <QPointer>

#include <chrono>

namespace tarnwick {

QString AWSCostsWiring::cacheFile() {
    return CostMonitor::defaultCacheFile();
}

AWSCostsWiring::AWSCostsWiring(platform::Preferences &preferences, const QString &home, QNetworkAccessManager *session,
                               platform::Clock &clock, const QString &keychainServiceName, AlertNotifying &notifier,
                               CostsRow &row)
    : row_(&row)
    , secrets_(std::make_unique<AWSKeychainSecrets>(keychainServiceName))
    , runner_(std::make_unique<AWSProcessRunner>())
    , transport_(std::make_unique<AWSTransport>(session)) {
    AWSCostService::Inputs inputs;
    inputs.defaults = &preferences;
    inputs.home = home;
    inputs.secrets = secrets_.get();
    inputs.runner = runner_.get();
    inputs.transport = transport_->transport();
    inputs.cacheFile = cacheFile();
    inputs.alertDefaults = &preferences;
    inputs.notifier = &notifier;
    inputs.clock = &clock;
    service_ = std::make_unique<AWSCostService>(std::move(inputs));
    keepBarInStep();
}

AWSCostsWiring::~AWSCostsWiring() {
    // The row may outlive the wiring: its hooks must not reach a service that is gone.
    if (row_) {
        row_->refreshCosts = {};
        row_->onAWSSignIn = {};
        row_->onAWSCancelSignIn = {};
        row_->onAWSPageOpened = {};
        row_->costMonitor = nullptr;
    }
    service_.reset();
}

void AWSCostsWiring::keepBarInStep() {
    AWSCostService *const service = service_.get();
    CostsRow *const row = row_.data();
    CostMonitor *const monitor = &service->monitor();
    row->costMonitor = monitor;
    row->setAwsConnected(!service->connections().empty());
    row->setAwsLoginCount(static_cast<int>(service->connections().size()));
    row->costInMenuBar = service->showsTotalInMenuBar();

    const QPointer<CostMonitor> weakMonitor(monitor);
    row->refreshCosts = [weakMonitor](int maxAgeSeconds) {
        if (weakMonitor) {
            fireAndForget(weakMonitor->refresh(std::chrono::seconds(maxAgeSeconds)));
        }
    };
    const QPointer<AWSCostService> weakService(service);
    row->onAWSSignIn = [weakService] {
        if (weakService) {
            weakService->startSignIn();
        }
    };
    row->onAWSCancelSignIn = [weakService] {
        if (weakService) {
            weakService->cancelSignIn();
        }
    };
    // Opening the Infra page gives logins that failed a second chance.
    row->onAWSPageOpened = [weakService] {
        if (weakService) {
            fireAndForget(weakService->recheckLogins());
        }
    };
    row->setAWSNote(service->pageNote());

    QObject::connect(service, &AWSCostService::connectionsChanged, row, [service, row] {
        row->setAwsConnected(!service->connections().empty());
        row->setAwsLoginCount(static_cast<int>(service->connections().size()));
        row->bar().updateStatusItem();
    });
    QObject::connect(service, &AWSCostService::showsTotalInMenuBarChanged, row, [service, row] {
        row->costInMenuBar = service->showsTotalInMenuBar();
        row->bar().updateStatusItem();
    });
    QObject::connect(monitor, &CostMonitor::snapshotChanged, row, [row] { row->bar().updateStatusItem(); });
    // Queued, so the note is worded once the change is wholly in place.
    QObject::connect(
        service, &AWSCostService::changed, row,
        [weakService, row] {
            if (weakService) {
                row->setAWSNote(weakService->pageNote());
            }
        },
        Qt::QueuedConnection);
}

void AWSCostsWiring::startMonitoring() {
    service_->monitor().startSchedule();
    fireAndForget(service_->checkMissingIdentities());
}

void AWSCostsWiring::disconnectAll() {
    service_->monitor().cancelSchedule();
    service_->disconnectAll();
}

} // namespace tarnwick
