#pragma once

#include "crew/engine/ClaudeCommandRunner.h"
#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewRun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tarnwick {

// Carries out one crew job: runs the member as a Claude Code agent through the `claude` command line once in
// each of the job's folders (one after another, the task on standard input), reads the member's findings
// ledger before and after, records the finding lines the run added and says how it went. It writes nothing
// but scheduled-findings.json and its log lines; the ledger is the claude process's to write. A value without
// state between runs.
class CrewJobRunner {
public:
    // How one run went. `findings`: finding lines the ledger gained (absent without a comparison); `note`: why
    // it failed; `report`: what the member reported, empty when nothing ran; `fixed`: kept findings the run
    // marked fixed (absent when none or without a comparison).
    struct Outcome {
        CrewRun::State state = CrewRun::State::failed;
        std::optional<qint64> findings;
        std::optional<QString> note;
        QString report;
        std::optional<qint64> fixed;

        bool operator==(const Outcome &) const = default;
    };

    static constexpr double defaultTimeout = 900;

    // `supportDirectory` empty: the crew support folder the installer uses for `homeDirectory`.
    // `timeout`: seconds allowed to each claude process. `runner`: whose children the claude processes are
    // (the crew's, which ends them at quit); none gives each process a runner of its own.
    explicit CrewJobRunner(QString homeDirectory, QString supportDirectory = {}, double timeout = defaultTimeout,
                           QPointer<platform::ProcessRunner> runner = nullptr);

    QString homeDirectory() const { return home_; }
    QString supportDirectory() const { return support_; }
    double timeout() const { return timeout_; }

    // Never throws: every problem comes back as a failed outcome. `started` hears of each claude process as
    // it starts. A run its runner ends (the app quits) stops there, without another folder or the ledger.
    QCoro::Task<Outcome> run(CrewJob job, std::optional<QString> claudePath,
                             ClaudeCommandRunner::Started started = {}) const;

    // The member's findings, or nothing when its definition does not keep a ledger (the definition cannot be
    // read or never mentions "ledger.md"); empty when the ledger itself cannot be read.
    std::optional<QList<CrewFinding>> ledger(const QString &member) const;

    // The claude arguments for a member; the prompt never is one.
    static QStringList arguments(const QString &agent);
    // "app", "app and site", "app, site and 3 more"; empty for no paths.
    static QString describeFolders(const QStringList &paths);
    // The last path component of a folder path.
    static QString folderName(const QString &path);
    // The name a note gives the member: the built-in role's name, else the id made readable.
    static QString memberName(const QString &agent);
    // Whether an agent id names one file in the agents folder: one path component, not "." or "..". An edited
    // calendar may hold anything.
    static bool isPlainId(const QString &agent);

private:
    QString agentFile(const QString &member) const;

    QString home_;
    QString support_;
    double timeout_;
    QPointer<platform::ProcessRunner> runner_;
};

} // namespace tarnwick
