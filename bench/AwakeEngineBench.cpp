/*
 * Fills a temporary home with generated session logs and a fake process tree, starts an
 * AwakeEngine over them, and times its start, the priming of the logs, repeated evaluations and
 * bare process scans. The order matters: the files and the bus addresses must be in place before
 * the live system and the engine are built, and the engine must have finished priming before the
 * evaluations are timed. The engine and the heartbeat share the calling thread, which is why gaps
 * between beats show how long the engine held it. Failures while writing files are thrown and end
 * up in runBenchCommands.
 */
#include "AwakeEngineBench.h"

#include "ClaudeCorpusGenerator.h"

#include "awake/AwakeEngine.h"
#include "awake/AwakeLiveSystem.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/ProcessTable.h"
#include "usage/LiveActivityWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace tarnwick::bench {

namespace {

// Takes whatever follows the first occurrence of the name, unchecked. A name that stands last,
// with no value after it, gives the fallback like a missing one; text that is no number becomes 0
// in the callers' toInt().
QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

// A short write is treated like a failed open, so a full disk ends the run instead of leaving
// truncated logs to be timed.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Logs of a little more than `tailBytes` each, of the kinds a busy session writes, in turn.
void writeLogs(const QString &home, int logs, qint64 tailBytes) {
    for (int i = 0; i < logs; ++i) {
        // Twenty project folders take the logs in turn: logs 0 and 20 share project-0 and are told
        // apart by their session number.
        const QString folder = home + QStringLiteral("/.claude/projects/-home-me-src-project-%1").arg(i % 20);
        QDir().mkpath(folder);
        QByteArray bytes;
        // The 64,000 bytes on top make each file longer than the tail, so a reader of the last
        // tailBytes begins inside the log and not at its start.
        for (std::uint64_t n = 0; bytes.size() < tailBytes + 64'000; ++n) {
            // The kind cycles through 0 to 4. The seed n * 7919 + i differs for every line as long
            // as there are fewer than 7,919 logs.
            bytes +=
                QByteArray::fromStdString(ClaudeCorpusGenerator::sampleLine(int(n % 5), n * 7919 + std::uint64_t(i)));
            bytes += '\n';
        }
        writeFile(folder + QStringLiteral("/session-%1.jsonl").arg(i), bytes);
    }
}

// A /proc of `count` processes with their executable and name; every hundredth an agent.
void writeProcesses(const QString &root, int count) {
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QLatin1Char('/') + QString::number(1000 + i);
        QDir().mkpath(folder);
        // With 1,000 processes, i = 0, 100, 200... gives 10 claude and i = 50, 150... gives 10
        // codex; the others share 37 program names.
        const QString program = i % 100 == 0    ? QStringLiteral("claude")
                                : i % 100 == 50 ? QStringLiteral("codex")
                                                : QStringLiteral("program-%1").arg(i % 37);
        const QByteArray target = QFile::encodeName(QStringLiteral("/usr/bin/") + program);
        // The link's target need not exist, since symlink() stores the path without looking it up.
        if (::symlink(target.constData(), QFile::encodeName(folder + QStringLiteral("/exe")).constData()) != 0)
            throw std::runtime_error("cannot link " + folder.toStdString());
        writeFile(folder + QStringLiteral("/comm"), program.toUtf8() + '\n');
    }
}

// Processor time of the calling thread alone, in nanoseconds: work done on other threads does not
// show in it.
qint64 threadCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double milliseconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

} // namespace

int AwakeEngineBench::run(const QStringList &arguments, QTextStream &out) {
    // A negative answer tells runBenchCommands to try the next command.
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("awake-engine"))
        return -1;
    const int processes = option(arguments, QStringLiteral("--processes"), QStringLiteral("1000")).toInt();
    const int logs = option(arguments, QStringLiteral("--logs"), QStringLiteral("200")).toInt();
    // A KB is 1,000 bytes here, so the default of 512 gives 512,000.
    const qint64 tail = option(arguments, QStringLiteral("--tail-kb"), QStringLiteral("512")).toLongLong() * 1000;
    // At least one run, because front() and the median below read from the vectors of times.
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("50")).toInt());
    if (tail != LiveActivityWatcher::keepAwakePrimeTail)
        out << "note: the engine primes " << LiveActivityWatcher::keepAwakePrimeTail << " bytes of each log\n";

    // Declared before the engine and the live system, so it is destroyed after them and the files
    // stay in place while they exist.
    QTemporaryDir folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString proc = folder.filePath(QStringLiteral("proc"));
    writeLogs(home, logs, tail);
    writeProcesses(proc, processes);

    // The live machine over the fake /proc, with buses that lead nowhere: the bench never touches the
    // machine's own sleep locks.
    const QByteArray nowhere = "unix:path=" + QFile::encodeName(folder.filePath(QStringLiteral("no-bus")));
    // These change the environment of the whole process and must come before the live system is
    // built.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere);
    AwakeLiveSystem::Options options;
    options.procRoot = proc;
    options.sysRoot = folder.filePath(QStringLiteral("sys"));
    AwakeLiveSystem live(options);
    platform::Preferences preferences(folder.filePath(QStringLiteral("preferences.json")));
    platform::SystemClock clock;
    AwakeEngine engine(live.system(), preferences, QString(), clock);
    const platform::ProcessTable table(proc);

    // The heartbeat fires on every turn of the event loop; the longest gap between two beats bounds the
    // longest step the main thread took meanwhile. On a busy machine the wall-clock gap also holds the waits
    // for a free core, so the thread's processor time between beats is given too.
    QElapsedTimer beat;
    qint64 longestGap = 0;
    qint64 longestCpuGap = 0;
    qint64 lastCpu = threadCpu();
    QTimer heartbeat;
    // An interval of 0 makes the timer fire each time the loop has handled its pending events.
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, beat.nsecsElapsed());
        const qint64 cpu = threadCpu();
        longestCpuGap = std::max(longestCpuGap, cpu - lastCpu);
        lastCpu = cpu;
        beat.restart();
    });
    QElapsedTimer priming;
    priming.start();
    beat.start();
    heartbeat.start();
    QElapsedTimer starting;
    starting.start();
    engine.start(home);
    // start() is called directly, outside the event loop, so it is timed on its own.
    const qint64 startTime = starting.nsecsElapsed();
    // The heartbeat times the steps after start(), which runs before the loop turns again.
    longestGap = 0;
    longestCpuGap = 0;
    lastCpu = threadCpu();
    beat.restart();
    LiveActivityWatcher *watcher = engine.watcher();
    if (watcher == nullptr) {
        out << "awake-engine: the engine has no watcher\n";
        return 1;
    }
    bool primed = false;
    QObject::connect(watcher, &LiveActivityWatcher::primed, [&] { primed = true; });
    // Both conditions must hold: the signal has come and the watcher reports no priming left. The
    // heartbeat keeps the loop supplied with events, so the wait for more does not sleep for long.
    while (!primed || watcher->isPriming())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // This span began before start() and so includes it.
    const qint64 primingTime = priming.nsecsElapsed();
    heartbeat.stop();

    std::vector<qint64> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        engine.evaluate();
        times.push_back(timer.nsecsElapsed());
    }
    // Sorting puts the fastest run first and the median at size / 2: of 50 runs, index 25.
    std::sort(times.begin(), times.end());
    std::vector<qint64> scans;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Called on this thread, so the figure is the cost of the scan without any hand-over to a
        // worker.
        const auto listed = table.processes();
        scans.push_back(timer.nsecsElapsed());
        if (listed.isEmpty())
            return 1;
    }
    std::sort(scans.begin(), scans.end());
    out << "awake-engine: start (its first evaluation included) " << QString::number(milliseconds(startTime), 'f', 2)
        << " ms\n";
    out << "  " << logs << " logs primed (" << LiveActivityWatcher::keepAwakePrimeTail / 1000 << " KB tails) in "
        << QString::number(milliseconds(primingTime), 'f', 0) << " ms; longest main-thread step after start "
        << QString::number(milliseconds(longestGap), 'f', 2) << " ms ("
        << QString::number(milliseconds(longestCpuGap), 'f', 2) << " ms of processor time)\n";
    // The count comes from one more scan, made after all timing is over.
    out << "  evaluation over " << table.processes().size() << " processes: fastest "
        << QString::number(milliseconds(times.front()), 'f', 2) << " ms, median "
        << QString::number(milliseconds(times[times.size() / 2]), 'f', 2) << " ms of " << repeat
        << "; the /proc scan (on a worker): fastest " << QString::number(milliseconds(scans.front()), 'f', 2)
        << " ms, median " << QString::number(milliseconds(scans[scans.size() / 2]), 'f', 2) << " ms\n";
    return 0;
}

} // namespace tarnwick::bench
