#pragma once

#include "service/DebugLog.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

namespace tarnwick::test {

// Makes the app's shared debug log before a test's temporary home exists, so its file lives in the
// process's home rather than in a folder the test removes, and waits for its file writes when the test
// ends. Declare it before the test's TempHome.
struct SharedLogOutsideTestHome {
    SharedLogOutsideTestHome() { DebugLog::shared(); }
    ~SharedLogOutsideTestHome() { DebugLog::shared().flush(); }
    SharedLogOutsideTestHome(const SharedLogOutsideTestHome &) = delete;
    SharedLogOutsideTestHome &operator=(const SharedLogOutsideTestHome &) = delete;
};

// Collects the lines written to the app's debug log while it lives (after redaction, as stored).
class LogCapture {
public:
    LogCapture() {
        for (const DebugLogEntry &entry : DebugLog::shared().entries()) {
            seen_.insert(entry.id);
        }
        connection_ = QObject::connect(&DebugLog::shared(), &DebugLog::entriesChanged, [this] {
            const auto &entries = DebugLog::shared().entries();
            if (!entries.isEmpty() && !seen_.contains(entries.back().id)) {
                seen_.insert(entries.back().id);
                lines_.append(entries.back().message);
            }
        });
    }
    ~LogCapture() { QObject::disconnect(connection_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return lines_; }
    int count(const QString &line) const { return static_cast<int>(lines_.count(line)); }
    QStringList startingWith(const QString &prefix) const {
        QStringList out;
        for (const QString &line : lines_) {
            if (line.startsWith(prefix)) {
                out.append(line);
            }
        }
        return out;
    }
    void clear() { lines_.clear(); }

private:
    QSet<QUuid> seen_;
    QStringList lines_;
    QMetaObject::Connection connection_;
};

} // namespace tarnwick::test
