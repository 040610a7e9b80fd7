#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarnwick {

class AWSProcessRunning;

// The one error of the GitHub Actions feature: what reading GitHub or a fetch can end in.
class ActionsError : public std::exception {
public:
    enum class Kind {
        // Not otherwise classified; `text()` is the detail shown.
        other,
        // `gh` was not found, or did not start.
        cliMissing,
        // `gh` is not signed in, or GitHub rejected its sign-in.
        needsSignIn,
        // GitHub refused or did not find what was asked, or no organization can be read.
        noOrganizations,
        // `gh` did not reach GitHub, its run timed out, or GitHub's server failed.
        network,
    };

    static ActionsError other(QString text) { return ActionsError(Kind::other, std::move(text)); }
    static ActionsError cliMissing() { return ActionsError(Kind::cliMissing); }
    static ActionsError needsSignIn() { return ActionsError(Kind::needsSignIn); }
    static ActionsError noOrganizations() { return ActionsError(Kind::noOrganizations); }
    static ActionsError network() { return ActionsError(Kind::network); }

    // The error of a failed `gh` run from its exit code and error output. Sign-in first, then refusals, then
    // the network; anything else is `other` with the output trimmed, cut to 200 characters and "…".
    static ActionsError fromExit(int exitCode, const QString &output);

    Kind kind() const { return kind_; }
    // The detail of `other`; empty for the other kinds.
    const QString &text() const { return text_; }
    // "other(…)", "cliMissing", …: for test failures and the debug log.
    QString debugText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const ActionsError &other) const { return kind_ == other.kind_ && text_ == other.text_; }

private:
    explicit ActionsError(Kind kind, QString text = {});

    Kind kind_;
    QString text_;
    std::string what_;
};

// Reads GitHub's REST API. Every error it throws is an ActionsError.
class GitHubReading {
public:
    virtual ~GitHubReading() = default;
    // The reply body of a GET for `path`, relative to the API root with its own query ("/user/orgs?per_page=100").
    virtual QCoro::Task<QByteArray> get(QString path) = 0;
};

// The environment of every `gh` run, made from `environment` (the app's): prompts, the update notice and
// colour switched off ("GH_PROMPT_DISABLED", "GH_NO_UPDATE_NOTIFIER", "NO_COLOR" set to "1"); everything
// else passes through, so `gh` finds its own configuration and sign-in.
std::map<QString, QString> ghEnvironment(std::map<QString, QString> environment);

// Where `gh` is looked for before the login shell is asked: /opt/homebrew/bin/gh, /usr/local/bin/gh,
// /usr/bin/gh (Debian's package), then ~/.local/bin/gh.
QStringList gitHubCLIPlaces();

// GitHub through the user's own GitHub CLI: `gh api` run as a child process, so the app holds no GitHub
// sign-in of its own. Finds `gh` again for every request and keeps nothing between calls; several requests
// may run at once. The runner must outlive it.
class GitHubCLI : public GitHubReading {
public:
    using Locate = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr double requestTimeout = 20;
    static constexpr double shellTimeout = 5;
    // The most of one reply that is read: far above a real month's usage report (a few MiB for an
    // organization with hundreds of active repositories), low enough that a runaway reply cannot take the
    // app's memory.
    static constexpr qsizetype replyCap = qsizetype(64) * 1024 * 1024;

    explicit GitHubCLI(AWSProcessRunning &runner, std::optional<Locate> locate = std::nullopt,
                       QStringList places = gitHubCLIPlaces());

    // The whole reply, up to `replyCap`. Throws ActionsError: `cliMissing` when `gh` is nowhere or does not
    // start, `network` when the run times out, the classified error of a non-zero exit, and `other` with
    // tooLargeText() for a reply past `replyCap`. Standard error is ignored when `gh` exits with 0.
    QCoro::Task<QByteArray> get(QString path) override;

    // The first of the fixed places holding an executable `gh`, else the last line of what the login shell
    // answers to "command -v gh" within 5 s when that is an absolute path to an executable file, else the
    // first executable `gh` in the absolute folders of the app's own PATH. Never throws.
    QCoro::Task<std::optional<QString>> locateGitHubCLI();

    // The arguments of a request: "api", "--method", "GET", "-H", the API version header, the path.
    static QStringList arguments(const QString &path);
    // What a reply past `replyCap` is called for the user, after what `path` asked for: "GitHub's usage report
    // was larger than Tarnwick reads (64 MiB)." for a usage report, "GitHub's reply was …" for anything else.
    static QString tooLargeText(const QString &path);

private:
    AWSProcessRunning *runner_;
    std::optional<Locate> locate_;
    QStringList places_;
};

} // namespace tarnwick
