#include "service/MintedKeyRevocation.h"

#include "agents/ConfigService.h"
#include "service/APIClient.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"

#include <QNetworkAccessManager>

#include <exception>
#include <initializer_list>
#include <utility>

namespace tarnwick {

namespace {

void logLine(const QPointer<DebugLog> &log, bool shared, const QString &line) {
    if (log) {
        log->log(line);
    } else if (shared) {
        DebugLog::shared().log(line);
    }
}

} // namespace

bool MintedKeyRevocation::isHeld(const ConfigService &config, const QString &key) {
    if (config.claudeSettingsKey() == key || config.codexConfigKey() == key || config.configFileKey() == key) {
        return true;
    }
    for (const QString &type :
         {ConfigService::claudeCodeType, ConfigService::codexType, ConfigService::mistralVibeType}) {
        if (config.configuredSourceKey(type) == key) {
            return true;
        }
    }
    return false;
}

QCoro::Task<void> MintedKeyRevocation::revoke(QString baseURL, QPointer<QNetworkAccessManager> session,
                                              CreateAPIKeyResponse minted, QPointer<DebugLog> log) {
    // A log given and gone by now takes no line; none given means the shared one.
    const bool shared = log.isNull();
    const QString named = QStringLiteral("the unused API key ") + minted.id;
    if (!session) {
        logLine(log, shared,
                QStringLiteral("[Tarnwick] Warning: Failed to revoke ") + named +
                    QStringLiteral(" server-side: the network session is gone"));
        co_return;
    }
    std::exception_ptr failure;
    {
        // The key revokes itself: it is the one credential that surely may.
        APIClient client(std::move(baseURL), minted.key, session.data());
        if (log) {
            client.setDebugLog(*log);
        }
        client.setRequestDeadline(deadline);
        try {
            co_await client.deleteAPIKey(minted.id);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        logLine(log, shared,
                QStringLiteral("[Tarnwick] Warning: Failed to revoke ") + named + QStringLiteral(" server-side: ") +
                    errorText(failure));
        co_return;
    }
    logLine(log, shared,
            QStringLiteral("[Tarnwick] Revoked ") + named + QStringLiteral(": it could not be put in place"));
}

QCoro::Task<void> MintedKeyRevocation::revoke(const APIClient &mintingClient, CreateAPIKeyResponse minted,
                                              DebugLog *log) {
    return revoke(mintingClient.baseURL(), QPointer<QNetworkAccessManager>(mintingClient.session()), std::move(minted),
                  QPointer<DebugLog>(log));
}

} // namespace tarnwick
