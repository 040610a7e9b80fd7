/*
 * Turns whatever an awaited keyring call throws into a plain return value: a read answers nullopt,
 * a save or delete answers false, so callers need no try block and cannot tell why a step failed.
 */
#include "app/KeychainQuietly.h"

#include <utility>

namespace tarnwick {

QCoro::Task<std::optional<QString>> readOrNone(KeychainService keychain, KeychainService::Account account) {
    try {
        co_return co_await keychain.read(account);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> saveQuietly(KeychainService keychain, QString text, KeychainService::Account account) {
    try {
        co_await keychain.save(std::move(text), account);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> deleteAllQuietly(KeychainService keychain) {
    try {
        co_await keychain.deleteAll();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace tarnwick
