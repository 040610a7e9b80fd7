#pragma once

#include "usage/ActivityEvent.h"
#include "usage/RecentSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick::platform {
class Clock;
class FileWatcher;
} // namespace tarnwick::platform

namespace tarnwick {

// Follows the session logs of Claude Code and Codex as they are written and turns each new assistant
// answer or Codex token report into an ActivityEvent, announced through activity(). Every batch of new
// raw lines goes to the optional `onLines` action first.
//
// Where reading starts in a log:
//  - a log changed within the last day when watching begins is primed: its offset is its size then, and
//    with `onLines` and a `primeTail` above 0 its last `primeTail` bytes (whole lines only) are handed
//    to `onLines` with the log's modification date, one log per event-loop turn, in file order, before
//    the watch begins;
//  - any other log that already existed when watching began starts from its end when it is first met,
//    so an old session that is resumed never replays its whole history;
//  - a log created after watching began is read from its first byte, so a new session's first lines
//    count.
// A log that has not changed for a day is forgotten (as if it had existed when watching began). A log
// that becomes shorter than its offset is read again from its start.
//
// Reading and line parsing happen on a worker, one batch at a time; paths that change meanwhile are
// read in the next batch. Events and line batches are delivered on the main thread, in line order
// within a log. stop() keeps offsets, seen message ids, held Claude Code replies and waiting Codex kinds, so
// a later start() goes on from them; a read still in flight when watching stops or restarts is dropped
// unapplied.
//
// Main thread only.
class LiveActivityWatcher : public QObject {
    Q_OBJECT
public:
    // Called with a log's path, its new complete lines in file order (none empty, at least one) and,
    // while priming, the log's modification date.
    using LinesAction =
        std::function<void(const QString &path, const QList<QByteArray> &lines, const std::optional<QDateTime> &date)>;

    // The position up to which a log has been consumed.
    struct LogTail {
        quint64 offset = 0;
    };

    // The complete lines of a byte buffer and how many bytes they took, newlines included.
    struct SplitLines {
        QList<QByteArray> lines;
        qsizetype consumed = 0;
    };

    // What one line says, independent of the watcher's state: a Codex call that gives the kind of the
    // next token report, or an event (with a Claude message's id, when it has one).
    struct LineFacts {
        std::optional<ActivityEvent::Kind> codexKind;
        std::optional<ActivityEvent> event;
        std::optional<QString> messageId;
        // A Claude Code reply's line that says the reply is over: a stop reason other than "tool_use".
        bool replyOver = false;
    };

    // How long a Claude Code reply waits for more of its lines before it is announced with what it has. Claude Code
    // writes a line per block of a reply (thinking, text, tool calls last), and the reply's kind is that of all its
    // blocks; a reply is announced at once when a line of another reply comes, when its line says it is over (a stop
    // reason other than "tool_use", which every line of a reply that calls tools carries) and once it edits a file,
    // never merely because a read ended: its next line may be in the next one.
    static constexpr qint64 replySettleSeconds = 30;

    static constexpr qint64 keepAwakePrimeTail = 512'000;
    static constexpr qsizetype seenMessagesCapacity = 4000;

    // The two roots both owners watch: ~/.claude/projects and ~/.codex/sessions.
    static QStringList defaultRoots();

    LiveActivityWatcher(QStringList roots, platform::Clock &clock, LinesAction onLines = {}, qint64 primeTail = 0,
                        QObject *parent = nullptr);
    ~LiveActivityWatcher() override;

    // (Re)starts watching: primes the recent logs of the roots that exist, then watches them. Nothing is
    // watched when no root exists. Finishes asynchronously; watchingStarted() tells when the watch is
    // in place.
    void start();
    // Stops watching. Harmless when not watching.
    void stop();
    bool isWatching() const;
    // True from start() until the primed tails have all been handed to `onLines`.
    bool isPriming() const { return priming_; }

    // The consumed offset of a log, when it has one.
    std::optional<LogTail> tail(const QString &path) const;

    // Forgets the logs that have not changed for a day; runs every hour while watching.
    void forgetUnchangedLogs();
    // Announces the Claude Code replies whose latest line came replySettleSeconds ago or longer; runs every few
    // seconds while watching.
    void announceSettledReplies();

    static SplitLines splitCompleteLines(const QByteArray &bytes);
    static std::optional<ActivityEvent::Kind> codexEventKind(QByteArrayView line);
    static LineFacts factsOf(QByteArrayView line);

signals:
    void activity(const tarnwick::ActivityEvent &event);
    // Every batch of changed paths below the roots, as the watch reported it (others may use them instead of
    // watching the same folders again: the watches are a per-user limit).
    void pathsChanged(const QStringList &paths);
    // The roots are primed and watched, their folders all being followed.
    void watchingStarted();
    // Every primed tail has been handed to `onLines` (also when there was none).
    void primed();

private:
    struct TrackedLog {
        LogTail tail;
        QDateTime lastChange;
    };
    // A Claude Code reply whose lines may not all have come yet: its event so far (the kind of all its blocks, the
    // usage of its latest line) and when its latest line was read.
    struct HeldReply {
        ActivityEvent event;
        QString messageId;
        QDateTime lastLine;
    };

    QCoro::Task<void> startWatching(quint64 generation, QStringList existingRoots);
    QCoro::Task<void> readPending(quint64 generation);
    void handleEvents(const QStringList &paths);
    void scheduleRead();
    // Applies one line; false when the watcher stopped or restarted while the event was delivered.
    bool applyLine(const QString &path, const LineFacts &facts, quint64 generation);
    // Announces the reply held for a log, when there is one; false as applyLine.
    bool announceHeld(const QString &path, quint64 generation);

    const QStringList roots_;
    platform::Clock &clock_;
    const LinesAction onLines_;
    const qint64 primeTail_;

    std::unique_ptr<platform::FileWatcher> stream_;
    QHash<QString, TrackedLog> files_;
    // Logs that existed when watching began (or were forgotten) and have no offset: read from their end.
    QSet<QString> startAtEnd_;
    RecentSet seenClaudeMessages_;
    QHash<QString, ActivityEvent::Kind> codexKinds_;
    QHash<QString, HeldReply> heldReplies_; // by log

    QSet<QString> pending_;
    bool reading_ = false;
    bool priming_ = false;
    // Bumped by every start() and stop(): work begun under an older value is dropped.
    quint64 generation_ = 0;
    QTimer forgetTimer_;
    QTimer settleTimer_;
};

} // namespace tarnwick
