#include "disk/SpotlightGuard.h"

#include "sounds/SoundChoice.h"
#include "worktrees/Worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <unistd.h>

namespace tarnwick {

namespace {

using Kind = SpotlightGuard::Folder::Kind;

// The kinds with their stored names, in declaration order.
const std::pair<Kind, const char *> kindNames[] = {
    {Kind::code, "code"},     {Kind::worktrees, "worktrees"}, {Kind::packages, "packages"},   {Kind::xcode, "xcode"},
    {Kind::claude, "claude"}, {Kind::codex, "codex"},         {Kind::claudeApp, "claudeApp"},
};

bool exists(const QString &path) {
    // A dangling link is still something at the path.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

QString parentFolder(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A folder of one kind when any of `candidates` exists.
void addGroup(QList<SpotlightGuard::Folder> &rows, Kind kind, const QStringList &candidates, const QString &title,
              const QString &home) {
    QStringList present;
    for (const QString &candidate : candidates) {
        if (exists(candidate)) {
            present.append(candidate);
        }
    }
    if (present.isEmpty()) {
        return;
    }
    rows.append({kind, present, title, SpotlightGuard::summary(present, home), std::nullopt});
}

// The name of the program a /proc entry runs: its executable's file name, else its command's.
QString processName(const QString &processFolder) {
    char buffer[4096];
    const QByteArray exe = QFile::encodeName(processFolder + QStringLiteral("/exe"));
    const ssize_t length = ::readlink(exe.constData(), buffer, sizeof buffer);
    QString target = length > 0 ? QFile::decodeName(QByteArray(buffer, length)) : QString();
    if (!target.isEmpty()) {
        if (target.endsWith(QLatin1String(" (deleted)"))) {
            target.chop(10);
        }
        return target.section(QLatin1Char('/'), -1);
    }
    QFile cmdline(processFolder + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray first = cmdline.read(4096).split('\0').value(0);
    return QString::fromLocal8Bit(first).section(QLatin1Char('/'), -1);
}

// utime + stime of a /proc/<pid>/stat text: fields 14 and 15, counted past the command in parentheses.
std::optional<qint64> statTicks(const QByteArray &stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    bool userOk = false;
    bool systemOk = false;
    const qint64 user = fields[11].toLongLong(&userOk);
    const qint64 system = fields[12].toLongLong(&systemOk);
    // Counts no kernel reaches, whose sum would not fit, tell nothing.
    if (!userOk || !systemOk || user < 0 || system < 0 || user > std::numeric_limits<qint64>::max() - system) {
        return std::nullopt;
    }
    return user + system;
}

QStringList processFolders(const QString &procRoot) {
    QStringList folders;
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        name.toLongLong(&numeric);
        if (numeric) {
            folders.append(procRoot + QLatin1Char('/') + name);
        }
    }
    return folders;
}

} // namespace

QString SpotlightGuard::Folder::rawValue(Kind kind) {
    for (const auto &[each, name] : kindNames) {
        if (each == kind) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<SpotlightGuard::Folder::Kind> SpotlightGuard::Folder::fromRawValue(const QString &raw) {
    for (const auto &[each, name] : kindNames) {
        if (raw == QLatin1String(name)) {
            return each;
        }
    }
    return std::nullopt;
}

platform::DetachedProcess::Command SpotlightGuard::openSettings() {
    return {QStringLiteral("gnome-control-center"), {QStringLiteral("search")}, {}};
}

const QSet<QString> &SpotlightGuard::processNames() {
    static const QSet<QString> names{QStringLiteral("tracker-miner-fs-3"), QStringLiteral("tracker-extract-3")};
    return names;
}

QList<SpotlightGuard::Folder> SpotlightGuard::folders(const QStringList &repositories, const QString &home) {
    QList<Folder> rows;
    for (const auto &[path, count] : codeRoots(repositories, home)) {
        const QString detail = count < 2 ? QStringLiteral("A repo your sessions ran in")
                                         : QString::number(count) + QStringLiteral(" repos your sessions ran in");
        rows.append({Kind::code, {path}, tildeForm(path, home), detail, std::nullopt});
    }

    QStringList toolRoots;
    for (const auto &[root, tool] : Worktree::otherToolRoots(home)) {
        Q_UNUSED(tool)
        toolRoots.append(root);
    }
    std::sort(toolRoots.begin(), toolRoots.end()); // by code point
    addGroup(rows, Kind::worktrees, toolRoots, QStringLiteral("Other tools' worktrees"), home);
    addGroup(rows, Kind::packages,
             {home + QStringLiteral("/.local/share/pnpm"), home + QStringLiteral("/.pnpm-store"),
              home + QStringLiteral("/.npm")},
             QStringLiteral("npm and pnpm stores"), home);
    addGroup(rows, Kind::xcode, {home + QStringLiteral("/Library/Developer/Xcode/DerivedData")},
             QStringLiteral("Xcode build folders"), home);
    addGroup(rows, Kind::claude, {home + QStringLiteral("/.claude")}, QStringLiteral("Claude Code"), home);
    addGroup(rows, Kind::claudeApp, {home + QStringLiteral("/.config/Claude")}, QStringLiteral("Claude desktop app"),
             home);
    addGroup(rows, Kind::codex, {home + QStringLiteral("/.codex")}, QStringLiteral("Codex"), home);
    return rows;
}

QList<std::pair<QString, qint64>> SpotlightGuard::codeRoots(const QStringList &repositories, const QString &home) {
    const QSet<QString> tooBroad{home,
                                 QStringLiteral("/"),
                                 home + QStringLiteral("/Desktop"),
                                 home + QStringLiteral("/Documents"),
                                 home + QStringLiteral("/Downloads"),
                                 home + QStringLiteral("/Library"),
                                 home + QStringLiteral("/Library/Mobile Documents")};

    QStringList parents;
    QHash<QString, QStringList> members;
    for (const QString &repository : repositories) {
        const QString parent = parentFolder(repository);
        if (!members.contains(parent)) {
            parents.append(parent);
        }
        members[parent].append(repository);
    }

    QList<std::pair<QString, qint64>> pairs;
    for (const QString &parent : parents) {
        const QStringList &inside = members[parent];
        if (inside.size() > 1 && !tooBroad.contains(parent)) {
            pairs.append({parent, qint64(inside.size())});
        } else {
            for (const QString &member : inside) {
                pairs.append({member, 1});
            }
        }
    }

    QList<std::pair<QString, qint64>> kept;
    for (const auto &pair : pairs) {
        const bool inside = std::any_of(pairs.begin(), pairs.end(), [&](const auto &other) {
            return other.first != pair.first && pair.first.startsWith(other.first + QLatin1Char('/'));
        });
        if (!inside) {
            kept.append(pair);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return compareLikeFileManager(a.first, b.first) < 0; });
    return kept;
}

QString SpotlightGuard::tildeForm(const QString &path, const QString &home) {
    if (path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

QString SpotlightGuard::summary(const QStringList &paths, const QString &home) {
    if (paths.isEmpty()) {
        return {};
    }
    if (paths.size() == 1) {
        return tildeForm(paths.first(), home);
    }
    return tildeForm(paths.first(), home) + QStringLiteral(" and ") + QString::number(paths.size() - 1) +
           QStringLiteral(" more");
}

SpotlightGuard::Ticks SpotlightGuard::indexerTicks(const QString &procRoot, const QSet<QString> &names) {
    Ticks ticks;
    for (const QString &folder : processFolders(procRoot)) {
        if (!names.contains(processName(folder))) {
            continue;
        }
        QFile stat(folder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (const auto value = statTicks(stat.read(4096))) {
            ticks.insert(folder.section(QLatin1Char('/'), -1).toLongLong(), *value);
        }
    }
    return ticks;
}

double SpotlightGuard::cpuPercent(const Ticks &before, const Ticks &after, double seconds, qint64 ticksPerSecond) {
    if (seconds <= 0 || ticksPerSecond <= 0) {
        return 0;
    }
    // Summed as a double: the gains of several processes may together pass what 64 bits hold.
    double used = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto earlier = before.constFind(it.key());
        // A process that started or ended in between, or whose id was taken again, tells nothing sure.
        if (earlier != before.constEnd() && it.value() >= earlier.value()) {
            used += double(it.value() - earlier.value());
        }
    }
    return used / double(ticksPerSecond) / seconds * 100.0;
}

bool SpotlightGuard::isRunning(const QString &procRoot, const QString &name) {
    const QStringList folders = processFolders(procRoot);
    return std::any_of(folders.begin(), folders.end(),
                       [&](const QString &folder) { return processName(folder) == name; });
}

double SpotlightGuard::spotlightCPU(const QString &procRoot, int intervalMs) {
    const Ticks before = indexerTicks(procRoot, processNames());
    if (before.isEmpty()) {
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(intervalMs, 0)));
    const Ticks after = indexerTicks(procRoot, processNames());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return cpuPercent(before, after, seconds, qint64(::sysconf(_SC_CLK_TCK)));
}

} // namespace tarnwick
