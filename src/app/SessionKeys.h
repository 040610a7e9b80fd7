#pragma once

#include "service/KeychainService.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarnwick {

class AppDelegate;

// The service keys of the session as the app wires them: the recovery of rejected keys, the per-source key
// operations, and the watcher that adopts a key changed in Claude Code's settings. Every closure holds the
// delegate weakly and does nothing once it is gone.
class SessionKeys {
public:
    // The service API key this machine already has: the keyring's "api-key", else Claude Code's settings, else
    // ~/.tarnwick/config.json. A keyring that cannot be read counts as holding none. Never fails.
    static QCoro::Task<std::optional<QString>> currentAPIKey(KeychainService keychain, QString home);
    // The delegate's key recovery: a replaced key restarts what runs on it.
    static void makeKeyRecovery(AppDelegate &app);
    // The delegate's source operations, their mints on the recovery's token source.
    static void makeSourceOperations(AppDelegate &app);
    // Watches ~/.claude and adopts a key changed there (after the service accepted it); replaces an earlier watcher.
    static void startConfigWatcher(AppDelegate &app);
};

} // namespace tarnwick
