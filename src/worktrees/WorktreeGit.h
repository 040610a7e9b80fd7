#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>

namespace tarnwick {

// The only way the worktree engine runs git: one fixed executable, a stripped environment, hooks and the
// file-system monitor switched off, no terminal prompts, standard input from the null device, and a time-out
// after which git's whole process group is ended for good. It also refuses repositories whose own
// configuration names programs git would start.
//
// A small immutable value, freely copied and used from several threads at once. run() and refusal() block
// the calling thread (up to the time-out and the kill grace), so they belong on workers, never the main thread.
class WorktreeGit {
public:
    // What a run that git ended by exiting gives: its exit status and its output decoded as UTF-8 (ill-formed
    // bytes becoming replacement characters).
    struct Result {
        int status = 0;
        QString output;
        bool operator==(const Result &) const = default;
    };
    // How a run ended, for a caller whose words differ between git stopped by its time-out and git ended by a
    // signal before it (another program's kill, the session's end, a crash).
    struct Ending {
        enum class Kind {
            exited,     // `result` holds its status and output
            timedOut,   // ended by the runner for going past its time-out
            signalled,  // ended by a signal before its time-out
            unanswered, // it could not be started, or its output went past the size cap
        };
        Kind kind = Kind::unanswered;
        // Set for `exited` only.
        std::optional<Result> result;
        bool operator==(const Ending &) const = default;
    };

    // The time-out of removing a worktree (unless a runner is made with another), and of every other call.
    static constexpr std::chrono::seconds defaultRemovalTimeout{120};
    static constexpr std::chrono::seconds callTimeout{30};
    // How long git's group has after SIGTERM before SIGKILL.
    static constexpr std::chrono::seconds defaultKillGrace{2};

    // The reasons refusal() gives, shown to the user as why a worktree was not checked.
    static QString configUnreadableText();   // "Its git config could not be read."
    static QString configNamesProgramText(); // "Its own git config names a program git would run."

    // "/usr/local/bin/git", then "/usr/bin/git".
    static QStringList defaultCandidates();
    // A runner for the first of `candidates` that is an executable regular file; nothing is run to find it.
    // None when no candidate is one: there is then no git for the worktree engine.
    static std::optional<WorktreeGit> find(const QStringList &candidates = defaultCandidates());

    // The home folder git is given is looked up here, once (platform::Paths::home()), not on every run: the
    // password database's lookup is not safe on several threads at once.
    explicit WorktreeGit(QString binary, std::chrono::milliseconds killGrace = defaultKillGrace,
                         std::chrono::milliseconds removalTimeout = defaultRemovalTimeout);

    // The git executable every run starts.
    const QString &binary() const { return binary_; }
    // How long `git worktree remove` may take before it is ended.
    std::chrono::milliseconds removalTimeout() const { return removalTimeout_; }

    // Runs `binary() -c core.fsmonitor=false -c core.hooksPath=/dev/null -C folder arguments...` with only
    // PATH=/usr/bin:/bin:/usr/sbin:/sbin, HOME (the home folder), LC_ALL=C, GIT_OPTIONAL_LOCKS=0 and
    // GIT_TERMINAL_PROMPT=0 in its environment, then `environment` on top (a caller's value replaces the
    // fixed one of the same name). Standard error is mixed into the output with `captureErrors`, else thrown
    // away. Absent when git could not be started, did not end by exiting (a signal, or the time-out), or its
    // output went past the size cap.
    std::optional<Result> run(const QStringList &arguments, const QString &folder,
                              const std::map<QString, QString> &environment = {}, bool captureErrors = false,
                              std::chrono::milliseconds timeout = callTimeout) const;
    // The same run, saying how it ended when git did not end by exiting.
    Ending runEnding(const QStringList &arguments, const QString &folder,
                     const std::map<QString, QString> &environment = {}, bool captureErrors = false,
                     std::chrono::milliseconds timeout = callTimeout) const;

    // Why git may not be used in `folder` (a main checkout or a worktree), worded for the user; absent when it
    // may. Only the repository's own and the worktree's own configuration refuse; keys in the user's global or
    // the system's configuration do not.
    std::optional<QString> refusal(const QString &folder) const;

    // The keys that name a program git would run, as one extended regular expression over canonical key names.
    static QString programKeysPattern();

    bool operator==(const WorktreeGit &) const = default;

private:
    QString binary_;
    QString home_;
    std::chrono::milliseconds killGrace_;
    std::chrono::milliseconds removalTimeout_;
};

} // namespace tarnwick
