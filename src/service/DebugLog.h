#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace tarnwick {

class DebugLogFile;

// One line of the debug log as the diagnostics page shows it (DebugLog::Entry).
struct DebugLogEntry {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(QString message MEMBER message)

public:
    QUuid id;            // fresh for every entry
    QDateTime timestamp; // when log() was called
    QString message;     // after redaction

    bool operator==(const DebugLogEntry &) const = default;
};

// The one diagnostic log of the app. Every component writes to it through DebugLog::shared().log(text);
// there are no levels, components mark their lines with their own prefixes. Each message is cleaned of
// secrets (redact()), kept in memory (the newest 300, for the diagnostics page) and appended to the
// rotating file in the app's Logs folder by a writer thread of its own. When the file cannot be
// written (a full disk, a folder in its place) the log says so once for each cause: on standard
// error (DebugLogFile) and through fileProblemFound(), which the app turns into a notification.
//
// Main thread only: code on another thread hands its message to the main thread first.
class DebugLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tarnwick::DebugLogEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(int maxEntries READ maxEntryCount CONSTANT)

public:
    using Entry = DebugLogEntry;
    using Clock = std::function<QDateTime()>;

    static constexpr int maxEntries = 300;

    // The app's log, made on first use on the Logs folder (platform::Paths::logs()) and kept for the
    // life of the process; its file lines are all written before the process ends.
    static DebugLog &shared();

    // A log writing to `file` (or to memory only when it is null). When there is a file, the header
    // line goes to it first, stamped with the clock's time; it never becomes an entry.
    explicit DebugLog(std::unique_ptr<DebugLogFile> file, Clock clock = {}, QObject *parent = nullptr);
    // A log writing into `directory` ("debug.log" and its rotations) with the time from `clock`
    // (the system clock when empty).
    explicit DebugLog(const QString &directory, Clock clock = {}, QObject *parent = nullptr);
    ~DebugLog() override;

    // Redacts `message`, appends it to the entries and queues it for the file. Never fails.
    void log(const QString &message);
    // The same from any thread: on the log's own thread at once, from another handed over to it (an edit of an
    // agent's file runs on a worker).
    void logFromAnyThread(const QString &message);

    const QList<Entry> &entries() const { return entries_; }
    int maxEntryCount() const { return maxEntries; }
    const DebugLogFile *file() const { return file_.get(); }
    // While the file cannot be written: the sentence that says why. Empty while it can (or before
    // the first failure, or without a file).
    QString fileProblem() const { return fileProblem_; }

    // Every entry, oldest first, as "[HH:mm:ss] message" in local time, joined by line feeds with
    // none after the last one. Empty when there are no entries.
    Q_INVOKABLE QString exportText() const;

    // Blocks until every line queued so far is in the file (for tests and shut-down).
    void flush();

    // The three secret-replacing rules, applied in order: the vendor's key prefix followed by key
    // characters, the word "bearer" in any case followed by white space and a token, and the
    // service's key prefix followed by 16 or more letters and digits.
    static QString redact(const QString &message);

    // "--- Tarnwick/<version> (<build>), <operating system>, started", written first in each run's file.
    static QString headerLine();
    // The running system as it names itself: the PRETTY_NAME of os-release and the kernel release,
    // e.g. "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64".
    static QString operatingSystemText();
    // The PRETTY_NAME value of an os-release file's contents, unquoted; empty when it has none.
    static QString prettyNameFromOsRelease(const QByteArray &contents);

signals:
    // Emitted after each change of entries(): once for every new entry, and once more when the
    // oldest entries were dropped to keep the newest 300.
    void entriesChanged();
    // The file could not be written for a cause not told before; told once for each cause until a
    // line reaches the file again. Emitted on the log's own thread.
    void fileProblemFound(const QString &sentence);

private:
    std::unique_ptr<DebugLogFile> file_;
    Clock clock_;
    QList<Entry> entries_;
    QString fileProblem_;
};

} // namespace tarnwick
