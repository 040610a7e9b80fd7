#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace tarnwick::platform {

// Which failures of an operation that is tried again and again (the writes of one file, say) deserve a line: the
// first of each cause for each subject, never one per attempt. A write retried every few milliseconds against a full
// disk would otherwise bury every other line of a log, and a log that repeats itself is read by nobody. Once the
// subject succeeds again its causes are forgotten, so the next failure is told again.
//
// Not thread-safe: each user keeps its own, on one thread.
class FailureOnce {
public:
    // True when `cause` is new for `subject` since the subject last succeeded: the caller tells of it now. Causes
    // are compared as given, so a cause that names the system's reason ("No space left on device") tells a new
    // reason apart from the old one.
    bool failed(const QString &subject, const QString &cause);
    // The subject succeeded: its next failure is told again, whatever its cause.
    void succeeded(const QString &subject);
    // Whether a failure of `subject` has been told and it has not succeeded since.
    bool isFailing(const QString &subject) const;

private:
    QHash<QString, QSet<QString>> told_;
};

} // namespace tarnwick::platform
