#pragma once

#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/KeychainService.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace tarnwick {

// The stored sign-in: both tokens, neither empty.
struct SessionTokens {
    QString idToken;
    QString refreshToken;
};

// Both tokens from the keyring; none when either is missing or empty, or the keyring cannot be read (an
// unreadable keyring is no sign-in, and nothing is logged for it).
QCoro::Task<std::optional<SessionTokens>> readSessionTokens(KeychainService keychain);

// How a request made with the stored sign-in ended.
template <typename T> struct SessionFetchResult {
    enum class End {
        done,          // `value` holds the answer (from the first try or the retry)
        failed,        // the first try failed for another reason than a refused id token: `failure`
        refreshFailed, // the session refresh, or the retry after it, failed: `failure`
        gone,          // the caller went away during a wait; nothing else may be touched
    };
    End end = End::gone;
    std::optional<T> value;
    std::exception_ptr failure;
};

// Runs `fetch(idToken)`; when it fails and `unauthorized(failure)` says the service refused the id token, renews the
// session once, keeps the new tokens in the keyring (a rotated refresh token too; without one the stored one
// stays) and runs `fetch` once more with the new id token. `gone()` is asked after every wait: once it is true,
// nothing more runs. `auth` may be null or gone: the refresh then fails as the token endpoint would.
template <typename T, typename Fetch, typename Unauthorized, typename Gone>
QCoro::Task<SessionFetchResult<T>> fetchWithSessionRefresh(SessionTokens tokens, KeychainService keychain,
                                                           QPointer<AuthService> auth, Fetch fetch,
                                                           Unauthorized unauthorized, Gone gone) {
    using Result = SessionFetchResult<T>;
    Result result;
    try {
        result.value = co_await fetch(tokens.idToken);
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (gone()) {
        co_return Result{};
    }
    if (result.value) {
        result.end = Result::End::done;
        co_return result;
    }
    if (!unauthorized(result.failure)) {
        result.end = Result::End::failed;
        co_return result;
    }

    result.end = Result::End::refreshFailed;
    std::optional<AuthService::TokenResponse> renewed;
    try {
        if (auth == nullptr) {
            throw AuthError(AuthError::Kind::tokenRefreshFailed);
        }
        renewed = co_await auth->refresh(tokens.refreshToken);
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (gone()) {
        co_return Result{};
    }
    if (!renewed) {
        co_return result;
    }
    try {
        // A rotating sign-in server has spent the refresh token just sent.
        co_await keychain.saveTokens(renewed->idToken, renewed->refreshToken);
    } catch (...) {
        // The retry still runs with the new id token; the next request reads whatever the keyring holds.
    }
    if (gone()) {
        co_return Result{};
    }
    try {
        result.value = co_await fetch(renewed->idToken);
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (gone()) {
        co_return Result{};
    }
    if (result.value) {
        result.end = Result::End::done;
        result.failure = nullptr;
    }
    co_return result;
}

} // namespace tarnwick
