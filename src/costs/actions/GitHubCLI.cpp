#include "costs/actions/GitHubCLI.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSProcessRunner.h"
#include "platform/Paths.h"
#include "platform/ToolFinder.h"

#include <QTextBoundaryFinder>

namespace tarnwick {

namespace {

// The first `count` user-perceived characters of `text` and "…" when there are more; never half of one.
QString shortened(const QString &text, int count) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++characters == count) {
            const qsizetype end = graphemes.position();
            return end < text.size() ? text.left(end) + QStringLiteral("…") : text;
        }
    }
    return text;
}

QString kindName(ActionsError::Kind kind) {
    switch (kind) {
    case ActionsError::Kind::other:
        return QStringLiteral("other");
    case ActionsError::Kind::cliMissing:
        return QStringLiteral("cliMissing");
    case ActionsError::Kind::needsSignIn:
        return QStringLiteral("needsSignIn");
    case ActionsError::Kind::noOrganizations:
        return QStringLiteral("noOrganizations");
    case ActionsError::Kind::network:
        return QStringLiteral("network");
    }
    return QStringLiteral("other");
}

} // namespace

ActionsError::ActionsError(Kind kind, QString text)
    : kind_(kind)
    , text_(std::move(text))
    , what_(debugText().toStdString()) {}

QString ActionsError::debugText() const {
    if (kind_ == Kind::other) {
        return QStringLiteral("other(%1)").arg(text_);
    }
    return kindName(kind_);
}

ActionsError ActionsError::fromExit(int exitCode, const QString &output) {
    const QString lower = output.toLower();
    const auto contains = [&lower](const char *word) { return lower.contains(QLatin1String(word)); };
    if (exitCode == 4 || contains("gh auth login") || contains("http 401")) {
        return needsSignIn();
    }
    if (contains("http 403") || contains("http 404")) {
        return noOrganizations();
    }
    for (const char *word : {"error connecting", "dial tcp", "no such host", "timeout", "http 5"}) {
        if (contains(word)) {
            return network();
        }
    }
    return other(shortened(output.trimmed(), 200));
}

std::map<QString, QString> ghEnvironment(std::map<QString, QString> environment) {
    for (const char *name : {"GH_PROMPT_DISABLED", "GH_NO_UPDATE_NOTIFIER", "NO_COLOR"}) {
        environment[QString::fromLatin1(name)] = QStringLiteral("1");
    }
    return environment;
}

QStringList gitHubCLIPlaces() {
    return {QStringLiteral("/opt/homebrew/bin/gh"), QStringLiteral("/usr/local/bin/gh"), QStringLiteral("/usr/bin/gh"),
            platform::Paths::inHome(QStringLiteral(".local/bin/gh"))};
}

GitHubCLI::GitHubCLI(AWSProcessRunning &runner, std::optional<Locate> locate, QStringList places)
    : runner_(&runner)
    , locate_(std::move(locate))
    , places_(std::move(places)) {}

QStringList GitHubCLI::arguments(const QString &path) {
    return {QStringLiteral("api"),
            QStringLiteral("--method"),
            QStringLiteral("GET"),
            QStringLiteral("-H"),
            QStringLiteral("X-GitHub-Api-Version: 2022-11-28"),
            path};
}

QCoro::Task<QByteArray> GitHubCLI::get(QString path) {
    // Not a conditional expression: GCC 12 destroys what a co_await inside one gives twice.
    std::optional<QString> gh;
    if (locate_) {
        gh = co_await (*locate_)();
    } else {
        gh = co_await locateGitHubCLI();
    }
    if (!gh) {
        throw ActionsError::cliMissing();
    }
    AWSProcessResult result;
    bool launched = true;
    try {
        result = co_await runner_->runKeeping(replyCap, *gh, arguments(path), ghEnvironment(processEnvironment()),
                                              requestTimeout);
    } catch (const AWSLaunchError &) {
        launched = false;
    }
    if (!launched) {
        throw ActionsError::cliMissing();
    }
    // A stopped run has whatever code the signal left: the time-out decides first.
    if (result.timedOut) {
        throw ActionsError::network();
    }
    if (result.exitCode != 0) {
        throw ActionsError::fromExit(result.exitCode, result.stderrText);
    }
    // Only the start of the reply is here: read as JSON it would be a report that "couldn't be read".
    if (result.stdoutTruncated) {
        throw ActionsError::other(tooLargeText(path));
    }
    co_return result.stdoutData;
}

QString GitHubCLI::tooLargeText(const QString &path) {
    const QString limit = QStringLiteral("%1 MiB").arg(replyCap / (1024 * 1024));
    const QString what = path.contains(QLatin1String("/settings/billing/usage")) ? QStringLiteral("usage report")
                                                                                 : QStringLiteral("reply");
    return QStringLiteral("GitHub's %1 was larger than Tarnwick reads (%2).").arg(what, limit);
}

QCoro::Task<std::optional<QString>> GitHubCLI::locateGitHubCLI() {
    for (const QString &place : places_) {
        if (platform::ToolFinder::isExecutableFile(place)) {
            co_return place;
        }
    }
    // The login shell sees the PATH the user's profile sets up, which the app started by the desktop may lack.
    const QString shell = platform::ToolFinder::loginShell();
    const QStringList shellArguments = {QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("command -v gh")};
    AWSProcessResult result;
    bool answered = true;
    try {
        result = co_await runner_->run(shell, shellArguments, std::nullopt, shellTimeout);
    } catch (const AWSLaunchError &) {
        answered = false;
    }
    if (answered && !result.timedOut && result.exitCode == 0) {
        if (std::optional<QString> found = platform::ToolFinder::pathFromShellOutput(result.stdoutData)) {
            co_return found;
        }
    }
    // A login shell may also lose what the app was given: Debian's /etc/profile sets PATH anew, so a `gh` in
    // ~/bin or behind a version manager's shim is only on the PATH the app started with. Its relative and
    // empty entries are skipped: they would let the current folder decide what runs.
    co_return platform::ToolFinder::searchPathVariable(QStringLiteral("gh"), qEnvironmentVariable("PATH"));
}

} // namespace tarnwick
