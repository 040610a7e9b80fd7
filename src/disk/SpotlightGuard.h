#pragma once

#include "platform/DetachedProcess.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarnwick {

// The folders where agents work that are worth keeping out of the desktop's search index (Tracker 3 on
// Linux): the repositories past sessions ran in, other tools' worktree folders, package stores, build folders
// and the agents' own folders, as rows with a title and a detail line; and how busy the indexer is. It changes
// no setting: the user leaves folders out in the desktop's search settings. Stateless; safe on any thread.
class SpotlightGuard {
public:
    SpotlightGuard() = delete;

    // One row of the search-index page.
    struct Folder {
        // Declared in this order; the list puts claudeApp before codex all the same.
        enum class Kind { code, worktrees, packages, xcode, claude, codex, claudeApp };

        Kind kind = Kind::code;
        // One or more absolute folder paths.
        QStringList paths;
        QString title;
        QString detail;
        // Items the indexer holds under the paths; absent until counted.
        std::optional<qint64> indexed;

        // The paths joined with "|".
        QString id() const { return paths.join(QLatin1Char('|')); }
        bool operator==(const Folder &) const = default;

        static QString rawValue(Kind kind);
        static std::optional<Kind> fromRawValue(const QString &raw);
    };

    // The desktop's search settings, where the user adds folders the indexer leaves out.
    static platform::DetachedProcess::Command openSettings();
    // The indexer's process names.
    static const QSet<QString> &processNames();
    // The miner whose running means the desktop indexes files at all.
    static QString minerProcessName() { return QStringLiteral("tracker-miner-fs-3"); }

    // The rows for `repositories` (the folders past sessions ran in), in group order: code, other tools'
    // worktrees, package stores, Xcode, Claude Code, the Claude desktop app, Codex. Each path but the code rows
    // must exist to be listed; a group left without paths adds no row. Counts are absent.
    static QList<Folder> folders(const QStringList &repositories, const QString &home);

    // The code rows: a folder holding two or more of the repositories (not too broad a place such as the home
    // folder or Documents) as one pair with their number, else each repository alone with 1. A pair inside
    // another pair's folder is dropped. In the file manager's order.
    static QList<std::pair<QString, qint64>> codeRoots(const QStringList &repositories, const QString &home);

    // "~/rest" for a path inside `home`, else the path itself (also for the home folder).
    static QString tildeForm(const QString &path, const QString &home);
    // One path's tilde form; more: the first, " and ", the number of the others and " more".
    static QString summary(const QStringList &paths, const QString &home);

    // Process id -> CPU ticks (user + system) of every process of `procRoot` whose executable (the last
    // component of its "exe" link, else of the first word of its command line) is one of `names`.
    using Ticks = QHash<qint64, qint64>;
    static Ticks indexerTicks(const QString &procRoot, const QSet<QString> &names);
    // The CPU percentage of one core the processes of both samples used between them, `seconds` apart, at
    // `ticksPerSecond`. 0 when nothing can be told.
    static double cpuPercent(const Ticks &before, const Ticks &after, double seconds, qint64 ticksPerSecond);
    // Whether a process of `procRoot` runs the executable `name`.
    static bool isRunning(const QString &procRoot, const QString &name);
    // The indexer's CPU use measured over `intervalMs` milliseconds (one second in the app); blocks for it.
    static double spotlightCPU(const QString &procRoot = QStringLiteral("/proc"), int intervalMs = 1000);
};

} // namespace tarnwick
