/*
 * Runs one calendar job without anyone at the keyboard and sums up what came of it. run() refuses
 * early when Claude Code, the crew definition, its guard hook or the folders are missing, then
 * starts Claude Code once per folder, one after another, gathering reports and problems. The
 * member's ledger is read before the first folder and again after the last; the difference gives
 * the counts of new and fixed findings and the lines handed to CrewScheduledFindings.
 */
#include "crew/engine/CrewJobRunner.h"

#include "agents/AgentFiles.h"
#include "crew/engine/ClaudeCommandRunner.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "crew/engine/CrewScheduledFindings.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"
#include "crew/team/TeamSnapshot.h"
#include "service/DebugLog.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarnwick {

namespace {

// Gives nothing both for a file that cannot be read and for one that is not UTF-8.
std::optional<QString> readText(const QString &path) {
    const AgentFiles::ReadResult result = AgentFiles::read(path);
    if (result.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    return crewtext::decodeUtf8(result.bytes);
}

// For runs that end with no report: only state and note are set, and the other fields keep their
// defaults.
CrewJobRunner::Outcome failed(const QString &note) {
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::failed;
    outcome.note = note;
    return outcome;
}

QSet<QString> linesOf(const QList<CrewFinding> &findings) {
    QSet<QString> lines;
    for (const CrewFinding &finding : findings) {
        lines.insert(finding.line());
    }
    return lines;
}

qint64 countOf(const QList<CrewFinding> &findings, CrewFinding::Status status) {
    return std::count_if(findings.begin(), findings.end(),
                         [status](const CrewFinding &finding) { return finding.status == status; });
}

std::chrono::milliseconds limitOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::chrono::milliseconds(0);
    }
    // More than a year is as good as no limit; it also keeps the count in range.
    return std::chrono::milliseconds(static_cast<qint64>(std::min(seconds, 3.2e7) * 1000.0));
}

} // namespace

CrewJobRunner::CrewJobRunner(QString homeDirectory, QString supportDirectory, double timeout,
                             QPointer<platform::ProcessRunner> runner)
    : home_(std::move(homeDirectory))
    , support_(supportDirectory.isEmpty() ? CrewInstaller(home_).supportDirectory() : std::move(supportDirectory))
    , timeout_(timeout)
    , runner_(std::move(runner)) {}

// Must name the same file as CrewInstaller::agentFile(), or installed members would be reported as
// gone.
QString CrewJobRunner::agentFile(const QString &member) const {
    return home_ + QStringLiteral("/.claude/agents/") + member + QStringLiteral(".md");
}

// Keeps an id from leading out of the agents folder: a slash or a dot name would point elsewhere,
// and a NUL would cut the path short once it becomes a C string.
bool CrewJobRunner::isPlainId(const QString &agent) {
    return !agent.isEmpty() && agent != QLatin1String(".") && agent != QLatin1String("..") && !agent.contains(u'/') &&
           !agent.contains(QChar(0));
}

// Works for ids outside the catalog too, so a message about a member that is gone can still name
// it.
QString CrewJobRunner::memberName(const QString &agent) {
    for (const CrewRole &role : CrewRole::catalog()) {
        if (role.id == agent) {
            return role.name;
        }
    }
    return TeamMember::derivedName(agent);
}

// The prompt is not among these; run() hands it to ClaudeCommandRunner separately. The listed
// tools are approved in advance because nobody is there to answer a permission question, and the
// guard hook in the definition still sees the calls it matches.
QStringList CrewJobRunner::arguments(const QString &agent) {
    return {QStringLiteral("-p"),
            QStringLiteral("--no-session-persistence"),
            QStringLiteral("--agent"),
            agent,
            QStringLiteral("--allowedTools"),
            QStringLiteral("Read,Grep,Glob,Bash(git:*),Bash(ls:*),Write,Edit,WebSearch,WebFetch")};
}

// The result is also compared with a finding's project in run(), so trailing slashes must go:
// /srv/shop/ gives shop. The loop stops at one character, which keeps the root as "/".
QString CrewJobRunner::folderName(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString CrewJobRunner::describeFolders(const QStringList &paths) {
    switch (paths.size()) {
    case 0:
        return {};
    case 1:
        return folderName(paths.at(0));
    case 2:
        return folderName(paths.at(0)) + QStringLiteral(" and ") + folderName(paths.at(1));
    default:
        // Reached with three or more paths, so the count is at least 1: four folders read as "a, b
        // and 2 more".
        return folderName(paths.at(0)) + QStringLiteral(", ") + folderName(paths.at(1)) + QStringLiteral(" and ") +
               QString::number(paths.size() - 2) + QStringLiteral(" more");
    }
}

// The two empty answers differ. No value means the member keeps no ledger, or its definition
// cannot be read; an empty list means it keeps one but the file is absent or unreadable, as before
// the first finding is logged.
std::optional<QList<CrewFinding>> CrewJobRunner::ledger(const QString &member) const {
    if (!isPlainId(member)) {
        return std::nullopt;
    }
    const std::optional<QString> definition = readText(agentFile(member));
    if (!definition || !definition->contains(QLatin1String("ledger.md"))) {
        return std::nullopt;
    }
    const std::optional<QString> text =
        readText(home_ + QStringLiteral("/.claude/agent-memory/") + member + QStringLiteral("/ledger.md"));
    if (!text) {
        return QList<CrewFinding>();
    }
    return CrewFindings::parse(*text);
}

// A coroutine: the parameters are taken by value so that they live on in its frame across each
// wait. The runner object itself is not copied, and home_, support_, timeout_ and runner_ are used
// after a wait, so it must outlive the task.
QCoro::Task<CrewJobRunner::Outcome> CrewJobRunner::run(CrewJob job, std::optional<QString> claudePath,
                                                       ClaudeCommandRunner::Started started) const {
    if (!claudePath) {
        co_return failed(QStringLiteral("Claude Code was not found on this computer."));
    }
    const QString agent = job.agent;
    // An id that is not one file name (only an edited calendar holds one) is a member that is gone; no path
    // is built from it.
    const std::optional<QString> definition = isPlainId(agent) ? readText(agentFile(agent)) : std::optional<QString>();
    if (!definition || !TeamScanner::frontMatter(*definition).contains(QStringLiteral("tarnwick-crew"))) {
        co_return failed(memberName(agent) + QStringLiteral(" is no longer on the crew."));
    }
    // The member runs unattended with Write and Edit: without its guard those could write anywhere.
    if (!CrewInstaller::hasGuard(*definition, agent)) {
        co_return failed(memberName(agent) + QStringLiteral("'s guard is gone, so the job did not run."));
    }
    const QStringList folders = job.folders();
    if (folders.isEmpty()) {
        co_return failed(QStringLiteral("The job has no folder."));
    }

    // Must be read before the first folder starts, as the members write to this file while they
    // work.
    const std::optional<QList<CrewFinding>> before = ledger(agent);
    QStringList sections;
    QStringList problems;
    // Counts the folders of the job, not those that succeed, so a report keeps its heading even
    // when it ends up as the only one.
    const bool several = folders.size() > 1;
    for (const QString &folder : folders) {
        const QString name = folderName(folder);
        // A missing folder costs only its own part of the job; the others still run.
        if (!QFileInfo(folder).isDir()) {
            problems.append(QStringLiteral("The folder ") + folder + QStringLiteral(" is not there any more."));
            continue;
        }
        QString prompt = job.task;
        if (before) {
            // Only findings the owner marked as kept, and whose project is this folder's last path
            // part, call for a recheck. Two folders with the same last part therefore share them.
            const qint64 kept = std::count_if(before->begin(), before->end(), [&name](const CrewFinding &finding) {
                return finding.status == CrewFinding::Status::kept && finding.project == name;
            });
            if (kept > 0) {
                prompt += QStringLiteral("\n\n") + CrewFindings::recheckPrompt(kept, name);
            }
        }
        std::optional<QString> quit;
        try {
            const QString output = co_await ClaudeCommandRunner::run(runner_, *claudePath, arguments(agent), prompt,
                                                                     folder, limitOf(timeout_), started);
            sections.append(several ? QStringLiteral("## ") + name + QStringLiteral("\n\n") +
                                          crewtext::trimWhiteSpace(output)
                                    : output);
        } catch (const CrewDigestFailure &failure) {
            // A cancel ends the whole job and drops the reports gathered so far; any other failure
            // of this kind is noted for its folder and the loop goes on.
            if (failure.kind() == CrewDigestFailure::Kind::cancelled) {
                quit = failure.text();
            } else {
                problems.append(several ? name + QStringLiteral(": ") + failure.text() : failure.text());
            }
        }
        if (quit) {
            // The app is going: no further folder starts, and a ledger read now would be half written.
            co_return failed(*quit);
        }
    }

    Outcome outcome;
    outcome.report = sections.join(QStringLiteral("\n\n"));
    // One problem marks the run as failed, but the report stays. With two folders of which one is
    // missing, the outcome holds one section and a note about the other.
    outcome.state = problems.isEmpty() ? CrewRun::State::done : CrewRun::State::failed;
    if (!problems.isEmpty()) {
        outcome.note = problems.join(u' ');
    }
    const QString prefix = QStringLiteral("Crew run ") + agent + QStringLiteral(": ");
    if (!before) {
        DebugLog::shared().log(prefix + QStringLiteral("no ledger read (before missing, after missing)"));
        co_return outcome;
    }
    const std::optional<QList<CrewFinding>> after = ledger(agent);
    if (!after) {
        DebugLog::shared().log(prefix + QStringLiteral("no ledger read (before read, after missing)"));
        // A count is given only when at least one folder produced a report or nothing went wrong.
        // Otherwise findings stays unset, so a run that got nowhere does not claim to have found
        // nothing.
        if (!sections.isEmpty() || problems.isEmpty()) {
            outcome.findings = 0;
        }
        co_return outcome;
    }
    const qint64 newlyFixed = CrewFindings::compare(*before, *after).size();
    if (newlyFixed > 0) {
        outcome.fixed = newlyFixed;
    }
    if (!sections.isEmpty() || problems.isEmpty()) {
        // The ledger only grows by added lines, as a fixed finding changes its mark in place: 12
        // before and 15 after give 3. A ledger that shrank gives 0 rather than a negative number.
        outcome.findings = std::max<qint64>(0, after->size() - before->size());
    }
    DebugLog::shared().log(
        prefix + QString::number(before->size()) + QStringLiteral(" findings before, ") +
        QString::number(after->size()) + QStringLiteral(" after, ") +
        QString::number(countOf(*before, CrewFinding::Status::kept)) + QStringLiteral(" kept before, ") +
        QString::number(countOf(*after, CrewFinding::Status::fixed)) + QStringLiteral(" fixed after, ") +
        QString::number(newlyFixed) + QStringLiteral(" newly fixed"));
    // Set difference by line text, so it names the lines that are new, where the count above only
    // compares sizes. It is recorded even when some folders had problems.
    const QSet<QString> added = linesOf(*after) - linesOf(*before);
    CrewScheduledFindings{support_ + QStringLiteral("/scheduled-findings.json")}.record(added, agent, *after);
    co_return outcome;
}

} // namespace tarnwick
