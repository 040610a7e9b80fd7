#include "platform/ProcessGroup.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

struct Stat {
    char state = 0;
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
    // last ')'. Field 3 is the state, field 22 the start time.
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
    if (!ok) {
        return std::nullopt;
    }
    return Stat{fields.at(0).at(0), start};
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
    return stat && stat->state != 'Z' && stat->state != 'X' && stat->startTime == leaderStart;
}

bool ProcessGroup::end(qint64 group, qint64 leaderStart, std::chrono::milliseconds grace) {
    // A group id of 1 or less would reach every process or this one's own group.
    if (group <= 1 || group == qint64(::getpgrp()) || !leaderRuns(group, leaderStart)) {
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
