#include "TeamScanBench.h"

#include "crew/team/TeamScanner.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr int kAgents = 8;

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

void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Transcripts as Claude Code writes them: a first line with the working folder, then user and tool lines
// without usage and assistant lines with it, dated `time`.
bool makeCorpus(const QString &claude, int files, qint64 bytes, const QDateTime &time, QTextStream &out) {
    for (int agent = 0; agent < kAgents; ++agent) {
        if (!writeFile(claude + QStringLiteral("/agents/agent%1.md").arg(agent),
                       "---\nname: agent" + QByteArray::number(agent) + "\ndescription: bench\n---\nBench.\n"))
            return false;
    }
    const QByteArray stamp = time.toString(Qt::ISODateWithMs).toUtf8();
    const QByteArray assistant =
        R"({"type":"assistant","timestamp":")" + stamp +
        R"(","message":{"model":"claude-sonnet-4","content":[{"type":"text","text":")" + QByteArray(300, 'a') +
        R"("}],"usage":{"input_tokens":120,"output_tokens":40,"cache_read_input_tokens":9000}}})" + '\n';
    const QByteArray user = R"({"type":"user","timestamp":")" + stamp +
                            R"(","message":{"role":"user","content":[{"type":"tool_result","content":")" +
                            QByteArray(900, 'u') + R"("}]}})" + '\n';
    const qint64 perFile = bytes / files;
    for (int index = 0; index < files; ++index) {
        const QString folder =
            claude + QStringLiteral("/projects/-home-u-code-p%1/s%2/subagents").arg(index % 40).arg(index % 200);
        if (!QDir().mkpath(folder)) {
            out << "cannot create " << folder << "\n";
            return false;
        }
        QByteArray text = R"({"type":"user","cwd":"/home/u/code/p)" + QByteArray::number(index % 40) + "\"}\n";
        while (text.size() < perFile)
            text += (text.size() / 1000) % 3 == 0 ? assistant : user;
        const QString base = folder + QStringLiteral("/agent-%1").arg(index);
        if (!writeFile(base + QStringLiteral(".jsonl"), text) ||
            !writeFile(base + QStringLiteral(".meta.json"),
                       R"({"agentType":"agent)" + QByteArray::number(index % kAgents) + "\"}")) {
            out << "cannot write in " << folder << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

int TeamScanBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.at(1) != QStringLiteral("team-scan"))
        return -1;
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench team-scan HOME [--files N] [--size-mb N] [--repeat N]\n";
        return 2;
    }
    const QString claude = QDir::cleanPath(arguments.at(2)) + QStringLiteral("/.claude");
    const int files = std::max(1, option(arguments, QStringLiteral("--files"), QStringLiteral("1500")).toInt());
    const qint64 megabytes = std::max(1, option(arguments, QStringLiteral("--size-mb"), QStringLiteral("300")).toInt());
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!QFileInfo::exists(claude + QStringLiteral("/projects"))) {
        out << "generating " << files << " transcripts, " << megabytes << " MB, under " << claude << "\n";
        out.flush();
        if (!QDir().mkpath(claude + QStringLiteral("/agents")) ||
            !makeCorpus(claude, files, megabytes * 1000 * 1000, now.addSecs(-3600), out))
            return 1;
    }

    TeamScanner::Cache cache;
    resetPeak();
    const std::int64_t before = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const TeamSnapshot first = TeamScanner::scan(claude, now, &cache);
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    const std::int64_t growth = statusKiB("VmHWM") - before;
    std::int64_t tokens = 0;
    for (const TeamMember &member : first.members)
        tokens += member.usage.tokens;

    std::vector<double> rescans;
    for (int run = 0; run < repeat; ++run) {
        timer.restart();
        TeamScanner::scan(claude, now, &cache);
        rescans.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(rescans.begin(), rescans.end());
    out << "team-scan: " << first.members.size() << " members, " << tokens << " tokens, " << cache.count()
        << " transcripts cached\n"
        << "first scan: " << firstMs << " ms (target under 1000), peak memory growth " << growth
        << " KiB (target under 65536)\n"
        << "unchanged rescan: median " << rescans[rescans.size() / 2] << " ms over " << repeat
        << " (target under 10)\n";
    return 0;
}

} // namespace tarnwick::bench
