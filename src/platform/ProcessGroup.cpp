#include "platform/ProcessGroup.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

struct Stat {
    char state = 0;
    qint64 group = 0;
    qint64 startTime = 0;
};

// /proc/<pid>/stat, read straight: it is the kernel's text, never a user's file.
std::optional<Stat> readStat(qint64 pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray line;
    char buffer[1024];
    while (line.size() < 64 * 1024) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        line.append(buffer, count);
    }
    ::close(fd);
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
    return Stat{fields.at(0).at(0), group, start};
}

bool alive(const Stat &stat) {
    return stat.state != 'Z' && stat.state != 'X';
}

// Whether a process other than the leader still belongs to `group` and started no earlier than the leader did.
bool memberRuns(qint64 group, qint64 leaderStart) {
    QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == group) {
            continue;
        }
        const std::optional<Stat> stat = readStat(pid);
        if (stat && stat->group == group && alive(*stat) && stat->startTime >= leaderStart) {
            return true;
        }
    }
    return false;
}

} // namespace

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
    const std::optional<Stat> leader = readStat(group);
    if (leader && leader->startTime != leaderStart) {
        // The pid belongs to another process now: whatever group it leads is not ours.
        return false;
    }
    if (leader && alive(*leader)) {
        return true;
    }
    // The leader is gone (a claude killed with the app) but what it started may still run in its group: the
    // kernel keeps a group id from being handed out again while any member lives, so members found under it
    // that started after the leader are the job's own.
    return memberRuns(group, leaderStart);
}

bool ProcessGroup::end(qint64 group, qint64 leaderStart, std::chrono::milliseconds grace) {
    // A group id of 1 or less would reach every process or this one's own group.
    if (group <= 1 || group == qint64(::getpgrp()) || !runs(group, leaderStart)) {
        return false;
    }
    if (::kill(-pid_t(group), SIGTERM) != 0) {
        return false;
    }
    std::thread([group, leaderStart, grace] {
        std::this_thread::sleep_for(grace);
        // The group id stays reserved while any member lives, so a group still there is this one; only a
        // leader pid now held by another process (the group emptied and the id came round again) says no.
        const std::optional<qint64> now = startTime(group);
        if (!now || *now == leaderStart) {
            ::kill(-pid_t(group), SIGKILL);
        }
    }).detach();
    return true;
}

} // namespace tarnwick::platform
