#pragma once

#include "service/CreateAPIKeyResponse.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace tarnwick {

class APIClient;
class ConfigService;
class DebugLog;

// What happens to a key the app minted and then could not put where it is read: it is revoked, so that no
// live key of the account is held by nobody (each failed attempt would otherwise leave one behind).
struct MintedKeyRevocation {
    // The revocation gives up after this long: it runs while the user waits for a failure to be reported.
    static constexpr std::chrono::milliseconds deadline{std::chrono::seconds(15)};

    // Whether a place the app puts keys holds `key` now: Claude Code's settings, Codex's configuration or the
    // source list (under any source). A step that failed may have written its file before failing, and a key
    // an agent reads is in use. Reads only; a place that cannot be read holds nothing.
    static bool isHeld(const ConfigService &config, const QString &key);

    // Revokes `minted` on the service at `baseURL` (DELETE /v1/api-keys/<id>, authenticated by the key itself)
    // through `session`, and logs one line to `log` (DebugLog::shared() when null) saying whether it was
    // revoked. Best effort: never throws; with the session gone nothing is sent. The key never reaches the log.
    static QCoro::Task<void> revoke(QString baseURL, QPointer<QNetworkAccessManager> session,
                                    CreateAPIKeyResponse minted, QPointer<DebugLog> log);
    // The same through the service and session of the client that minted it.
    static QCoro::Task<void> revoke(const APIClient &mintingClient, CreateAPIKeyResponse minted, DebugLog *log);
};

} // namespace tarnwick
