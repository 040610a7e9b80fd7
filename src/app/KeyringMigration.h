#pragma once

#include "service/KeychainService.h"

#include <QCoroTask>
#include <QString>

namespace tarnwick {

class DebugLog;

// Carries what the app's former name kept over to ours, once: its keyring items, then its source list. Runs at
// launch before anything reads the keyring.
namespace KeyringMigration {

// Copies the former service's key, key id and sign-in tokens into `current`, then empties the former one. A copy
// that fails keeps the former items for the next launch. Never fails.
QCoro::Task<void> migrateKeychain(KeychainService former, KeychainService current, DebugLog *log);
// Copies ~/.tandrel/config.json to ~/.tarnwick/config.json (private) where only the former exists.
void migrateConfigFile(const QString &homeDirectory, DebugLog &log);

} // namespace KeyringMigration

} // namespace tarnwick
