#pragma once

#include "ScopedEnvironment.h"
#include <QByteArray>
#include <QFile>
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

} // namespace tarnwick::test
