/*
 * Runs git as a child process and tells how it ended. runEnding() builds the one request that
 * run() and refusal() both go through, so arguments, environment and time-out are set in a single
 * place. refusal() reads a folder's config through run() and turns a matching key of local or
 * worktree scope into a sentence for the user; an absent value means git may be used there.
 */
#include "worktrees/WorktreeGit.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolFinder.h"

#include <utility>

namespace tarnwick {

namespace {

// Any of the characters that end a line, as Unicode counts them.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QString WorktreeGit::configUnreadableText() {
    return QStringLiteral("Its git config could not be read.");
}

QString WorktreeGit::configNamesProgramText() {
    return QStringLiteral("Its own git config names a program git would run.");
}

QStringList WorktreeGit::defaultCandidates() {
    return {QStringLiteral("/usr/local/bin/git"), QStringLiteral("/usr/bin/git")};
}

std::optional<WorktreeGit> WorktreeGit::find(const QStringList &candidates) {
    for (const QString &candidate : candidates) {
        if (platform::ToolFinder::isExecutableFile(candidate)) {
            return WorktreeGit(candidate);
        }
    }
    return std::nullopt;
}

WorktreeGit::WorktreeGit(QString binary, std::chrono::milliseconds killGrace,
                         std::chrono::milliseconds removalTimeout)
    : binary_(std::move(binary))
    , home_(platform::Paths::home())
    , killGrace_(killGrace)
    , removalTimeout_(removalTimeout) {}

std::optional<WorktreeGit::Result> WorktreeGit::run(const QStringList &arguments, const QString &folder,
                                                    const std::map<QString, QString> &environment, bool captureErrors,
                                                    std::chrono::milliseconds timeout) const {
    return runEnding(arguments, folder, environment, captureErrors, timeout).result;
}

WorktreeGit::Ending WorktreeGit::runEnding(const QStringList &arguments, const QString &folder,
                                           const std::map<QString, QString> &environment, bool captureErrors,
                                           std::chrono::milliseconds timeout) const {
    platform::ProcessRequest request;
    request.program = binary_;
    // A `-c` on the command line outranks the config files, so a repository cannot turn its own
    // monitor or hooks back on. These options belong to git itself and must stand before
    // `arguments`, which open with the subcommand or with further options of git's own, such as
    // `--literal-pathspecs`.
    request.arguments = QStringList{QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"),
                                    QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"),
                                    QStringLiteral("-C"), folder} +
                        arguments;
    // With nothing inherited, a GIT_DIR or GIT_INDEX_FILE set in the application's own environment
    // cannot point git at another repository or index.
    request.inheritEnvironment = false;
    request.setEnv(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"))
        .setEnv(QStringLiteral("HOME"), home_)
        .setEnv(QStringLiteral("LC_ALL"), QStringLiteral("C"))
        .setEnv(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"))
        .setEnv(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    for (const auto &[name, value] : environment) {
        request.setEnv(name, value);
    }
    request.errorOutput =
        captureErrors ? platform::ProcessRequest::ErrorOutput::Stdout : platform::ProcessRequest::ErrorOutput::Null;
    request.timeout = timeout;
    request.killGrace = killGrace_;

    const platform::ProcessResult result = platform::ProcessRunner::runAndWait(request);
    // The runner's own SIGTERM and SIGKILL end a run past its time-out too: the time-out is told first.
    if (result.timedOut) {
        return Ending{Ending::Kind::timedOut, std::nullopt};
    }
    if (!result.failedToStart && result.signal != 0) {
        return Ending{Ending::Kind::signalled, std::nullopt};
    }
    // A cut-off output (a status list, say) would read as something it is not: no answer at all.
    if (result.failedToStart || result.exitCode < 0 || result.stdoutTruncated) {
        return Ending{Ending::Kind::unanswered, std::nullopt};
    }
    // A non-zero status is still an answer: `git config` exits with 1 when no key matches, and
    // refusal() depends on seeing that.
    return Ending{Ending::Kind::exited, Result{result.exitCode, QString::fromUtf8(result.stdoutData)}};
}

QString WorktreeGit::programKeysPattern() {
    // git matches keys with the section and variable name in lower case, so `core.sshCommand` in a
    // file is caught by `core\.sshcommand`. Only the start is anchored: `gpg\.` takes in whatever
    // lies below gpg, `filter.x.clean` matches, `diff.tool` does not.
    return QStringLiteral(R"(^(diff\.external|diff\..*\.(command|textconv)|filter\..*\.(clean|smudge|process))"
                          R"(|merge\..*\.driver|gpg\.|extensions\.partialclone|remote\..*\.(uploadpack|promisor))"
                          R"(|core\.sshcommand|core\.gitproxy|protocol\.))");
}

std::optional<QString> WorktreeGit::refusal(const QString &folder) const {
    // `--show-scope` puts the scope and a tab before each key. The loop below needs it: without
    // the scope, a filter in the user's global config would refuse every repository.
    const std::optional<Result> answer = run({QStringLiteral("config"), QStringLiteral("--show-scope"),
                                              QStringLiteral("--get-regexp"), programKeysPattern()},
                                             folder);
    // No answer and a status from 2 up both refuse, so a config that cannot be read never passes
    // for one that names no program.
    if (!answer || answer->status >= 2) {
        return configUnreadableText();
    }
    // Status 1: no key matched. Only the repository's and the worktree's own scopes refuse.
    const QString &output = answer->output;
    // For "global\tfilter.x.clean a\nlocal\tdiff.external b\n" the first line is passed over and
    // the second refuses. A "\r\n" leaves an empty line between its two breaks, which matches
    // neither scope.
    for (qsizetype start = 0; start < output.size();) {
        qsizetype end = start;
        while (end < output.size() && !isLineBreak(output[end])) {
            ++end;
        }
        const QStringView line = QStringView(output).mid(start, end - start);
        if (line.startsWith(QLatin1String("local\t")) || line.startsWith(QLatin1String("worktree\t"))) {
            return configNamesProgramText();
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace tarnwick
