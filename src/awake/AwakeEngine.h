#pragma once

#include "awake/AwakeFacts.h"
#include "awake/AwakeHold.h"
#include "awake/AwakeLogEntry.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSession.h"
#include "awake/AwakeSessionTracker.h"
#include "awake/AwakeSettings.h"
#include "awake/AwakeSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace tarnwick {

class LiveActivityWatcher;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// Runs the Awake feature: feeds the agents' session-log lines into the tracker and, every 15 s and after
// every batch of lines or change of settings (coalesced into one queued evaluation), decides what holds the
// machine awake, logs each change, holds or releases the inhibitor through the AwakeSystem and publishes the
// result into its model. It carries out the model's intents and saves the settings on every change (with
// every app's `running` stored false).
//
// Made once and kept for the life of the process; main thread only. Its closures do nothing once it is gone.
class AwakeEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int beatMilliseconds = 15'000;
    static constexpr qsizetype logCapacity = 200;

    // `logFile` empty: the log lives in memory only.
    AwakeEngine(AwakeSystem system, platform::Preferences &preferences, QString logFile, platform::Clock &clock,
                QObject *parent = nullptr);
    ~AwakeEngine() override;

    // Paths::applicationSupport() + "/awake-log.json".
    static QString defaultLogFile();

    AwakeModel &model() { return *model_; }

    // Watches ~/.claude/projects and ~/.codex/sessions below `home` with a watcher of its own, starts the 15 s
    // beat and evaluates. Again: replaces the watcher and the beat (releasing the inhibitor first).
    void start(const QString &home);
    // Stops and forgets the watcher and the beat and releases the inhibitor.
    void stopWatching();
    bool isWatching() const;

    // A batch of complete lines of one log; `date` empty: now. Queues an evaluation.
    void ingest(const QString &path, const QList<QByteArray> &lines, const std::optional<QDateTime> &date);
    // One evaluation, at once.
    void evaluate();
    void perform(const AwakeIntent &intent);
    void letSleepNow(const QDateTime &now);
    void settingsChanged(const AwakeSettings &settings);

    // The one-line text of a hold, used in the log's details.
    static QString statusText(const AwakeHold &hold, const QList<AwakeSession> &sessions, std::int64_t quietMinutes);

    // The log as stored: a compact JSON array, newest first. Decoding: empty when anything does not decode.
    static QByteArray encodeLog(const QList<AwakeLogEntry> &log);
    static std::optional<QList<AwakeLogEntry>> decodeLog(const QByteArray &bytes);

    // For tests: whether an evaluation is queued and how many evaluations ran.
    bool evaluationQueued() const { return evaluationQueued_; }
    quint64 evaluations() const { return evaluations_; }
    const QSet<QString> &skipped() const { return skipped_; }
    const std::optional<std::optional<QDateTime>> &timer() const { return timer_; }
    const std::optional<QDateTime> &quietFrom() const { return quietFrom_; }
    const QHash<QString, QDateTime> &cutoffs() const { return cutoffs_; }
    const std::optional<QSet<QString>> &appsReleased() const { return appsReleased_; }
    const std::optional<QDateTime> &holdingSince() const { return holdingSince_; }
    LiveActivityWatcher *watcher() const { return watcher_.get(); }
    const QTimer &ticker() const { return ticker_; }

signals:
    // After every evaluation (tests wait for it).
    void evaluated();

private:
    void queueEvaluation();
    void recordChange(const AwakeHold &oldHold, const AwakeHold &newHold, const AwakeHold &decided,
                      const std::optional<AwakeLimit> &limit, const QList<AwakeSession> &sessions,
                      const QDateTime &now);
    void appendLog(const AwakeLogEntry &entry);
    QSet<QString> switchedOnApps() const;

    AwakeSystem system_;
    platform::Preferences &preferences_;
    const QString logFile_;
    platform::Clock &clock_;
    std::unique_ptr<AwakeModel> model_;
    AwakeSessionTracker tracker_;
    std::unique_ptr<LiveActivityWatcher> watcher_;
    QTimer ticker_;
    AwakeSettings lastSettings_;
    bool evaluationQueued_ = false;
    QSet<QString> skipped_;
    // Sessions that left `skipped`: their activity at or before the time they left starts no quiet time.
    QHash<QString, QDateTime> cutoffs_;
    std::optional<std::optional<QDateTime>> timer_;
    std::optional<QDateTime> quietFrom_;
    std::optional<QSet<QString>> appsReleased_;
    std::optional<QDateTime> holdingSince_;
    bool saidSo_ = false;
    std::optional<AwakeLimit> activeLimit_;
    // The file did not decode at start: it is kept aside before the first entry replaces it.
    bool logDamaged_ = false;
    quint64 evaluations_ = 0;
};

} // namespace tarnwick
