#pragma once

#include "ScopedEnvironment.h"
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/types.h>

namespace tarnwick::test {

// Whether `pid` is a live process (a zombie waiting for its parent counts as gone).
inline bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) {
        return false;
    }
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

// Field `index` (1-based, as proc(5) counts) of /proc/<pid>/stat, for the fields after the name.
inline std::optional<qint64> statField(qint64 pid, int index) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool number = false;
    const qint64 value = fields.value(index - 3).toLongLong(&number);
    return number ? std::optional<qint64>(value) : std::nullopt;
}

// The parent and the process group of a live process.
inline std::optional<qint64> parentOf(qint64 pid) {
    return statField(pid, 4);
}
inline std::optional<qint64> groupOf(qint64 pid) {
    return statField(pid, 5);
}

// What `env` printed, one variable a line, less the run's mark every run adds, which must be there once and
// name a supervisor ("TARNWICK_RUN=<pid>:<start>"); nothing when it is not.
inline std::optional<QByteArray> withoutRunMark(const QByteArray &printed) {
    QByteArray kept;
    int marks = 0;
    for (const QByteArray &line : printed.split('\n')) {
        if (line.startsWith("TARNWICK_RUN=")) {
            const QList<QByteArray> parts = line.mid(13).split(':');
            bool pid = false;
            bool start = false;
            if (parts.size() == 2) {
                parts[0].toLongLong(&pid);
                parts[1].toLongLong(&start);
            }
            if (!pid || !start) {
                return std::nullopt;
            }
            ++marks;
        } else if (!line.isEmpty()) {
            kept += line + '\n';
        }
    }
    return marks == 1 ? std::optional<QByteArray>(kept) : std::nullopt;
}

} // namespace tarnwick::test
