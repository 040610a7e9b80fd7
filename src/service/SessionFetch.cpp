#include "service/SessionFetch.h"

namespace tarnwick {

QCoro::Task<std::optional<SessionTokens>> readSessionTokens(KeychainService keychain) {
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
    try {
        idToken = co_await keychain.read(KeychainService::Account::idToken);
        if (idToken && !idToken->isEmpty()) {
            refreshToken = co_await keychain.read(KeychainService::Account::refreshToken);
        }
    } catch (...) {
        co_return std::nullopt;
    }
    if (!idToken || idToken->isEmpty() || !refreshToken || refreshToken->isEmpty()) {
        co_return std::nullopt;
    }
    co_return SessionTokens{*idToken, *refreshToken};
}

} // namespace tarnwick
