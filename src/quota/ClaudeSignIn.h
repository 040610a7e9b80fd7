#pragma once

#include "quota/ClaudeCredentialService.h"

#include <QObject>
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

// Signs Claude Code in again from the app. Runs Claude Code's own login command ("claude auth login
// --claudeai"), which opens the browser and waits for the user's authorization, and shows the wait through
// isWaiting. When no claude command line is found it opens a terminal emulator on a small generated script
// that runs Claude Code's interactive login instead. It never reads or writes the credentials: the new
// login reaches the quota through the credential service's next read.
//
// Single-flight: while a login runs (or the command line is being looked for), further sign-ins are
// ignored. Lives on the main thread.
class ClaudeSignIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isWaiting READ isWaiting NOTIFY isWaitingChanged)
public:
    using CLIFinder = ClaudeCredentialService::CLIFinder;
    using Runner = ClaudeCredentialService::Runner;

    // What the runner uses. The defaults are the app's own.
    struct Dependencies {
        DebugLog *log = nullptr; // null: DebugLog::shared()
        CLIFinder findCLI;       // empty: findClaudeCLI()
        Runner run; // empty: ClaudeCredentialService::runClaudeRefresh() on the runner's own process runner
    };

    static QStringList loginArguments();
    static constexpr double loginTimeoutSeconds = 300;

    explicit ClaudeSignIn(QObject *parent = nullptr);
    explicit ClaudeSignIn(Dependencies dependencies, QObject *parent = nullptr);
    ~ClaudeSignIn() override;

    // True from the start of a login run until its outcome has been logged.
    bool isWaiting() const { return isWaiting_; }

    // Called once at the end of every login run, after isWaiting has become false (not after the terminal
    // fallback). Does nothing until set.
    void setOnFinished(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }

    // Starts a sign-in unless one is already under way.
    void signIn();

    // The fallback when no command line is found: writes "tarnwick-claude-login-<UUID>.command" into the private
    // temporary folder (0700, created exclusively) and opens a terminal emulator on it. The script deletes
    // itself and runs `claude /login`, or the command line at `claudePath` when given. Does not wait.
    void openTerminalLogin(const std::optional<QString> &claudePath = std::nullopt);

    // The script's text: "#!/bin/sh", a line that deletes the script itself, and the login command, joined
    // by line feeds with none after the last.
    static QString terminalScript(const std::optional<QString> &claudePath = std::nullopt);
    // `text` as one word for sh: in single quotes, each single quote written as '\''.
    static QString shellQuoted(const QString &text);

signals:
    void isWaitingChanged(bool isWaiting);

private:
    QCoro::Task<void> runSignIn();
    void setWaiting(bool waiting);
    void finished();
    DebugLog &log() const;

    Dependencies dependencies_;
    std::unique_ptr<platform::ProcessRunner> runner_;
    bool isWaiting_ = false;
    // The command line is being looked for; a sign-in is under way but not yet waiting.
    bool starting_ = false;
    std::function<void()> onFinished_;
};

} // namespace tarnwick
