/*
 * Times two file-system calls, FolderSize::allocated and WorktreeSnapshot::sessionFolders, against
 * data it generates on disk. run() picks one of two commands, and each follows the same path: read
 * the options, generate the data if its folder is absent, make one uncounted call to warm the
 * cache, then time the repeats and print their median. The folder-size command also measures
 * memory through /proc/self, where the peak has to be reset before the baseline is read. Exit
 * codes are 0 for a finished run, 1 for a file-system failure and 2 for a missing folder argument.
 */
#include "WorktreeBench.h"

#include "worktrees/FolderSize.h"
#include "worktrees/SessionLog.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarnwick::bench {

namespace {

// Finds the line that begins with the field name and its colon, so a longer name with the same
// beginning cannot match. stoll skips the blanks before the number and stops at the unit after it.
// A field that is not found gives 0.
std::int64_t statusKiB(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size. Without it, the
// peak of an earlier walk would hide the growth of a later one.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Takes the argument after the first occurrence of the name. A name that stands last has no value
// and gives the fallback, as an absent one does.
QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: of four, the third.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A short write counts as a failure, just as a file that does not open does.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A node_modules-like tree: packages of 40 files (sources, a package.json, a few nested folders), a tenth of
// them in a "@scope" folder, sizes from a few bytes to a few kilobytes.
bool makeTree(const QString &root, int files, QTextStream &out) {
    constexpr int filesPerPackage = 40;
    int written = 0;
    // The file count ends both loops, so the last package may be partial: 100 files make two full
    // packages and one of 20.
    for (int package = 0; written < files; ++package) {
        // Packages 0, 10, 20 and so on go into a scope folder, numbered modulo 97 so that scopes
        // come round again: packages 0 and 970 both land in @scope0.
        const QString folder = package % 10 == 0
                                   ? root + QStringLiteral("/@scope%1/pkg%2").arg(package % 97).arg(package)
                                   : root + QStringLiteral("/pkg%1").arg(package);
        for (int index = 0; index < filesPerPackage && written < files; ++index, ++written) {
            // Files 0 to 9 lie in the package folder itself, 10 to 19 in lib/part1, and so on up
            // to 39 in lib/part3.
            const QString sub = index < 10 ? QString() : QStringLiteral("/lib/part%1").arg(index / 10);
            // Index 0, 10, 20 or 30 is the first file of its folder, so the folder is made once,
            // before anything is written into it.
            if (index == 0 || index % 10 == 0) {
                if (!QDir().mkpath(folder + sub)) {
                    out << "cannot create " << folder << sub << "\n";
                    return false;
                }
            }
            const QString name = index == 0 ? QStringLiteral("/package.json") : QStringLiteral("/file%1.js").arg(index);
            // Sizes run from 64 to 6063 bytes and depend only on the file's number, so the same
            // count gives the same tree: file 1 has 64 + 37 = 101 bytes.
            if (!writeFile(folder + sub + name, QByteArray(64 + (written * 37) % 6000, 'x'))) {
                out << "cannot write in " << folder << "\n";
                return false;
            }
        }
    }
    return true;
}

int folderSize(const QStringList &arguments, QTextStream &out) {
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench folder-size FOLDER [--files N] [--repeat N]\n";
        return 2;
    }
    const QString root = QDir::cleanPath(arguments.at(2)) + QStringLiteral("/node_modules");
    const int files = option(arguments, QStringLiteral("--files"), QStringLiteral("200000")).toInt();
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    // A tree that exists is used as it stands. The rate below divides by --files and not by a
    // count of the tree, so a later run needs the number the tree was made with.
    if (!QFileInfo::exists(root)) {
        out << "generating " << files << " files under " << root << "\n";
        out.flush();
        if (!makeTree(root, files, out))
            return 1;
    }
    std::optional<qint64> bytes;
    // A warm cache: the first walk is not counted.
    bytes = FolderSize::allocated(root);
    std::vector<double> rates;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        bytes = FolderSize::allocated(root);
        // Nanoseconds become seconds first: 200,000 files in 0.8 s are 250,000 files a second.
        rates.push_back(double(files) / (double(timer.nsecsElapsed()) / 1e9));
    }
    // The order matters: reset the peak, read the resident size, walk, then read the peak. The
    // difference is what the walk added at its highest point, even if it gave the memory back
    // before returning.
    resetPeak();
    const std::int64_t before = statusKiB("VmRSS");
    FolderSize::allocated(root + QStringLiteral("/@scope0"));
    const std::int64_t smallGrowth = statusKiB("VmHWM") - before;
    resetPeak();
    const std::int64_t beforeAll = statusKiB("VmRSS");
    FolderSize::allocated(root);
    const std::int64_t allGrowth = statusKiB("VmHWM") - beforeAll;
    out << "folder-size: " << bytes.value_or(-1) << " bytes allocated, median " << qint64(median(rates))
        << " files/s over " << repeat << " walks (target 250000)\n"
        << "peak memory growth: " << smallGrowth << " KiB for one scope folder, " << allGrowth
        << " KiB for the whole tree\n";
    return 0;
}

// One log of about readLimit bytes: a first line naming the project's folder, then filler, then a last line
// naming a worktree of it.
QByteArray logText(int project, int log) {
    // The project number is part of the folder named here, so each project's logs name a folder of
    // their own.
    QByteArray text = R"({"type":"user","cwd":"/home/u/code/project)" + QByteArray::number(project) + "\"}\n";
    const QByteArray filler = R"({"type":"assistant","message":{"content":")" + QByteArray(400, 'x') + "\"}}\n";
    // Filler stops at least 200 bytes short of the limit, which leaves room for the last line and
    // keeps the whole text below readLimit.
    while (text.size() + filler.size() < SessionLog::readLimit - 200)
        text += filler;
    text += R"({"type":"user","cwd":"/home/u/code/project)" + QByteArray::number(project) + "/.claude/worktrees/w" +
            QByteArray::number(log) + "\"}\n";
    return text;
}

// Sets the access and modification times alike, to whole seconds since the epoch.
bool setModified(const QString &path, qint64 seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

int sessionFolders(const QStringList &arguments, QTextStream &out) {
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench session-folders FOLDER [--projects N] [--recent N] [--repeat N]\n";
        return 2;
    }
    const QString projects = QDir::cleanPath(arguments.at(2)) + QStringLiteral("/projects");
    const int count = option(arguments, QStringLiteral("--projects"), QStringLiteral("2000")).toInt();
    const int recent = option(arguments, QStringLiteral("--recent"), QStringLiteral("100")).toInt();
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    constexpr int logsPerProject = 3;
    const auto logPath = [&](int project, int log) {
        return projects + QStringLiteral("/-home-u-code-project%1/session-%2.jsonl").arg(project).arg(log);
    };
    if (!QFileInfo::exists(projects)) {
        out << "generating " << count << " projects under " << projects << "\n";
        out.flush();
        for (int project = 0; project < count; ++project) {
            // The logs of one project share a folder, so the path of log 0 is enough to make it.
            QDir().mkpath(QFileInfo(logPath(project, 0)).path());
            for (int log = 0; log < logsPerProject; ++log) {
                if (!writeFile(logPath(project, log), logText(project, log))) {
                    out << "cannot write " << logPath(project, log) << "\n";
                    return 1;
                }
            }
        }
    }
    // Dates relative to now: every project's logs days old, the newest log of `recent` of them minutes old.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Runs for kept logs too, since their dates would otherwise age between runs. Asking for more
    // projects than the kept folder holds ends here with exit code 1, at the first log that does
    // not exist.
    for (int project = 0; project < count; ++project) {
        for (int log = 0; log < logsPerProject; ++log) {
            const bool fresh = project < recent && log == logsPerProject - 1;
            // A fresh log is five minutes old. The others are three days old and more, a minute
            // apart within a project and a second apart between projects: log 2 of project 7 is
            // 259,200 + 120 + 7 = 259,327 seconds old.
            const qint64 age = fresh ? 300 : 86400 * 3 + log * 60 + project;
            if (!setModified(logPath(project, log), now.toSecsSinceEpoch() - age)) {
                out << "cannot date " << logPath(project, log) << "\n";
                return 1;
            }
        }
    }
    WorktreeSnapshot::SessionFolders folders = WorktreeSnapshot::sessionFolders(projects, now); // warms the cache
    std::vector<double> times;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each pass gets the same `now` that the logs were dated from, so the ages it sees do not
        // shift while the benchmark runs.
        folders = WorktreeSnapshot::sessionFolders(projects, now);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    out << "session-folders: " << folders.size() << " folders from " << count << " projects (" << recent
        << " recent), median " << median(times) << " ms over " << repeat << " passes (target under 250 ms)\n";
    return 0;
}

} // namespace

int WorktreeBench::run(const QStringList &arguments, QTextStream &out) {
    // value() gives an empty string when there is no command, which matches neither name and so
    // ends in -1.
    const QString command = arguments.value(1);
    if (command == QLatin1String("folder-size"))
        return folderSize(arguments, out);
    if (command == QLatin1String("session-folders"))
        return sessionFolders(arguments, out);
    return -1;
}

} // namespace tarnwick::bench
