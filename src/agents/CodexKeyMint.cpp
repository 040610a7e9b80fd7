#include "agents/CodexKeyMint.h"

#include "service/APIClient.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/MintedKeyRevocation.h"
#include "service/SourceNames.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <utility>

namespace tarnwick {

QCoro::Task<CodexKeyMint> mintCodexKey(ConfigService config, APIClient &client, QString idToken,
                                       std::function<bool()> gone, DebugLog *log) {
    // What a revocation needs, taken while the client is surely there.
    const QString baseURL = client.baseURL();
    const QPointer<QNetworkAccessManager> session(client.session());
    const QPointer<DebugLog> revocationLog(log);
    CodexKeyMint result;
    try {
        auto check = [](const ConfigService &worker) { worker.codexTelemetry().checkCodexTelemetryCanBeWritten(); };
        co_await config.onWorker(std::move(check));
    } catch (...) {
        result.end = CodexKeyMint::End::refused;
        result.failure = std::current_exception();
        co_return result;
    }
    // The check ran on a worker: the caller (and its client) may have gone meanwhile.
    if (gone()) {
        co_return CodexKeyMint{};
    }

    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    QString label = SourceNames::keyLabel(ConfigService::codexType);
    std::optional<QString> sourceType = ConfigService::codexType;
    try {
        result.minted = co_await AuthService::mintAPIKey(client, idToken, std::move(label), std::move(sourceType));
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (gone()) {
        // Nobody is left to put the key in place.
        if (result.minted) {
            co_await MintedKeyRevocation::revoke(baseURL, session, *result.minted, revocationLog);
        }
        co_return CodexKeyMint{};
    }
    if (!result.minted) {
        result.end = CodexKeyMint::End::mintFailed;
        co_return result;
    }

    try {
        auto write = [key = result.minted->key](const ConfigService &worker) { worker.writeCodexTelemetry(key); };
        co_await config.onWorker(std::move(write));
    } catch (...) {
        result.end = CodexKeyMint::End::writeFailed;
        result.failure = std::current_exception();
    }
    if (result.end == CodexKeyMint::End::writeFailed) {
        // The table may be written with only the source list failing after it: Codex then reads the key.
        if (!MintedKeyRevocation::isHeld(config, result.minted->key)) {
            co_await MintedKeyRevocation::revoke(baseURL, session, *result.minted, revocationLog);
        }
        co_return result;
    }
    result.end = CodexKeyMint::End::written;
    co_return result;
}

} // namespace tarnwick
