#include "ClaudeScanBench.h"

#include "ClaudeCorpusGenerator.h"

#include "usage/ClaudeScannerCache.h"
#include "usage/ClaudeSessionScan.h"
#include "usage/SessionImportItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

// A value of /proc/self/status in kibibytes ("VmRSS", "VmHWM").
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

// Starts the peak-memory mark afresh at the current resident size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double mib(std::int64_t kib) {
    return double(kib) / 1024.0;
}

QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

ClaudeSessionScan::Options scanOptions(const QString &home, int threads) {
    ClaudeSessionScan::Options options;
    options.projectsDir = QDir::cleanPath(home) + QStringLiteral("/.claude/projects");
    options.home = QDir::cleanPath(home);
    options.threads = threads;
    return options;
}

double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int corpus(const QStringList &arguments, QTextStream &out) {
    ClaudeCorpusGenerator::Options options;
    options.home = arguments.at(2);
    options.totalBytes = option(arguments, QStringLiteral("--size-mb"), QStringLiteral("500")).toLongLong() * 1000000;
    options.files = option(arguments, QStringLiteral("--files"), QStringLiteral("400")).toInt();
    options.seed = option(arguments, QStringLiteral("--seed"), QStringLiteral("1")).toULongLong();
    QElapsedTimer timer;
    timer.start();
    const auto summary = ClaudeCorpusGenerator::generate(options);
    out << "claude-corpus: " << summary.files << " logs (" << summary.subagentFiles << " of subagents) in "
        << summary.projects << " projects, " << summary.lines << " lines, " << summary.bytes << " bytes ("
        << QString::number(double(summary.bytes) / 1e6, 'f', 1) << " MB), largest "
        << QString::number(double(summary.largestFile) / 1e6, 'f', 1) << " MB, written in "
        << QString::number(seconds(timer), 'f', 2) << " s\n";
    return 0;
}

int scan(const QStringList &arguments, QTextStream &out) {
    const int threads = option(arguments, QStringLiteral("--threads"), QStringLiteral("0")).toInt();
    auto options = scanOptions(arguments.at(2), threads);
    const int chunkKiB = option(arguments, QStringLiteral("--chunk-kib"), QStringLiteral("0")).toInt();
    if (chunkKiB > 0)
        options.chunkSize = std::size_t(chunkKiB) << 10;
    const std::int64_t idle = statusKiB("VmRSS");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const auto result = ClaudeSessionScan::run(options, {}, std::nullopt);
    const double elapsed = seconds(timer);
    const std::int64_t peak = statusKiB("VmHWM");
    if (!result.listed) {
        out << "claude-scan: no readable folder " << options.projectsDir << "\n";
        return 1;
    }
    const int workers = threads > 0 ? threads : QThread::idealThreadCount();
    out << "claude-scan: " << result.stats.logsSeen << " logs, " << result.stats.logsRead << " read, "
        << result.stats.bytesRead << " bytes in " << QString::number(elapsed, 'f', 3)
        << " s = " << QString::number(double(result.stats.bytesRead) / elapsed / 1e6, 'f', 0) << " MB/s with "
        << workers << (workers == 1 ? " thread" : " threads") << "; " << result.records.size()
        << " records; peak memory " << QString::number(mib(peak - idle), 'f', 1) << " MiB above the idle "
        << QString::number(mib(idle), 'f', 1) << " MiB\n";

    // What an upload would encode: batches of 500.
    timer.restart();
    std::int64_t bodyBytes = 0;
    const std::span<const SessionImportItem> records(result.records);
    for (std::size_t at = 0; at < records.size(); at += 500) {
        const auto body =
            SessionImportPayload::encode(records.subspan(at, std::min<std::size_t>(500, records.size() - at)));
        bodyBytes += body ? body->size() : 0;
    }
    out << "claude-scan: upload bodies " << bodyBytes << " bytes encoded in "
        << QString::number(seconds(timer) * 1000, 'f', 1) << " ms\n";
    return 0;
}

// A realistic assistant line of the given session, to append.
std::string lineOfSession(const std::string &sessionId) {
    std::string line = ClaudeCorpusGenerator::sampleLine(1, 42);
    const std::string key = "\"sessionId\":\"";
    const auto at = line.find(key);
    if (at != std::string::npos)
        line.replace(at + key.size(), 36, sessionId);
    return line;
}

int rescan(const QStringList &arguments, QTextStream &out) {
    const int threads = option(arguments, QStringLiteral("--threads"), QStringLiteral("0")).toInt();
    const auto options = scanOptions(arguments.at(2), threads);
    ClaudeScannerCache cache;

    QElapsedTimer timer;
    timer.start();
    auto first = ClaudeSessionScan::run(options, std::move(cache.files), std::nullopt);
    const double firstSeconds = seconds(timer);
    if (!first.listed) {
        out << "claude-rescan: no readable folder " << options.projectsDir << "\n";
        return 1;
    }
    cache.files = std::move(first.files);
    ClaudeSessionScan::markUploaded(cache.files, first.sent); // as after an accepted upload
    out << "claude-rescan: first scan " << first.stats.bytesRead << " bytes in "
        << QString::number(firstSeconds, 'f', 3) << " s, " << first.records.size() << " records\n";

    // The scanner writes its cache at the end of every scan and reads it at launch (best of five each).
    QByteArray encoded;
    double encodeSeconds = 1e9;
    double decodeSeconds = 1e9;
    bool same = true;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        encoded = cache.encode();
        encodeSeconds = std::min(encodeSeconds, seconds(timer));
        timer.restart();
        const auto decoded = ClaudeScannerCache::load(encoded);
        decodeSeconds = std::min(decodeSeconds, seconds(timer));
        same = same && decoded.cache == cache;
    }
    out << "claude-rescan: cache file " << encoded.size() << " bytes, encoded in "
        << QString::number(encodeSeconds * 1000, 'f', 1) << " ms, decoded in "
        << QString::number(decodeSeconds * 1000, 'f', 1) << " ms" << (same ? "" : " (MISMATCH)") << "\n";

    const auto once = [&](ClaudeSessionScan::Stats &stats, std::size_t &records) {
        QElapsedTimer t;
        t.start();
        auto result = ClaudeSessionScan::run(options, std::move(cache.files), std::move(cache.worktreeProjects));
        const double s = seconds(t);
        cache.files = std::move(result.files);
        cache.worktreeProjects = std::move(result.worktreeProjects);
        ClaudeSessionScan::markUploaded(cache.files, result.sent);
        stats = result.stats;
        records = result.records.size();
        return s;
    };

    std::vector<double> unchanged;
    std::int64_t unchangedBytes = 0;
    std::size_t unchangedRecords = 0;
    // TARNWICK_BENCH_RESCANS sets how many (for profiling); 21 by default.
    const int asked = qEnvironmentVariableIntValue("TARNWICK_BENCH_RESCANS");
    const int rescans = asked > 0 ? asked : 21;
    for (int i = 0; i < rescans; ++i) {
        ClaudeSessionScan::Stats stats;
        unchanged.push_back(once(stats, unchangedRecords));
        unchangedBytes += stats.bytesRead;
    }
    out << "claude-rescan: unchanged rescan median " << QString::number(median(unchanged) * 1000, 'f', 2) << " ms (min "
        << QString::number(*std::min_element(unchanged.begin(), unchanged.end()) * 1000, 'f', 2) << ", max "
        << QString::number(*std::max_element(unchanged.begin(), unchanged.end()) * 1000, 'f', 2) << ") over "
        << unchanged.size() << " rescans, " << unchangedBytes << " bytes read, " << unchangedRecords << " records\n";

    // One line appended to the largest parent log.
    QString target;
    std::int64_t largest = -1;
    for (const auto &[path, state] : cache.files) {
        if (!path.contains(QStringLiteral("/subagents/")) && state.size > largest && state.sessionId) {
            largest = state.size;
            target = path;
        }
    }
    if (target.isEmpty()) {
        out << "claude-rescan: no session log to append to\n";
        return 1;
    }
    const std::string stem = QFileInfo(target).completeBaseName().toStdString();
    std::vector<double> appended;
    std::int64_t appendedBytes = 0;
    std::size_t appendedRecords = 0;
    std::int64_t lineBytes = 0;
    for (int i = 0; i < 9; ++i) {
        const std::string line = lineOfSession(stem);
        QFile file(target);
        if (!file.open(QIODevice::Append) || file.write(line.data(), qint64(line.size())) != qint64(line.size()))
            return 1;
        file.close();
        lineBytes = std::int64_t(line.size());
        ClaudeSessionScan::Stats stats;
        appended.push_back(once(stats, appendedRecords));
        appendedBytes = stats.bytesRead;
    }
    out << "claude-rescan: rescan after appending one line (" << lineBytes << " bytes) to a "
        << QString::number(double(largest) / 1e6, 'f', 1) << " MB log: median "
        << QString::number(median(appended) * 1000, 'f', 2) << " ms, " << appendedBytes << " bytes read, "
        << appendedRecords << " record\n";
    return 0;
}

} // namespace

int ClaudeScanBench::run(const QStringList &arguments, QTextStream &out) {
    const QString command = arguments.value(1);
    if (command != QLatin1String("claude-corpus") && command != QLatin1String("claude-scan") &&
        command != QLatin1String("claude-rescan"))
        return -1;
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench " << command << " HOME [options]\n";
        return 2;
    }
    if (command == QLatin1String("claude-corpus"))
        return corpus(arguments, out);
    if (command == QLatin1String("claude-scan"))
        return scan(arguments, out);
    return rescan(arguments, out);
}

} // namespace tarnwick::bench
