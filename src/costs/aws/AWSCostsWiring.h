#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace tarnwick {

namespace platform {
class Clock;
class Preferences;
}

class AlertNotifying;
class AWSCostService;
class AWSKeychainSecrets;
class AWSProcessRunner;
class AWSTransport;
class CostsRow;

// The AWS spend feature in the application: the one cost service with its keyring store, process runner and
// transport, and the status bar's costs row kept in step with it (logins, the menu-bar switch, the Infra page's note, a
// redraw per reading); the popover's AWS sign-in, its cancelling and the re-check on opening the Infra page.
class AWSCostsWiring {
public:
    static QString cacheFile(); // the application's data folder + "/aws-costs.json"

    // Everything given but the row must outlive the wiring. `session` null: the transport's own.
    AWSCostsWiring(platform::Preferences &preferences, const QString &home, QNetworkAccessManager *session,
                   platform::Clock &clock, const QString &keychainServiceName, AlertNotifying &notifier, CostsRow &row);
    ~AWSCostsWiring();
    AWSCostsWiring(const AWSCostsWiring &) = delete;
    AWSCostsWiring &operator=(const AWSCostsWiring &) = delete;

    AWSCostService &service() { return *service_; }

    // Monitoring starts: the hourly schedule, then the identities not known yet.
    void startMonitoring();
    // The service credentials are gone: the schedule stops and every login goes.
    void disconnectAll();

private:
    void keepBarInStep();

    // The status bar owns it and may let it go first.
    QPointer<CostsRow> row_;
    std::unique_ptr<AWSKeychainSecrets> secrets_;
    std::unique_ptr<AWSProcessRunner> runner_;
    std::unique_ptr<AWSTransport> transport_;
    std::unique_ptr<AWSCostService> service_;
};

} // namespace tarnwick
