#pragma once

#include "platform/Clock.h"
#include "quota/ClaudeOAuthCredentials.h"
#include "quota/ClaudeSignInState.h"
#include "quota/DelegatedRefreshBackoff.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class DebugLog;

namespace platform {
class ProcessRunner;
}

// Claude Code's own sign-in on this machine, for reading the Claude plan's quota with it. Reads the OAuth
// credentials Claude Code keeps in ~/.claude/.credentials.json (it keeps them nowhere else on Linux), keeps
// the last usable ones in memory, derives the sign-in state from them, and when the stored access token has
// expired lets Claude Code renew it itself by running its command line once, non-interactively (the
// delegated refresh), with a growing wait between attempts that keep failing. It never calls the vendor's
// token endpoint and never writes the credentials.
//
// Every step is logged through the app's debug log, never with a token or the file's bytes. Lives on the
// main thread; the command line runs without blocking it.
class ClaudeCredentialService : public QObject {
    Q_OBJECT
public:
    // The result of one run of the claude command line.
    struct RefreshOutcome {
        // The exit status; the signal number for a run ended by a signal; -1 when it could not be started.
        int exitCode = -1;
        // Ended by a signal at (or within half a second of) the time-out.
        bool timedOut = false;
        // Seconds from just before the launch to just after the end; 0 when it could not be started.
        double duration = 0;
        // Why it could not be started; empty when it started.
        std::optional<QString> launchError;
        // outputTail() of its combined output; empty when it could not be started.
        QString outputTail;

        bool operator==(const RefreshOutcome &) const = default;
    };

    // The claude command line's path, or nothing (findClaudeCLI()).
    using CLIFinder = std::function<QCoro::Task<std::optional<QString>>()>;
    // One run of the command line (runClaudeRefresh()).
    using Runner =
        std::function<QCoro::Task<RefreshOutcome>(QString claudePath, QStringList arguments, double timeout)>;

    // What the service uses. The defaults are the app's own.
    struct Dependencies {
        platform::Clock *clock = nullptr; // null: platform::Clock::system()
        DebugLog *log = nullptr;          // null: DebugLog::shared()
        CLIFinder findCLI;                // empty: findClaudeCLI()
        Runner run;                       // empty: runClaudeRefresh() on the service's own process runner
    };

    // Where the credentials came from, as log lines name it (Claude Code keeps them only in this file on Linux).
    static inline const QString fileSourceLabel = QStringLiteral("credentials file");

    // The arguments and time-out of the delegated refresh run.
    static QStringList refreshArguments();
    static constexpr double refreshTimeoutSeconds = 30;
    // A cached token this close to its expiry is read afresh.
    static constexpr qint64 cacheMarginSeconds = 300;

    explicit ClaudeCredentialService(QObject *parent = nullptr);
    explicit ClaudeCredentialService(Dependencies dependencies, QObject *parent = nullptr);
    ~ClaudeCredentialService() override;

    // ~/.claude/.credentials.json of platform::Paths::home().
    const QString &credentialsPath() const { return credentialsPath_; }
    const std::optional<ClaudeOAuthCredentials> &cachedCredentials() const { return cachedCredentials_; }
    // Forgets the cached credentials, so the next read goes to the file (after a sign-in elsewhere).
    void clearCachedCredentials() { cachedCredentials_.reset(); }
    const ClaudeSignInState &signInState() const { return signInState_; }
    // The source label, ":" and expiresAt of the login last read; "none" while nothing was found.
    const QString &storedLogin() const { return storedLogin_; }
    const DelegatedRefreshBackoff &refreshBackoff() const { return refreshBackoff_; }
    std::optional<qint64> lastLoggedExpiredAt() const { return lastLoggedExpiredAt_; }
    std::optional<qint64> lastLoggedLoadedAt() const { return lastLoggedLoadedAt_; }

    // Usable credentials: the cached or stored ones when their token is valid, else (unless the login has
    // ended or the wait since the last attempt has not passed) whatever a delegated refresh yields. Never
    // throws; every failure is logged and answered with nothing. Afterwards signInState() holds the state of
    // the login read.
    QCoro::Task<std::optional<ClaudeOAuthCredentials>> delegatedRefresh();

    // Reads the credentials at `now` (the cache, then the file) and updates the sign-in state, the stored
    // login and the cache. Credentials come back only when their access token is valid.
    std::optional<ClaudeOAuthCredentials> loadCredentials(const QDateTime &now);
    // The parsed credentials of the file at credentialsPath(), or nothing (no file, unreadable, unparsable).
    std::optional<ClaudeOAuthCredentials> readCredentialsFile();
    // The "claudeAiOauth" member of the stored-login JSON in `bytes`, or nothing; a failure is logged without
    // any of the bytes (they can hold tokens).
    std::optional<ClaudeOAuthCredentials> parseCredentials(const QByteArray &bytes);
    // Takes in credentials just read from `source` at `now`: records the login, updates the sign-in state,
    // and caches and returns them when their access token is valid.
    std::optional<ClaudeOAuthCredentials> logLoaded(const ClaudeOAuthCredentials &credentials, const QString &source,
                                                    const QDateTime &now);
    // Logs an expired token once per expiresAt.
    void logTokenExpiry(const ClaudeOAuthCredentials &credentials, const QString &source, const QDateTime &now);
    // Stores `state` and logs the change (nothing when it equals the current state).
    void updateSignInState(const ClaudeSignInState &state, const std::optional<ClaudeOAuthCredentials> &credentials);

    // One run of the claude command line at `claudePath` with `arguments`, ended after `timeout` seconds. The
    // combined output goes to a private temporary file "tarnwick-claude-refresh-<UUID>.log" (created 0600,
    // exclusively), deleted afterwards. Runs on `runner` when given (its owner's stop ends the run), else on
    // a runner of its own. Never throws; never blocks the caller's thread.
    static QCoro::Task<RefreshOutcome> runClaudeRefresh(QString claudePath, QStringList arguments, double timeout,
                                                        QPointer<platform::ProcessRunner> runner = {});
    // Deletes a run's temporary output file, ignoring errors.
    static void removeTemporaryLog(const QString &path);

    // The lookup `finder` stands for (findClaudeCLI() when empty), started.
    static QCoro::Task<std::optional<QString>> lookUpCLI(const CLIFinder &finder);
    // The run `run` stands for (runClaudeRefresh() on `runner` when empty), started.
    static QCoro::Task<RefreshOutcome> startRun(const Runner &run, QString claudePath, QStringList arguments,
                                                double timeout, platform::ProcessRunner *runner);

private:
    platform::Clock &clock() const;
    DebugLog &log() const;
    void logLine(const QString &message) const;

    Dependencies dependencies_;
    std::unique_ptr<platform::ProcessRunner> runner_;

    QString credentialsPath_;
    std::optional<ClaudeOAuthCredentials> cachedCredentials_;
    std::optional<qint64> lastLoggedExpiredAt_;
    ClaudeSignInState signInState_ = ClaudeSignInState::unknown();
    std::optional<qint64> lastLoggedLoadedAt_;
    QString storedLogin_ = QStringLiteral("none");
    DelegatedRefreshBackoff refreshBackoff_;
    // Whether the refresh has said, since the credentials file was last there, that there is no sign-in to refresh.
    bool loggedNoSignIn_ = false;
};

} // namespace tarnwick
