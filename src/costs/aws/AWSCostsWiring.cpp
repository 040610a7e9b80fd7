#include "costs/aws/AWSCostsWiring.h"

#include "app/StatusBarController.h"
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

AWSCostsWiring::AWSCostsWiring(platform::Preferences &preferences, const QString &home,
                               QNetworkAccessManager *session, platform::Clock &clock,
                               const QString &keychainServiceName, AlertNotifying &notifier,
                               StatusBarController &bar)
    : bar_(bar)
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
    // The bar may outlive the wiring: its hooks must not reach a service that is gone.
    bar_.refreshCosts = {};
    bar_.onAWSSignIn = {};
    bar_.onAWSCancelSignIn = {};
    bar_.onAWSPageOpened = {};
    bar_.costMonitor = nullptr;
    service_.reset();
}

void AWSCostsWiring::keepBarInStep() {
    AWSCostService *const service = service_.get();
    StatusBarController *const bar = &bar_;
    CostMonitor *const monitor = &service->monitor();
    bar->costMonitor = monitor;
    bar->setAwsConnected(!service->connections().empty());
    bar->setAwsLoginCount(static_cast<int>(service->connections().size()));
    bar->costInMenuBar = service->showsTotalInMenuBar();

    const QPointer<CostMonitor> weakMonitor(monitor);
    bar->refreshCosts = [weakMonitor](int maxAgeSeconds) {
        if (weakMonitor) {
            fireAndForget(weakMonitor->refresh(std::chrono::seconds(maxAgeSeconds)));
        }
    };
    const QPointer<AWSCostService> weakService(service);
    bar->onAWSSignIn = [weakService] {
        if (weakService) {
            weakService->startSignIn();
        }
    };
    bar->onAWSCancelSignIn = [weakService] {
        if (weakService) {
            weakService->cancelSignIn();
        }
    };
    // Opening the Infra page gives logins that failed a second chance.
    bar->onAWSPageOpened = [weakService] {
        if (weakService) {
            fireAndForget(weakService->recheckLogins());
        }
    };
    bar->setAWSNote(service->pageNote());

    QObject::connect(service, &AWSCostService::connectionsChanged, bar, [service, bar] {
        bar->setAwsConnected(!service->connections().empty());
        bar->setAwsLoginCount(static_cast<int>(service->connections().size()));
        bar->updateStatusItem();
    });
    QObject::connect(service, &AWSCostService::showsTotalInMenuBarChanged, bar, [service, bar] {
        bar->costInMenuBar = service->showsTotalInMenuBar();
        bar->updateStatusItem();
    });
    QObject::connect(monitor, &CostMonitor::snapshotChanged, bar, [bar] { bar->updateStatusItem(); });
    // Queued, so the note is worded once the change is wholly in place.
    QObject::connect(
        service, &AWSCostService::changed, bar,
        [weakService, bar] {
            if (weakService) {
                bar->setAWSNote(weakService->pageNote());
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
