#pragma once

#include <QCoroTask>

namespace tarnwick {

class AppDelegate;

// What the status bar's and the shell window's actions do in the app: sign-out, quit, updates, the refresh, the
// notifications read, the town invites, and the ways into the shell window and its settings pages. Every hook
// holds the delegate weakly and does nothing once it is gone.
class StatusBarHooks {
public:
    // The hooks that act on the signed-in session (installed once the keyring migration has run at launch).
    static void installSessionHooks(AppDelegate &app);
    // The shell window's engine, preferences and parts, and the hooks that open it.
    static void installShellHooks(AppDelegate &app);
    // The Team page's offer and the status bar's "add the band": adds it, then opens the settings.
    static QCoro::Task<void> addClaudeCodeBand(AppDelegate &app);
};

} // namespace tarnwick
