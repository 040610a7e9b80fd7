#include "quota/ClaudeSignIn.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "quota/FindClaudeCLI.h"
#include "quota/PrivateTempFile.h"
#include "quota/TerminalCommand.h"
#include "service/DebugLog.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace tarnwick {

namespace {

QString redactLinks(QString text) {
    static const QRegularExpression links(QStringLiteral("https?://\\S+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(links, QStringLiteral("<link>"));
}

} // namespace

QStringList ClaudeSignIn::loginArguments() {
    return {QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")};
}

ClaudeSignIn::ClaudeSignIn(QObject *parent)
    : ClaudeSignIn(Dependencies(), parent) {}

ClaudeSignIn::ClaudeSignIn(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , dependencies_(std::move(dependencies))
    , runner_(std::make_unique<platform::ProcessRunner>()) {}

// A login still running is ended with the runner; its coroutine resumes later and finds the runner gone.
ClaudeSignIn::~ClaudeSignIn() = default;

DebugLog &ClaudeSignIn::log() const {
    return dependencies_.log != nullptr ? *dependencies_.log : DebugLog::shared();
}

void ClaudeSignIn::setWaiting(bool waiting) {
    if (isWaiting_ == waiting) {
        return;
    }
    isWaiting_ = waiting;
    emit isWaitingChanged(waiting);
}

void ClaudeSignIn::signIn() {
    if (isWaiting_ || starting_) {
        return;
    }
    starting_ = true;
    runSignIn();
}

QCoro::Task<void> ClaudeSignIn::runSignIn() {
    QPointer<ClaudeSignIn> self(this);
    // Nothing may be thrown out of this task: no one waits for it.
    try {
        const std::optional<QString> claudePath = co_await ClaudeCredentialService::lookUpCLI(dependencies_.findCLI);
        if (!self) {
            co_return;
        }
        starting_ = false;
        if (!claudePath) {
            log().log(QStringLiteral("Claude sign-in: claude CLI not found, opening a terminal with claude /login"));
            openTerminalLogin();
            co_return;
        }

        setWaiting(true);
        log().log(QStringLiteral("Claude sign-in: running ") + withHomeAbbreviated(*claudePath) +
                  QStringLiteral(" auth login, waiting for the browser"));
        const ClaudeCredentialService::RefreshOutcome outcome = co_await ClaudeCredentialService::startRun(
            dependencies_.run, *claudePath, loginArguments(), loginTimeoutSeconds, runner_.get());
        if (!self) {
            co_return;
        }

        const QString duration = QString::asprintf("%.0fs", outcome.duration);
        if (outcome.launchError) {
            log().log(QStringLiteral("Claude sign-in failed: could not start claude (") + *outcome.launchError +
                      QStringLiteral(")"));
        } else if (outcome.timedOut || outcome.duration >= loginTimeoutSeconds) {
            log().log(QStringLiteral("Claude sign-in: not authorized within %1 min, stopped")
                          .arg(qint64(loginTimeoutSeconds) / 60));
        } else if (outcome.exitCode != 0) {
            log().log(QStringLiteral("Claude sign-in failed: claude exited with code ") +
                      QString::number(outcome.exitCode) + QStringLiteral(" after ") + duration +
                      QStringLiteral(". Output: ") + redactLinks(outcome.outputTail));
        } else {
            log().log(QStringLiteral("Claude sign-in finished in ") + duration);
        }
        setWaiting(false);
        finished();
    } catch (const std::exception &error) {
        if (self) {
            starting_ = false;
            log().log(QStringLiteral("Claude sign-in failed: ") + QString::fromUtf8(error.what()));
            if (isWaiting_) {
                setWaiting(false);
                finished();
            }
        }
    } catch (...) {
        if (self) {
            starting_ = false;
            log().log(QStringLiteral("Claude sign-in failed"));
            if (isWaiting_) {
                setWaiting(false);
                finished();
            }
        }
    }
}

void ClaudeSignIn::finished() {
    if (!onFinished_) {
        return;
    }
    // A copy: the closure may replace itself.
    const std::function<void()> onFinished = onFinished_;
    try {
        onFinished();
    } catch (const std::exception &error) {
        log().log(QStringLiteral("Claude sign-in: handling the end of the login failed: ") +
                  QString::fromUtf8(error.what()));
    } catch (...) {
        log().log(QStringLiteral("Claude sign-in: handling the end of the login failed"));
    }
}

QString ClaudeSignIn::shellQuoted(const QString &text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QString ClaudeSignIn::terminalScript(const std::optional<QString> &claudePath) {
    const QString command = claudePath ? shellQuoted(*claudePath) : QStringLiteral("claude");
    return QStringLiteral("#!/bin/sh\nrm -f -- \"$0\"\n") + command + QStringLiteral(" /login");
}

void ClaudeSignIn::openTerminalLogin(const std::optional<QString> &claudePath) {
    const PrivateTempFile script =
        PrivateTempFile::create(QStringLiteral("tarnwick-claude-login-"), QStringLiteral(".command"),
                                terminalScript(claudePath).toUtf8(), 0700);
    if (!script.isValid()) {
        log().log(QStringLiteral("Claude sign-in: could not write the terminal script (") + script.errorText() +
                  QStringLiteral(")"));
        return;
    }
    const std::optional<TerminalCommand> command = TerminalCommand::forScript(script.path());
    if (!command || !command->start()) {
        PrivateTempFile::remove(script.path());
        log().log(QStringLiteral("Claude sign-in: terminal did not open"));
    }
}

} // namespace tarnwick

#include "moc_ClaudeSignIn.cpp"
