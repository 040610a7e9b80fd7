#include "ClaudeScanBench.h"

#include "ClaudeCorpusGenerator.h"

#include "usage/ClaudeCacheJournal.h"
#include "usage/ClaudeScannerCache.h"
#include "usage/ClaudeSessionScan.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/SessionImportItem.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fstream>
#include <iterator>
#include <optional>
#include <sched.h>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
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
    options.keepRecords = false; // as the scanner runs it
    return options;
}

double seconds(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// The processor time of the whole process so far, every thread's: on a busy machine it leaves out the waits for a
// free core, which the wall-clock figures count.
double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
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
    options.shortLines = arguments.contains(QStringLiteral("--short-lines"));
    options.codexBytes = option(arguments, QStringLiteral("--codex-mb"), QStringLiteral("0")).toLongLong() * 1000000;
    QElapsedTimer timer;
    timer.start();
    const auto summary = ClaudeCorpusGenerator::generate(options);
    out << "claude-corpus: " << summary.files << " logs (" << summary.subagentFiles << " of subagents) in "
        << summary.projects << " projects, " << summary.lines << " lines, " << summary.bytes << " bytes ("
        << QString::number(double(summary.bytes) / 1e6, 'f', 1) << " MB), largest "
        << QString::number(double(summary.largestFile) / 1e6, 'f', 1) << " MB";
    if (summary.codexFiles > 0) {
        out << "; " << summary.codexFiles << " Codex logs, " << summary.codexLines << " lines, "
            << QString::number(double(summary.codexBytes) / 1e6, 'f', 1) << " MB";
    }
    out << ", written in " << QString::number(seconds(timer), 'f', 2) << " s\n";
    return 0;
}

// What the scanner does after the file work of a scan, as it does it: one record per session, the upload
// bodies in batches, the logs behind them marked as sent (as after an accepted upload), then the cache tidied,
// stamped and saved to its files on a thread of its own, which the scan does not wait for (`saving`; its seconds
// go to `cacheSeconds` once it is joined). The upload itself is left out.
struct AfterPass {
    double records = 0;
    double bodies = 0;
    std::int64_t bodyBytes = 0;
    std::size_t recordCount = 0;
    std::int64_t peakBeforeCacheKiB = 0; // the peak resident size once the bodies were built
    std::thread saving;
};

AfterPass finishLikeTheScanner(ClaudeSessionScan::Result &result, ClaudeScannerCache &cache, const QString &cachePath,
                               double &cacheSeconds) {
    AfterPass after;
    QElapsedTimer timer;
    timer.start();
    result.encoded = ClaudeSessionScan::deduplicatedBySession(std::move(result.encoded));
    after.recordCount = result.encoded.size();
    after.records = seconds(timer);

    // One batch at a time, each body released once it would have been sent.
    timer.restart();
    const std::span<const EncodedSession> records(result.encoded);
    for (std::size_t at = 0; at < records.size(); at += ClaudeSessionScanner::batchSize) {
        const auto body = SessionImportPayload::join(
            records.subspan(at, std::min<std::size_t>(ClaudeSessionScanner::batchSize, records.size() - at)));
        after.bodyBytes += body ? body->size() : 0;
    }
    result.encoded = {};
    after.bodies = seconds(timer);
    after.peakBeforeCacheKiB = statusKiB("VmHWM");

    cache.files = std::move(result.files);
    cache.worktreeProjects = std::move(result.worktreeProjects);
    ClaudeSessionScan::markUploaded(cache.files, result.sent);
    after.saving = std::thread([&cache, cachePath, &cacheSeconds] {
        QElapsedTimer saveTimer;
        saveTimer.start();
        ClaudeSessionScan::removeMissing(cache.files);
        cache.lastScanUnixMs = QDateTime::currentMSecsSinceEpoch();
        ClaudeCacheJournal::save(cache, cachePath);
        cacheSeconds = seconds(saveTimer);
    });
    return after;
}

// Bytes this process has handed to write calls so far ("wchar" of /proc/self/io).
std::int64_t bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            return value;
    }
    return 0;
}

// Every log under the projects folder, subagent logs included, with its size.
std::vector<std::pair<QString, std::int64_t>> allLogs(const QString &projectsDir) {
    std::vector<std::pair<QString, std::int64_t>> logs;
    QDirIterator it(projectsDir, {QStringLiteral("*.jsonl")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        logs.emplace_back(it.filePath(), it.fileInfo().size());
    }
    std::sort(logs.begin(), logs.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return logs;
}

struct Bare {
    double seconds = 0;
    std::int64_t bytes = 0;
    std::int64_t lines = 0;
    std::int64_t tokens = 0;
};

// The floor: the same logs read the way the scanner reads them (chunks of 64 KiB through a buffer of a few
// chunks) and each line handed to simdjson's on-demand parser, which touches only the four token counts of its
// message's usage. Same number of threads.
Bare barePass(const std::vector<std::pair<QString, std::int64_t>> &logs, int threads) {
    namespace od = simdjson::ondemand;
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> bytes{0}, lines{0}, tokens{0};
    const auto work = [&] {
        od::parser parser;
        constexpr std::size_t chunk = std::size_t(64) << 10;
        std::vector<char> buffer(4 * chunk + simdjson::SIMDJSON_PADDING);
        std::int64_t myBytes = 0, myLines = 0, myTokens = 0;
        for (std::size_t at = next.fetch_add(1); at < logs.size(); at = next.fetch_add(1)) {
            const int fd = ::open(QFile::encodeName(logs[at].first).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::size_t filled = 0, begin = 0;
            std::int64_t offset = 0;
            for (;;) {
                if (buffer.size() - simdjson::SIMDJSON_PADDING - filled < chunk) {
                    std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
                    filled -= begin;
                    begin = 0;
                    if (buffer.size() - simdjson::SIMDJSON_PADDING - filled < chunk)
                        buffer.resize(buffer.size() * 2);
                }
                const ssize_t got = ::pread(fd, buffer.data() + filled, chunk, offset);
                if (got <= 0)
                    break;
                offset += got;
                myBytes += got;
                filled += std::size_t(got);
                for (;;) {
                    const void *found = std::memchr(buffer.data() + begin, '\n', filled - begin);
                    if (found == nullptr)
                        break;
                    const std::size_t end = std::size_t(static_cast<const char *>(found) - buffer.data());
                    ++myLines;
                    od::document document;
                    od::object object;
                    od::value message;
                    od::object usage;
                    if (parser.iterate(buffer.data() + begin, end - begin, buffer.size() - begin).get(document) ==
                            simdjson::SUCCESS &&
                        document.get_object().get(object) == simdjson::SUCCESS &&
                        object.find_field_unordered("message").get(message) == simdjson::SUCCESS &&
                        message.find_field_unordered("usage").get_object().get(usage) == simdjson::SUCCESS) {
                        for (const char *key : {"input_tokens", "output_tokens", "cache_read_input_tokens",
                                                "cache_creation_input_tokens"}) {
                            std::int64_t count = 0;
                            if (usage.find_field_unordered(key).get_int64().get(count) == simdjson::SUCCESS)
                                myTokens += count;
                        }
                    }
                    begin = end + 1;
                }
            }
            ::close(fd);
        }
        bytes += myBytes;
        lines += myLines;
        tokens += myTokens;
    };
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
    return {seconds(timer), bytes.load(), lines.load(), tokens.load()};
}

QString rate(std::int64_t bytes, double s) {
    return QString::number(double(bytes) / s / 1e6, 'f', 0) + QStringLiteral(" MB/s");
}

QString ms(double s) {
    return QString::number(s * 1000, 'f', 1) + QStringLiteral(" ms");
}

// Seconds since this process was started, to the clock tick the kernel counts its start in (nothing when unknown).
std::optional<double> secondsSinceStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may hold anything; the start is the 22nd.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index != 22)
            continue;
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        const long ticks = ::sysconf(_SC_CLK_TCK);
        if (ticks <= 0)
            return std::nullopt;
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - std::stod(field) / double(ticks);
    }
    return std::nullopt;
}

// The cache files of a bench run, beside the corpus as the app's lie beside the user's logs.
QString benchCachePath(const QString &home) {
    const QString folder = QDir::cleanPath(home) + QStringLiteral("/.cache/tarnwick-bench");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/claude-scanner-cache.json");
    QFile::remove(path);
    QFile::remove(ClaudeCacheJournal::journalPath(path));
    return path;
}

struct ScanTimes {
    double whole = 0;
    double bare = 0;
    double wholeCpu = 0; // processor seconds
    double bareCpu = 0;
    double busyCores = 0;   // processor time over wall time of the file work
    double untilUpload = 0; // the file work, the records and the bodies: what the upload waits for
    double withSave = 0;    // until the cache saved after the scan is on disk
};

// One whole first scan and one bare pass after it; answers their seconds (nothing when the folder cannot be read).
std::optional<ScanTimes> scanOnce(const QStringList &arguments, QTextStream &out) {
    const int threads = option(arguments, QStringLiteral("--threads"), QStringLiteral("0")).toInt();
    auto options = scanOptions(arguments.at(2), threads);
    const int chunkKiB = option(arguments, QStringLiteral("--chunk-kib"), QStringLiteral("0")).toInt();
    if (chunkKiB > 0)
        options.chunkSize = std::size_t(chunkKiB) << 10;
    // --part-kib N: the size of the parts large logs are read in by several workers (very large: never parted).
    const qint64 partKiB = option(arguments, QStringLiteral("--part-kib"), QStringLiteral("0")).toLongLong();
    if (partKiB > 0)
        options.partSize = std::size_t(partKiB) << 10;
    const int workers = threads > 0 ? threads : QThread::idealThreadCount();
    const QString cachePath = benchCachePath(arguments.at(2));

    // The tool's own start, before it reads a byte: the loading of its libraries and its set-up (once a run).
    static bool startShown = false;
    if (!std::exchange(startShown, true)) {
        const std::optional<double> since = secondsSinceStart();
        out << "claude-scan: the tool's own start before the first byte read " << ms(processorSeconds())
            << " of processor time, "
            << (since ? ms(*since) + QStringLiteral(" since it was started (to the clock tick)") : QStringLiteral("?"))
            << "\n";
    }

    // The whole first scan, from the listing to the cache on disk and everything released.
    const std::int64_t idle = statusKiB("VmRSS");
    resetPeak();
    const double cpuStart = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    std::optional<ClaudeSessionScan::Result> result = ClaudeSessionScan::run(options, {}, std::nullopt);
    const double fileWork = seconds(timer);
    const double fileWorkCpu = processorSeconds() - cpuStart;
    const std::int64_t peakFileWork = statusKiB("VmHWM");
    if (!result->listed) {
        out << "claude-scan: no readable folder " << options.projectsDir << "\n";
        return std::nullopt;
    }
    const ClaudeSessionScan::Stats stats = result->stats;
    std::optional<ClaudeScannerCache> cache{std::in_place};
    double cacheSeconds = 0;
    AfterPass after = finishLikeTheScanner(*result, *cache, cachePath, cacheSeconds);
    QElapsedTimer teardownTimer;
    teardownTimer.start();
    result.reset(); // what the scan leaves behind; the scanner keeps the cache for the next scan
    const double teardown = seconds(teardownTimer);
    // The scan is done here, its records handed over; the cache is still being saved.
    const double whole = seconds(timer);
    after.saving.join();
    const double withSave = seconds(timer);
    const double wholeCpu = processorSeconds() - cpuStart;
    // The scanner sends the records before it saves the cache, so the upload waits for this much of the scan.
    const double untilUpload = fileWork + after.records + after.bodies;
    const std::int64_t peak = statusKiB("VmHWM");
    const std::int64_t kept = statusKiB("VmRSS");
    // The scanner hands the heap's free pages back after a scan that read a lot; what stays is the cache.
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    const std::int64_t trimmed = statusKiB("VmRSS");
    teardownTimer.restart();
    cache.reset();
    const double cacheTeardown = seconds(teardownTimer);

    out << "claude-scan: " << stats.logsSeen << " logs, " << stats.logsRead << " read, " << stats.bytesRead
        << " bytes, " << workers << (workers == 1 ? " thread" : " threads") << "; whole first scan " << ms(whole)
        << " = " << rate(stats.bytesRead, whole) << " (file work and records " << ms(fileWork) << " keeping "
        << QString::number(fileWorkCpu / fileWork, 'f', 1) << " cores busy"
        << ", one record per session " << ms(after.records) << ", " << after.recordCount << " upload records in "
        << after.bodyBytes << " bytes of bodies " << ms(after.bodies) << ", released " << ms(teardown)
        << "); the cache saved after it on its own thread in " << ms(cacheSeconds) << ", done " << ms(withSave - whole)
        << " after the scan; peak memory " << QString::number(mib(peak - idle), 'f', 1) << " MiB above the idle "
        << QString::number(mib(idle), 'f', 1) << " MiB (" << QString::number(mib(peakFileWork - idle), 'f', 1)
        << " MiB by the end of the file work, " << QString::number(mib(after.peakBeforeCacheKiB - idle), 'f', 1)
        << " MiB once the bodies were built), " << QString::number(mib(kept - idle), 'f', 1)
        << " MiB kept with the cache, " << QString::number(mib(trimmed - idle), 'f', 1)
        << " MiB once the heap is trimmed (released at exit in " << ms(cacheTeardown) << ")\n";

    const auto logs = allLogs(options.projectsDir);
    const double bareCpuStart = processorSeconds();
    const Bare bare = barePass(logs, workers);
    const double bareCpu = processorSeconds() - bareCpuStart;
    out << "claude-scan: bare on-demand pass over the usage fields " << ms(bare.seconds) << " = "
        << rate(bare.bytes, bare.seconds) << " (" << bare.lines << " lines, " << bare.bytes
        << " bytes); whole scan / bare = " << QString::number(whole / bare.seconds, 'f', 2)
        << ", with the cache saved / bare = " << QString::number(withSave / bare.seconds, 'f', 2)
        << ", until the upload could go / bare = " << QString::number(untilUpload / bare.seconds, 'f', 2)
        << "; processor time whole " << ms(wholeCpu) << ", bare " << ms(bareCpu) << ", whole / bare "
        << QString::number(wholeCpu / bareCpu, 'f', 2) << "\n";
    return ScanTimes{whole, bare.seconds, wholeCpu, bareCpu, fileWorkCpu / fileWork, untilUpload, withSave};
}

// Busy and total ticks of each processor, from /proc/stat.
std::vector<std::pair<std::int64_t, std::int64_t>> processorTicks() {
    std::vector<std::pair<std::int64_t, std::int64_t>> ticks;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(line.find(' ')));
        std::int64_t value = 0, total = 0, idle = 0;
        for (int i = 0; fields >> value; ++i) {
            total += value;
            if (i == 3 || i == 4) // idle, iowait
                idle += value;
        }
        ticks.emplace_back(total - idle, total);
    }
    return ticks;
}

// With --pin, the whole process is held to --threads N processors, the N least busy over a quarter of a second,
// so that everything the job runs beside the scan's workers (the cache's encoding threads, say) shares them too.
void holdToProcessors(const QStringList &arguments, QTextStream &out) {
    const int threads = option(arguments, QStringLiteral("--threads"), QStringLiteral("0")).toInt();
    if (threads <= 0 || !arguments.contains(QStringLiteral("--pin")))
        return;
    const auto before = processorTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto after = processorTicks();
    std::vector<std::pair<double, int>> busy;
    for (std::size_t cpu = 0; cpu < std::min(before.size(), after.size()); ++cpu) {
        const double total = double(after[cpu].second - before[cpu].second);
        busy.emplace_back(total > 0 ? double(after[cpu].first - before[cpu].first) / total : 1.0, int(cpu));
    }
    std::sort(busy.begin(), busy.end());
    cpu_set_t held;
    CPU_ZERO(&held);
    QStringList names;
    for (int i = 0; i < threads && i < int(busy.size()); ++i) {
        CPU_SET(busy[std::size_t(i)].second, &held);
        names << QString::number(busy[std::size_t(i)].second);
    }
    if (::sched_setaffinity(0, sizeof held, &held) != 0)
        out << "claude-scan: could not hold the process to " << threads << " processors\n";
    else
        out << "claude-scan: held to processor(s) " << names.join(QStringLiteral(", ")) << "\n";
}

// The two passes taken in turn, so that both see the machine alike; with --repeat N their medians too.
int scan(const QStringList &arguments, QTextStream &out) {
    holdToProcessors(arguments, out);
    // The structural front end is chosen for the processor at run time; the on-demand walk over its index is the
    // library's portable code whatever the build's flags (compiled for x86-64-v3 it measured no fewer instructions).
    out << "claude-scan: simdjson front end " << QString::fromStdString(simdjson::get_active_implementation()->name())
        << "\n";
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("1")).toInt());
    std::vector<double> wholes, bares, ratios, cpuRatios, busyCores, uploadRatios, savedRatios;
    // Only the first run starts from a fresh process: the memory figures of later ones count from a heap that
    // already holds what the first one freed.
    for (int i = 0; i < repeat; ++i) {
        const auto times = scanOnce(arguments, out);
        if (!times)
            return 1;
        wholes.push_back(times->whole);
        bares.push_back(times->bare);
        ratios.push_back(times->whole / times->bare);
        cpuRatios.push_back(times->wholeCpu / times->bareCpu);
        busyCores.push_back(times->busyCores);
        uploadRatios.push_back(times->untilUpload / times->bare);
        savedRatios.push_back(times->withSave / times->bare);
    }
    if (repeat > 1) {
        out << "claude-scan: medians of " << repeat << ": whole first scan " << ms(median(wholes)) << ", bare pass "
            << ms(median(bares)) << ", whole / bare " << QString::number(median(ratios), 'f', 2)
            << " (in processor time " << QString::number(median(cpuRatios), 'f', 2) << "; with the cache saved "
            << QString::number(median(savedRatios), 'f', 2) << "; until the upload could go "
            << QString::number(median(uploadRatios), 'f', 2) << "); the file work kept "
            << QString::number(median(busyCores), 'f', 1) << " cores busy\n";
    }
    return 0;
}

// The file work of a first scan alone (listing, reads, records), for comparing builds of the parser: its
// fastest and median time over N runs.
int read(const QStringList &arguments, QTextStream &out) {
    const int threads = option(arguments, QStringLiteral("--threads"), QStringLiteral("1")).toInt();
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    const auto options = scanOptions(arguments.at(2), threads);
    std::vector<double> times, cpuTimes;
    std::int64_t bytes = 0;
    // The process's processor time too.
    const auto cpu = processorSeconds;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        const double cpuStart = cpu();
        timer.start();
        const auto result = ClaudeSessionScan::run(options, {}, std::nullopt);
        times.push_back(seconds(timer));
        cpuTimes.push_back(cpu() - cpuStart);
        bytes = result.stats.bytesRead;
    }
    const double fastest = *std::min_element(times.begin(), times.end());
    out << "claude-read: " << bytes << " bytes on " << threads << (threads == 1 ? " thread" : " threads")
        << ": fastest " << ms(fastest) << " = " << rate(bytes, fastest) << ", median " << ms(median(times)) << " of "
        << repeat << "; processor time fastest " << ms(*std::min_element(cpuTimes.begin(), cpuTimes.end()))
        << ", median " << ms(median(cpuTimes)) << "\n";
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
    const QString cachePath = benchCachePath(arguments.at(2));
    ClaudeScannerCache cache;

    // One cycle of the scanner: the file work, then what it does with the result, the cache save included.
    const auto cycle = [&](ClaudeSessionScan::Stats &stats, std::size_t &records, std::int64_t &written) {
        const std::int64_t writtenBefore = bytesWritten();
        QElapsedTimer t;
        t.start();
        {
            auto result = ClaudeSessionScan::run(options, std::move(cache.files), std::move(cache.worktreeProjects));
            stats = result.stats;
            double cacheSeconds = 0;
            AfterPass after = finishLikeTheScanner(result, cache, cachePath, cacheSeconds);
            after.saving.join(); // a cycle counts its writes
            records = after.recordCount;
        }
        const double s = seconds(t);
        written = bytesWritten() - writtenBefore;
        return s;
    };

    ClaudeSessionScan::Stats firstStats;
    std::size_t firstRecords = 0;
    std::int64_t firstWritten = 0;
    const double firstSeconds = cycle(firstStats, firstRecords, firstWritten);
    if (firstStats.logsSeen == 0) {
        out << "claude-rescan: no logs under " << options.projectsDir << "\n";
        return 1;
    }
    out << "claude-rescan: first scan " << firstStats.bytesRead << " bytes in " << QString::number(firstSeconds, 'f', 3)
        << " s, " << firstRecords << " records, " << firstWritten << " bytes written\n";

    // What a launch reads, and what writing the whole cache costs (best of five each).
    double encodeSeconds = 1e9;
    double readSeconds = 1e9;
    QByteArray encoded;
    bool same = true;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        encoded = cache.encode();
        encodeSeconds = std::min(encodeSeconds, seconds(timer));

        timer.restart();
        const auto read = ClaudeCacheJournal::read(cachePath);
        readSeconds = std::min(readSeconds, seconds(timer));
        same = same && read.cache == cache;
    }
    out << "claude-rescan: whole cache " << encoded.size() << " bytes, encoded in " << ms(encodeSeconds)
        << "; read at launch in " << ms(readSeconds) << (same ? "" : " (MISMATCH)") << "\n";

    std::vector<double> unchanged;
    std::int64_t unchangedBytes = 0;
    std::int64_t unchangedWritten = 0;
    std::size_t unchangedRecords = 0;
    // TARNWICK_BENCH_RESCANS sets how many (for profiling); 21 by default.
    const int asked = qEnvironmentVariableIntValue("TARNWICK_BENCH_RESCANS");
    const int rescans = asked > 0 ? asked : 21;
    for (int i = 0; i < rescans; ++i) {
        ClaudeSessionScan::Stats stats;
        std::int64_t written = 0;
        unchanged.push_back(cycle(stats, unchangedRecords, written));
        unchangedBytes += stats.bytesRead;
        unchangedWritten += written;
    }
    out << "claude-rescan: unchanged cycle median " << QString::number(median(unchanged) * 1000, 'f', 2) << " ms (min "
        << QString::number(*std::min_element(unchanged.begin(), unchanged.end()) * 1000, 'f', 2) << ", max "
        << QString::number(*std::max_element(unchanged.begin(), unchanged.end()) * 1000, 'f', 2) << ") over "
        << unchanged.size() << " cycles, " << unchangedBytes << " bytes read, " << unchangedRecords << " records, "
        << unchangedWritten << " bytes written in all\n";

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
    std::vector<double> appendedWritten;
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
        std::int64_t written = 0;
        appended.push_back(cycle(stats, appendedRecords, written));
        appendedWritten.push_back(double(written));
        appendedBytes = stats.bytesRead;
    }
    out << "claude-rescan: cycle after appending one line (" << lineBytes << " bytes) to a "
        << QString::number(double(largest) / 1e6, 'f', 1) << " MB log: median "
        << QString::number(median(appended) * 1000, 'f', 2) << " ms, " << appendedBytes << " bytes read, "
        << appendedRecords << " record, median " << qint64(median(appendedWritten)) << " bytes written (max "
        << qint64(*std::max_element(appendedWritten.begin(), appendedWritten.end())) << ")\n";
    return 0;
}

} // namespace

int ClaudeScanBench::run(const QStringList &arguments, QTextStream &out) {
    const QString command = arguments.value(1);
    if (command != QLatin1String("claude-corpus") && command != QLatin1String("claude-scan") &&
        command != QLatin1String("claude-rescan") && command != QLatin1String("claude-read"))
        return -1;
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench " << command << " HOME [options]\n";
        return 2;
    }
    if (command == QLatin1String("claude-corpus"))
        return corpus(arguments, out);
    if (command == QLatin1String("claude-scan"))
        return scan(arguments, out);
    if (command == QLatin1String("claude-read"))
        return read(arguments, out);
    return rescan(arguments, out);
}

} // namespace tarnwick::bench
