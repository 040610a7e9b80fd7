#include "platform/ProcessGroup.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SuperviseProtocol.h"
#include "platform/TreeRemoval.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

struct Stat {
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
    qint64 startTime = 0;
    qint64 session = 0;
};

// A file of /proc/<pid>/, read straight: it is the kernel's text, never a user's file. Up to `cap` bytes;
// nothing when there is no such process (or it is not this user's to read).
std::optional<QByteArray> readProcessFile(qint64 pid, const char *name, qsizetype cap) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/" + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray text;
    char buffer[16 * 1024];
    while (text.size() < cap) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, count);
    }
    ::close(fd);
    return text;
}

std::optional<Stat> readStat(qint64 pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::optional<QByteArray> read = readProcessFile(pid, "stat", 64 * 1024);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray &line = *read;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so the fields start after the
    // last ')'. Field 3 is the state, field 5 the process group, field 22 the start time.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    bool groupOk = false;
    const qint64 group = fields.at(2).toLongLong(&groupOk);
    if (!ok || !groupOk) {
        return std::nullopt;
    }
    return Stat{fields.at(0).at(0), fields.at(1).toLongLong(), group, start, fields.at(3).toLongLong()};
}

bool alive(const Stat &stat) {
    return stat.state != 'Z' && stat.state != 'X';
}

// The mark the run's processes carry in their environment (SuperviseProtocol.h), as it reads in
// /proc/<pid>/environ: each variable ends with a NUL.
QByteArray markOf(qint64 group, qint64 leaderStart) {
    return QByteArray(supervise::markVariable) + '=' + QByteArray::number(group) + ':' +
           QByteArray::number(leaderStart);
}

// Whether process `pid` carries `mark`. A process whose environment cannot be read (another user's) does not.
bool carries(qint64 pid, const QByteArray &mark) {
    // An environment is bounded by the kernel's argument limits; the cap only keeps the read finite.
    const std::optional<QByteArray> environment = readProcessFile(pid, "environ", 8 * 1024 * 1024);
    if (!environment) {
        return false;
    }
    const QByteArray variable = mark + '\0';
    return environment->startsWith(variable) || environment->contains('\0' + variable);
}

// The live processes, other than this one, that carry the mark of the run led by `group`.
std::vector<qint64> markedProcesses(qint64 group, qint64 leaderStart) {
    const QByteArray mark = markOf(group, leaderStart);
    std::vector<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == qint64(::getpid())) {
            continue;
        }
        const std::optional<Stat> stat = readStat(pid);
        if (stat && alive(*stat) && stat->startTime >= leaderStart && carries(pid, mark)) {
            found.push_back(pid);
        }
    }
    return found;
}

// The processes the run's list file names, with their whole start times.
std::vector<std::pair<qint64, qint64>> listedProcesses(qint64 group, qint64 leaderStart) {
    std::vector<std::pair<qint64, qint64>> listed;
    const std::optional<QByteArray> text =
        RegularFile::bytes(ProcessGroup::listFile(group, leaderStart), 0, 4 * 1024 * 1024);
    if (!text) {
        return listed;
    }
    for (const QByteArray &line : text->split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool pidOk = false;
        bool startOk = false;
        const qint64 pid = fields.value(0).toLongLong(&pidOk);
        const qint64 start = fields.value(1).toLongLong(&startOk);
        if (fields.size() == 2 && pidOk && startOk) {
            listed.emplace_back(pid, start);
        }
    }
    return listed;
}

} // namespace

QString ProcessGroup::listFolder() {
    return Paths::logs() + QStringLiteral("/runs");
}

QString ProcessGroup::listFile(qint64 group, qint64 leaderStart) {
    return listFolder() + u'/' + QString::number(group) + u'-' + QString::number(leaderStart);
}

void ProcessGroup::forgetList(qint64 group, qint64 leaderStart) {
    if (group > 1) {
        TreeRemoval::remove(listFile(group, leaderStart));
    }
}

std::optional<qint64> ProcessGroup::startTime(qint64 pid) {
    const std::optional<Stat> stat = readStat(pid);
    if (!stat) {
        return std::nullopt;
    }
    return stat->startTime;
}

bool ProcessGroup::leaderRuns(qint64 group, qint64 leaderStart) {
    const std::optional<Stat> stat = readStat(group);
    return stat && alive(*stat) && stat->startTime == leaderStart;
}

bool ProcessGroup::runs(qint64 group, qint64 leaderStart) {
    if (group <= 1) {
        return false;
    }
    return leaderRuns(group, leaderStart) || !remains(group, leaderStart).empty();
}

std::vector<qint64> ProcessGroup::remains(qint64 group, qint64 leaderStart, const std::vector<Member> &members) {
    std::vector<qint64> found = group > 1 ? markedProcesses(group, leaderStart) : std::vector<qint64>();
    const auto take = [&](qint64 pid, auto sameStart) {
        if (pid <= 1 || pid == qint64(::getpid()) || pid == group ||
            std::find(found.begin(), found.end(), pid) != found.end()) {
            return;
        }
        const std::optional<Stat> stat = readStat(pid);
        if (stat && alive(*stat) && stat->startTime >= leaderStart && sameStart(stat->startTime)) {
            found.push_back(pid);
        }
    };
    for (const auto &[pid, start] : members) {
        take(pid, [start = start](qint64 actual) { return std::uint32_t(actual) == start; });
    }
    if (group > 1) {
        for (const auto &[pid, start] : listedProcesses(group, leaderStart)) {
            take(pid, [start = start](qint64 actual) { return actual == start; });
        }
    }
    return found;
}

std::optional<qint64> ProcessGroup::parent(qint64 pid) {
    const std::optional<Stat> stat = readStat(pid);
    if (!stat) {
        return std::nullopt;
    }
    return stat->parent;
}

std::optional<qint64> ProcessGroup::session(qint64 pid) {
    const std::optional<Stat> stat = readStat(pid);
    if (!stat) {
        return std::nullopt;
    }
    return stat->session;
}

bool ProcessGroup::end(qint64 group, qint64 leaderStart, std::chrono::milliseconds grace, int *ended) {
    if (ended != nullptr) {
        *ended = 0;
    }
    // A group id of 1 or less would reach every process or this one's own group.
    if (group <= 1 || group == qint64(::getpgrp())) {
        return false;
    }
    // While its leader runs the group is the run's alone: it leads a session of its own, and only its own
    // descendants can join a group of that session. Once the leader is gone, the id may lead anything (a
    // daemon that took the pid over), so only what carries the run's mark is signalled.
    const bool leader = leaderRuns(group, leaderStart);
    const std::vector<qint64> marked = remains(group, leaderStart);
    if (!leader && marked.empty()) {
        return false;
    }
    if (ended != nullptr) {
        *ended = int(marked.size());
    }
    if (leader) {
        ::kill(-pid_t(group), SIGTERM);
        // A stopped supervisor would keep the signal pending and its run going.
        ::kill(-pid_t(group), SIGCONT);
    }
    for (const qint64 pid : marked) {
        ::kill(pid_t(pid), SIGTERM);
        ::kill(pid_t(pid), SIGCONT);
    }
    std::thread([group, leaderStart, grace] {
        std::this_thread::sleep_for(grace);
        if (leaderRuns(group, leaderStart)) {
            ::kill(-pid_t(group), SIGKILL);
        }
        // Twice: a marked process may have started another between the look and the signal.
        for (int round = 0; round < 2; ++round) {
            for (const qint64 pid : remains(group, leaderStart)) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
        if (!leaderRuns(group, leaderStart) && remains(group, leaderStart).empty()) {
            forgetList(group, leaderStart);
        }
    }).detach();
    return true;
}

} // namespace tarnwick::platform
