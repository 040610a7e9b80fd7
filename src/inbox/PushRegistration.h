#pragma once

#include "service/APNsDeviceRequest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class DebugLog;

namespace platform {
class Preferences;
}

// Connects this machine to the service's push notifications: it keeps the service API key, takes the device
// token the push platform hands over, registers it with the service (PUT /v1/devices/apns with the token, the
// push environment, the time zone and whether town-invite alerts are wanted) and withdraws it at sign-out
// (DELETE with the same body). The outcome of either call is only logged, by the API client; nothing is
// retried.
//
// The push platform is an interface (Platform). Linux has no push service, so the default Platform is the
// null one: it has no push environment, start() then logs once "Push not set up in this build; invites and
// messages arrive by poll" and no device call is ever made, and invites and messages arrive by the poll alone.
// A platform that can receive pushes gives its environment and a way to ask for a token; the token comes back
// through didRegister().
//
// Time zone: the registration is sent again when the time zone changes (timeZoneChanged()). Qt reports no
// time-zone change, and with the null platform no token can exist, so nothing observes it on Linux; a push
// platform that has a change notice calls timeZoneChanged() from it.
//
// Main thread only. The object owns its calls in flight: destroying it aborts them.
class PushRegistration : public QObject {
    Q_OBJECT

public:
    // What the push platform offers. Every member may be left empty: the null platform.
    struct Platform {
        // The push environment the build is entitled to (e.g. "production"), or none when it cannot
        // receive pushes.
        std::function<std::optional<QString>()> environment;
        // Asks the platform for a device token; its answer arrives through didRegister(), a failure through
        // the application's failure hook.
        std::function<void()> requestToken;
        // The identifier of the current time zone, read afresh each time; the system's when empty.
        std::function<QString()> timeZoneID;
    };

    // Where the registration reads and sends. Null members and an empty function mean the app's own:
    // Preferences::shared(), DebugLog::shared(), sharedNetworkAccessManager() and ServiceConfig::apiBaseURL().
    struct Services {
        platform::Preferences *defaults = nullptr;
        DebugLog *log = nullptr;
        QNetworkAccessManager *session = nullptr;
        std::function<QString()> apiBaseURL;
    };

    static constexpr auto missingEntitlementLine = "Push not set up in this build; invites and messages arrive by poll";

    // No key, no token. The application core makes one and keeps it for the process, so the
    // missing-entitlement line appears at most once per run however often monitoring starts.
    // The null platform and the app's own services.
    explicit PushRegistration(QObject *parent = nullptr);
    PushRegistration(Platform platform, Services services, QObject *parent = nullptr);
    ~PushRegistration() override;

    // The key handed to the last start(); the key the device calls are made with. Never cleared.
    const std::optional<QString> &apiKey() const { return apiKey_; }
    // The device token in lower-case hexadecimal, once the platform delivered one. Never cleared.
    const std::optional<QString> &token() const { return token_; }
    bool loggedMissingEntitlement() const { return loggedMissingEntitlement_; }

    // Called each time monitoring starts. Keeps `apiKey`; when the platform has a push environment, asks it
    // for a token; otherwise logs the missing-entitlement line, once per object.
    void start(QString apiKey);

    // A token arrived. Keeps it as hexadecimal, logs "Push registered (token …" + its last six hexadecimal
    // characters + ")" and, when a key is known and a body can be built, starts the PUT (not awaited).
    void didRegister(QByteArray token);

    // Sends the registration again (PUT) when both a token and a key are held and a body can be built; gives
    // whether it started a call. For a change of the "Town invites" switch, after the switch was stored.
    bool updateRegistration();

    // The time zone changed: the registration is sent again so the service knows the new zone.
    void timeZoneChanged() { updateRegistration(); }

    // Withdraws this machine's registration: when a token is held, sends DELETE with a body built now and
    // `apiKey`, else the held key. Nothing without a token, a key or a body. Failures are not reported; the
    // held token and key stay. Awaited at sign-out before the key is revoked.
    QCoro::Task<void> unregister(std::optional<QString> apiKey = std::nullopt);

    // The body for `token`, or none when the platform has no push environment. The time zone is read now;
    // "town_alerts" follows the "Town invites" switch (TownInviteNotifier::isEnabled()).
    std::optional<APNsDeviceRequest> deviceRequest(const QString &token) const;

    // The platform's push environment, or none.
    std::optional<QString> apsEnvironment() const;

    // Two lower-case hexadecimal digits for each byte of `token`, in byte order.
    static QStringList hexToken(const QByteArray &token);

    // The invite ids listed under "town_clear": none when the key is missing or its value is not a list;
    // otherwise one id for each element that is a text (as it is) or a number (its decimal text; a
    // fractional one in its shortest form). Booleans and every other element are skipped; an empty list
    // gives an empty list.
    static std::optional<QStringList> townClearIDs(const QVariantMap &payload);

private:
    // Sends `request` with `method` on a client of its own, authorised with `apiKey`; drops the outcome.
    QCoro::Task<void> send(APNsDeviceRequest request, QString apiKey, QByteArray method);
    std::optional<QString> usableKey(const std::optional<QString> &given) const;

    Platform platform_;
    platform::Preferences &defaults_;
    DebugLog &log_;
    QNetworkAccessManager *session_;
    std::function<QString()> apiBaseURL_;

    std::optional<QString> apiKey_;
    std::optional<QString> token_;
    bool loggedMissingEntitlement_ = false;
    bool destroying_ = false;
};

} // namespace tarnwick
