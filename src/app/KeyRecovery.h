#pragma once

#include "agents/ConfigService.h"
#include "service/AuthRecoveryEnvironment.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/KeychainService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class APIClient;
class AuthRecoveryCoordinator;
class AuthService;
class DebugLog;

namespace platform {
class Clock;
}

// Everything the app does to repair a service API key: the steps the recovery coordinator runs (re-check
// the rejected key, refresh the sign-in silently, sign in again in the browser, mint a replacement key and
// put it wherever its source reads it), and the two fixes of the setup checks that mint or recover keys
// (a key of its own for Codex, and a recovery of every connected source).
//
// The coordinator decides the order; this object only does the work. The credentials live in the keyring and
// the agents' files, the recovery bookkeeping in the coordinator. What it keeps itself is the rule for the
// browser: a recovery nobody asked for (a key refused in the background) opens the browser sign-in at most
// once per run for a credential; after that it does not open it again and the credential waits for the user
// (a recovery the user starts, such as the keys fix, or a new sign-in).
//
// Lives on the main thread, owned by the application delegate. Every operation is a coroutine that may be
// left running when the object goes away: it then answers no (false, no token, a failure text) at its next
// step, and the environment's closures answer no at once. A replaced key is never revoked here; a
// new one that could not be put in place is.
class KeyRecovery : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultGraceWait{std::chrono::seconds(10)};

    struct Dependencies {
        KeychainService keychain = KeychainService(); // the app's store of the key and the sign-in tokens
        AuthService *auth = nullptr;                  // the browser sign-in and the token refresh (held weakly)
        ConfigService config;                         // the agents' files and the source list
        QNetworkAccessManager *session = nullptr;     // for the minting and re-check clients (null: the shared one)
        DebugLog *log = nullptr;                      // null: DebugLog::shared()
        platform::Clock *clock = nullptr;             // null: platform::Clock::system()
        std::chrono::milliseconds graceWait = defaultGraceWait;
        // How the grace wait sleeps. Empty: a timer on the main thread.
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        // Whether the browser may be opened for a sign-in now; while signed out the app answers false, and
        // a recovery then fails its sign-in step without showing anything. Empty: always.
        std::function<bool()> mayOpenBrowser;
        // What the app does once a new key is in place, each with that key: for Claude Code, clear the
        // polling service's rejected flag and restart polling and the Claude Code scanner; for Codex and
        // Mistral Vibe, start that source's scanner. Empty: nothing.
        std::function<void(QString key)> claudeCodeKeyReplaced;
        std::function<void(QString key)> codexKeyReplaced;
        std::function<void(QString key)> mistralVibeKeyReplaced;
    };

    // The failure texts of the fixes, for the setup checks.
    static QString notSignedInText();     // "Not signed in — sign out and sign in again"
    static QString signInCancelledText(); // "Sign-in cancelled — try again"
    // What a fix answers when the object went away before it finished.
    static QString cancelledText();

    explicit KeyRecovery(Dependencies dependencies, QObject *parent = nullptr);
    ~KeyRecovery() override;

    KeyRecovery(const KeyRecovery &) = delete;
    KeyRecovery &operator=(const KeyRecovery &) = delete;

    // The seven closures the coordinator runs. The four that work hold this object weakly and answer false
    // at once once it is gone; the grace wait, the clock and the logger hold nothing of it (the logger
    // hands its line to the debug log's thread without waiting).
    AuthRecoveryEnvironment makeEnvironment();

    // Whether the service still accepts `key`: accepted, refused (401 or 403 only), or notReached when the
    // service cannot be asked (no connection, a time-out, a server error, a reply that cannot be read), which
    // one line says.
    QCoro::Task<KeyCheck> validateKey(QString key);
    // A new id token through the stored refresh token, stored with any refresh token the reply rotated in.
    // False without a stored id token and refresh token, or when the refresh fails; nothing is logged.
    QCoro::Task<bool> refreshIDToken();
    // The browser sign-in for the recovery of `label`, its tokens stored. False (and logged) when it fails or
    // is cancelled, when the browser may not be opened now, or when a recovery nobody asked for already
    // opened it once for `label` (the label then waits for the user).
    QCoro::Task<bool> reauthenticate(QString label);
    // Mints a key for source `type` with the id token of freshIDToken() and puts it in place, in this order:
    //   "claude-code":  the keyring's "api-key" and "api-key-id", Claude Code's settings, the source list,
    //                   then claudeCodeKeyReplaced;
    //   "codex":        Codex's telemetry table (which records the source too), then codexKeyReplaced;
    //   "mistral-vibe": the source list, then mistralVibeKeyReplaced.
    // False for an unknown type (nothing is minted), without an id token (no network call), and (logged)
    // when the mint or a step fails; the steps before a failing one stay done, and a key none of them left
    // in place is revoked (MintedKeyRevocation). For "codex" a configuration that could not take the key is
    // found before the mint (logged, false, nothing minted).
    QCoro::Task<bool> remintKey(QString type);
    // The id token to mint with: refreshed through the stored refresh token when that works (the new
    // tokens stored), else the stored one; none when either token is not in the keyring.
    QCoro::Task<std::optional<QString>> freshIDToken();

    // Gives Codex a key of its own (its configuration holds none): mints one and writes Codex's telemetry
    // table with it; a mint refused with 401 signs in again in the browser once and tries once more. A
    // configuration that could not take the key (not TOML, not readable, no folder for it) is found before
    // each mint and answers "Failed to write Codex config: " and why, with nothing minted. No text on
    // success, else the text the check shows. Does not start the Codex scanner.
    QCoro::Task<std::optional<QString>> fixCodexKey();
    // The second half of the Codex fix: the browser sign-in, then one more mint through `client`.
    QCoro::Task<std::optional<QString>> reauthAndCreateCodexKey(std::shared_ptr<APIClient> client);
    // Runs a recovery through `coordinator` for every connected source, one after the other, as asked for by
    // the user (the browser may open for each). No text when every one was recovered (a source skipped
    // because it was re-minted within the cap window counts as recovered), else "Could not recover: " and
    // the names of those that were not, and "Service not reached for: " and the names of those whose re-check
    // could not reach the service, the two parts joined by "; ".
    QCoro::Task<std::optional<QString>> fixKeys(AuthRecoveryCoordinator &coordinator);

    // Whether a recovery nobody asked for has given up on `label` until the user acts: it needed the browser
    // sign-in after that had been opened once for the label, or the sign-in it opened did not succeed.
    bool isWaitingForUser(const QString &label) const { return waitingForUser_.contains(label); }
    // The user acted for `label` (signed in, added the source, ran the keys fix): background recovery may
    // run for it again. The browser still opens for it at most once per run.
    void userActed(const QString &label) { waitingForUser_.remove(label); }
    void userSignedIn() { waitingForUser_.clear(); }

private:
    DebugLog &log() const;
    platform::Clock &clock() const;
    std::shared_ptr<APIClient> makeMintingClient() const;
    QCoro::Task<void> placeKey(QString type, CreateAPIKeyResponse minted);
    QCoro::Task<void> revokeUnplaced(CreateAPIKeyResponse minted);
    static QCoro::Task<std::optional<QString>> keysFix(QPointer<KeyRecovery> self,
                                                       QList<ConfigService::ConfiguredSource> sources,
                                                       QPointer<AuthRecoveryCoordinator> coordinator);

    Dependencies deps_;
    QPointer<AuthService> auth_;
    QPointer<QNetworkAccessManager> session_;
    QPointer<DebugLog> log_;
    // Labels whose running recovery the user asked for: the browser sign-in may open for them.
    QSet<QString> askedByUser_;
    // Labels for which a recovery nobody asked for has opened the browser sign-in this run.
    QSet<QString> browserOffered_;
    QSet<QString> waitingForUser_;
};

} // namespace tarnwick
