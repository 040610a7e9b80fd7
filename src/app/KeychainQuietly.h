#pragma once

#include "service/KeychainService.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Keyring steps whose failure the caller treats as an answer, not an error: the app's start-up, sign-out and key
// adoption go on either way, and say what happened in their own words.
namespace tarnwick {

// The keyring's value for `account`; a failing read counts as none.
QCoro::Task<std::optional<QString>> readOrNone(KeychainService keychain, KeychainService::Account account);

// Stores `text`; answers whether that worked.
QCoro::Task<bool> saveQuietly(KeychainService keychain, QString text, KeychainService::Account account);

// Removes every item of the keychain's service; answers whether that worked.
QCoro::Task<bool> deleteAllQuietly(KeychainService keychain);

} // namespace tarnwick
