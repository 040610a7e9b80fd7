#pragma once

#include <QCoroTask>
#include <QString>

namespace tarnwick {

class AppDelegate;

// How a signed-in session ends, and the recoveries of rejected keys whose outcome can end it: the user's
// sign-out, a recovery that cannot succeed, the polling key found refused and a source's key found refused.
// Main thread only; owned by the delegate it reaches, which it holds weakly across every wait.
class SignOutFlow {
public:
    explicit SignOutFlow(AppDelegate &app);

    // Polling found the Claude Code key refused: one recovery of the key current now.
    void authFailed();
    // One recovery of a source's key found refused by the source-status check; nobody waits for its outcome.
    // A source that waits for the user is left alone.
    QCoro::Task<void> recoverSourceKey(QString type, QString key);
    // A recovery that cannot succeed (no key, or the user could not sign in again): credentials cleared,
    // monitoring stopped, the setup window shown.
    QCoro::Task<void> authRecoveryExhausted();
    // Stops monitoring, revokes the key on the service, clears the credentials, offers to remove the agents'
    // telemetry configuration and shows the setup window.
    QCoro::Task<void> signOut();

private:
    QCoro::Task<void> recoverRejectedKey();
    // One recovery of `label`'s rejected `key`, and what its outcome means for the session.
    QCoro::Task<void> recoverKey(QString label, QString key);
    QCoro::Task<void> revokeKey(QString apiKey, QString keyID);
    void credentialsCleared();

    AppDelegate &app_;
};

} // namespace tarnwick
