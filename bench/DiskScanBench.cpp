#include "DiskScanBench.h"

#include "disk/DiskScanner.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr qint64 block = 65'536;

QString option(const QStringList &arguments, const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return arguments.at(at + 1);
}

// Bytes this process has read through read(2) and friends so far.
qint64 bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line)) {
        if (line.rfind("rchar:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return 0;
}

// A log of `size` bytes whose only custom title and working folder lie in its first block; the middle is a hole.
bool writeLog(const QString &path, qint64 size, int index) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray start = QStringLiteral(R"({"cwd":"/home/u/code/project%1","type":"user"})"
                                      "\n"
                                      R"({"type":"custom-title","customTitle":"Session %2"})"
                                      "\n")
                           .arg(index % 20)
                           .arg(index)
                           .toUtf8();
    start += QByteArray(block - start.size() - 1, 'x') + '\n';
    const QByteArray end = QByteArray(block - 1, 'y') + '\n';
    return file.write(start) == start.size() && file.seek(size - end.size()) && file.write(end) == end.size();
}

bool makeCorpus(const QString &root, int sessions, qint64 logBytes, QTextStream &out) {
    const QString marker = root + QStringLiteral("/.made");
    if (QFile::exists(marker))
        return true;
    for (int index = 0; index < sessions; ++index) {
        const QString project = QStringLiteral("project%1").arg(index % 20);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString session = root + QStringLiteral("/scratch/") + project + QLatin1Char('/') + id;
        const QString logs = root + QStringLiteral("/.claude/projects/-home-u-code-") + project;
        if (!QDir().mkpath(session + QStringLiteral("/tasks")) || !QDir().mkpath(logs) ||
            !writeLog(logs + QLatin1Char('/') + id + QStringLiteral(".jsonl"), logBytes, index)) {
            out << "cannot write the corpus under " << root << "\n";
            return false;
        }
    }
    ::chmod(QFile::encodeName(root + QStringLiteral("/scratch")).constData(), 0700);
    QFile made(marker);
    return made.open(QIODevice::WriteOnly);
}

} // namespace

int DiskScanBench::run(const QStringList &arguments, QTextStream &out) {
    if (arguments.value(1) != QLatin1String("disk-scan"))
        return -1;
    if (arguments.size() < 3) {
        out << "usage: tarnwick-bench disk-scan FOLDER [--sessions N] [--log-mb N] [--repeat N]\n";
        return 2;
    }
    const QString root = QDir(arguments.at(2)).absolutePath();
    const int sessions = std::max(1, option(arguments, QStringLiteral("--sessions"), QStringLiteral("2000")).toInt());
    const qint64 logBytes = std::max<qint64>(
        2 * block, option(arguments, QStringLiteral("--log-mb"), QStringLiteral("10")).toLongLong() * 1'000'000);
    const int repeat = std::max(1, option(arguments, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    if (!makeCorpus(root, sessions, logBytes, out))
        return 1;

    DiskScanner::Places places;
    places.scratch = root + QStringLiteral("/scratch");
    places.derivedData = root + QStringLiteral("/DerivedData");
    places.npx = root + QStringLiteral("/npx");
    places.simulators = root + QStringLiteral("/Devices");
    const QString claude = root + QStringLiteral("/.claude");

    std::vector<double> seconds;
    qint64 read = 0;
    qsizetype items = 0;
    for (int run = 0; run < repeat; ++run) {
        const qint64 before = bytesRead();
        QElapsedTimer timer;
        timer.start();
        const QList<DiskItem> found = DiskScanner::scan(places, claude, QDateTime::currentDateTimeUtc(), {}, false);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        read = bytesRead() - before;
        items = found.size();
    }
    std::sort(seconds.begin(), seconds.end());
    out << "disk-scan: " << items << " items from " << sessions << " sessions, median "
        << QString::number(seconds[seconds.size() / 2], 'f', 3) << " s per scan (fastest "
        << QString::number(seconds.front(), 'f', 3) << " s), " << read / std::max(1, sessions)
        << " bytes read per log, every read of the scan counted (three 64 KiB blocks are " << 3 * block
        << ": its end, then its start for the title and for the folder)\n";
    return 0;
}

} // namespace tarnwick::bench
