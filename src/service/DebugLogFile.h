#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "platform/FailureOnce.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwick {

// The debug log's file: "debug.log" in the log folder, rotated into "debug.1.log" and "debug.2.log"
// once it reaches 2,000,000 bytes. Every file operation runs on one writer thread of its own, in the
// order the lines were handed over, so a caller never waits for the disk. The files are 0600: a new
// file is created so, and existing files with wider permissions (the live one and the older ones left
// by an earlier build) are narrowed whenever the live file is opened.
//
// A line that cannot be written is dropped, and the next line tries to open the file again: the log
// must never become a reason for the app to fail. But a log that silently stops is no log at all, so
// the first failure of each cause is told on standard error ("tarnwick: The debug log cannot be
// written (<reason>); its lines are lost until it can.") and handed to the failure observer, until a
// line reaches the file again.
class DebugLogFile {
public:
    static constexpr std::int64_t maxBytes = 2'000'000; // decimal, not 2 MiB
    static constexpr int backups = 2;

    // Nothing touches the disk until the first line. The time zone of the line stamps is fixed here,
    // so a change of the system's zone during a run does not change the offsets of that run's lines.
    explicit DebugLogFile(QString directory, QTimeZone timeZone = QTimeZone::systemTimeZone());
    // Writes every line still queued, then stops the writer thread.
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile &) = delete;
    DebugLogFile &operator=(const DebugLogFile &) = delete;

    QString directory() const { return directory_; }
    // The live file, directory() followed by "debug.log".
    QString filePath() const { return filePath_; }
    QTimeZone timeZone() const { return timeZone_; }

    // Queues the line "<stamp> <message>\n" for the writer and returns at once.
    void write(const QString &message, const QDateTime &date);
    // Blocks until every line queued before the call has been written (or dropped).
    void flush();

    // Called on the writer thread with the sentence that says why the file cannot be written, once for
    // each cause, and with an empty text when a line reached the file again after a failure. Set it
    // before the first line, or to nothing before its target goes.
    using FailureObserver = std::function<void(const QString &sentence)>;
    void setFailureObserver(FailureObserver observer);

    // The time form of a file line: ISO 8601 with milliseconds and the zone's offset ("Z" for UTC),
    // e.g. "2025-03-01T14:05:09.042+01:00".
    QString stamp(const QDateTime &date) const;

private:
    // Writer thread only.
    void run();
    void append(const QByteArray &bytes);
    void failed(const QString &sentence);
    void openHandle();
    void closeHandle();
    void rotate();
    std::string numberedPath(int number) const;

    const QString directory_;
    const QString filePath_;
    const QTimeZone timeZone_;
    // The same paths in the file system's encoding, so the writer's file calls need nothing from Qt.
    const std::string nativeDirectory_;
    const std::string nativeFilePath_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<QByteArray> pending_;
    std::uint64_t queued_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    FailureObserver observer_;

    // Touched only by the writer thread.
    int handle_ = -1;
    std::int64_t size_ = 0;
    QString openFailure_; // why the last open gave no handle
    platform::FailureOnce failures_;

    std::thread writer_; // last, so it starts once everything above exists
};

} // namespace tarnwick
