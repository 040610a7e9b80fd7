/*
 * Measures how fast AwakeSessionTracker takes in log lines that are already in memory, so that
 * disk reads stay out of the figures. run() loads and splits every file first, gathers the lines
 * without markers, then times passes over all lines and over those alone. The lines are views into
 * the bytes held by each Log, and each Plain points at its Log, so the logs must stay unchanged
 * from the split to the last pass.
 */
#include "AwakeLinesBench.h"

#include "awake/AwakeSessionTracker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwick::bench {

namespace {

struct Log {
    QString path;
    bool codex = false;
    QByteArray bytes;
    // Views into `bytes`, which must not be modified once they are made. Moving a Log keeps them
    // valid, as a QByteArray hands over its heap buffer.
    std::vector<std::string_view> lines;
};

// Empty lines are kept and the line feeds dropped: "a\n\nb" gives "a" and "", while "b" is left
// out for want of a line feed.
void splitLines(Log &log) {
    std::string_view rest(log.bytes.constData(), std::size_t(log.bytes.size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // an incomplete last line is not handed on
        log.lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
}

// Whether a line carries none of the markers a tracker looks for: it is dropped after the byte search.
bool markerFree(std::string_view line, bool codex) {
    // The first marker has no closing quote, so it matches every type that begins with
    // api-request.
    static constexpr std::string_view claude[] = {"\"type\":\"api-request", "\"type\":\"user\"",
                                                  "\"type\":\"assistant\"", "\"type\":\"system\""};
    static constexpr std::string_view others[] = {"\"type\":\"response_item\"", "\"type\":\"event_msg\"",
                                                  "\"type\":\"session_meta\""};
    for (const std::string_view marker :
         codex ? std::span<const std::string_view>(others) : std::span<const std::string_view>(claude)) {
        if (line.find(marker) != std::string_view::npos)
            return false;
    }
    return true;
}

// Seconds for one pass of every line through a fresh tracker; `entries` gets the entries it made.
double pass(const std::vector<Log> &logs, qsizetype &entries) {
    // A new tracker for each pass, so that no pass profits from what an earlier one stored.
    AwakeSessionTracker tracker;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QElapsedTimer timer;
    timer.start();
    for (const Log &log : logs) {
        for (const std::string_view line : log.lines) {
            if (log.codex)
                tracker.ingestCodex(line, log.path, now);
            else
                tracker.ingestClaude(line, log.path, now);
        }
    }
    // Read before the entries are counted, to keep that out of the time.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    entries = tracker.entries.size();
    return seconds;
}

// A line without markers and the log it came from.
struct Plain {
    // Points into the vector of logs, which must not grow while a Plain is in use.
    const Log *log;
    std::string_view line;
};

// Seconds for `rounds` passes over the lines without markers alone.
double plainPass(const std::vector<Plain> &lines, int rounds) {
    // One tracker serves all the rounds, and its construction is not timed.
    AwakeSessionTracker tracker;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        for (const Plain &plain : lines) {
            if (plain.log->codex)
                tracker.ingestCodex(plain.line, plain.log->path, now);
            else
                tracker.ingestClaude(plain.line, plain.log->path, now);
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int AwakeLinesBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("awake-lines"))
        return -1;
    std::vector<Log> logs;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        QFile file(arguments.at(i));
        if (!file.open(QIODevice::ReadOnly)) {
            out << "cannot read " << arguments.at(i) << "\n";
            return 1;
        }
        Log &log = logs.emplace_back();
        log.path = arguments.at(i);
        // The slash in front is required: a relative argument such as .codex/a.jsonl is taken as a
        // Claude Code log.
        log.codex = log.path.contains(QLatin1String("/.codex/"));
        log.bytes = file.readAll();
        splitLines(log);
    }
    if (logs.empty()) {
        out << "usage: tarnwick-bench awake-lines FILE...\n";
        return 2;
    }
    std::vector<Plain> plain;
    double allBytes = 0, plainBytes = 0, claudeBytes = 0, codexBytes = 0;
    std::int64_t allLines = 0;
    for (const Log &log : logs) {
        for (const std::string_view line : log.lines) {
            // The 1 is for the line feed that splitLines() removed.
            allBytes += double(line.size() + 1);
            (log.codex ? codexBytes : claudeBytes) += double(line.size() + 1);
            ++allLines;
            if (markerFree(line, log.codex)) {
                plain.push_back(Plain{&log, line});
                plainBytes += double(line.size() + 1);
            }
        }
    }
    qsizetype entries = 0;
    double best = 1e30;
    // The fastest of three passes is the one least disturbed by other work on the machine.
    for (int r = 0; r < 3; ++r)
        best = std::min(best, pass(logs, entries));
    // The lines without markers are few: go over them often enough to time a few hundred megabytes.
    const int rounds = plainBytes > 0 ? std::max(1, int(300e6 / plainBytes)) : 0;
    // With 6 MB of such lines there are 50 rounds; with 400 MB the quotient of 0.75 is cut to 0
    // and raised to 1. Without any such line rounds is 0, the loop is skipped and the rate below
    // comes out as 0.
    double bestPlain = 1e30;
    for (int r = 0; r < 3 && rounds > 0; ++r)
        bestPlain = std::min(bestPlain, plainPass(plain, rounds));
    // Megabytes of 1,000,000 bytes, as a whole number; a time of 0 gives 0 instead of a division
    // by zero.
    const auto rate = [](double bytes, double seconds) {
        return QString::number(seconds > 0 ? bytes / seconds / 1e6 : 0, 'f', 0);
    };
    out << "awake-lines: " << logs.size() << " logs (" << QString::number(claudeBytes / 1e6, 'f', 1)
        << " MB Claude Code, " << QString::number(codexBytes / 1e6, 'f', 1) << " MB Codex), " << allLines << " lines, "
        << entries << " entries\n";
    out << "  all lines: " << QString::number(best, 'f', 3) << " s, " << rate(allBytes, best) << " MB/s on one core\n";
    out << "  lines without markers: " << plain.size() << " lines, " << QString::number(plainBytes / 1e6, 'f', 1)
        << " MB, " << rate(plainBytes * rounds, bestPlain) << " MB/s over " << rounds << " rounds\n";
    return 0;
}

} // namespace tarnwick::bench
