#pragma once

#include "service/DebugLog.h"

#include <QList>
#include <QUuid>

namespace tarnwick::test {

// The newest entry of a debug log (the process's one by default); null while it has none. The log keeps only its
// newest 300 entries, so once it is full a count of them stays the same whatever is logged, and lines an earlier
// test left count too: a test marks the newest entry instead and looks at what came after it.
inline QUuid newestLogEntry(const DebugLog &log = DebugLog::shared()) {
    const auto &entries = log.entries();
    return entries.isEmpty() ? QUuid() : entries.last().id;
}

// The entries logged after `mark` (a newestLogEntry() taken before), oldest first: all of them when the mark is
// null or has gone from the front of the log, every entry left being newer than it.
inline QList<DebugLogEntry> entriesAfter(const QUuid &mark, const DebugLog &log = DebugLog::shared()) {
    const auto &entries = log.entries();
    if (!mark.isNull()) {
        for (qsizetype index = entries.size(); index-- > 0;) {
            if (entries[index].id == mark) {
                return entries.mid(index + 1);
            }
        }
    }
    return entries;
}

} // namespace tarnwick::test
