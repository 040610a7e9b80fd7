#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;

namespace tarnwick {

class LiveActivityWatcher;
class TeamMonitor;

namespace platform {
class Clock;
class FileWatcher;
} // namespace platform

// Keeps the team monitor current without polling. Watches the crew's parts of ~/.claude: a changed agent file
// or notebook page (.md under agents or agent-memory) asks for one light refresh a second after the last such
// change; a changed subagent transcript of a crew member marks that member working, and a 5 s timer lets the
// working list empty again once the transcripts fall quiet.
//
// The projects folder is large and the live activity watcher may already watch it: while that one runs, its
// changed paths are used instead of a second set of watches (inotify watches are a per-user limit).
// Main thread only.
class CrewWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int latencyMilliseconds = 1000;
    static constexpr int refreshDelayMilliseconds = 1000;
    static constexpr int quietMilliseconds = 5000;
    static constexpr qsizetype maximumCachedTypes = 2000;

    // `monitor`, `clock` and `live` (optional) must outlive the watcher. Starts nothing.
    CrewWatcher(const QString &home, TeamMonitor &monitor, const platform::Clock &clock,
                LiveActivityWatcher *live = nullptr, QObject *parent = nullptr);
    ~CrewWatcher() override;

    QString root() const { return root_; }

    // (Re)starts watching; nothing when ~/.claude is not there.
    void start();
    // Stops watching, drops the pending refresh and ends the quiet timer.
    void stop();
    bool isWatching() const { return watcher_ != nullptr; }
    // Whether the projects folder is watched here (not through the live activity watcher).
    bool watchesProjectsItself() const;

    // Sorts one batch of changed paths seen at `time`.
    void handle(const QStringList &paths, const QDateTime &time);
    // Marks the agent of a changed subagent transcript working at `time`.
    void noteWorking(const QString &transcript, const QDateTime &time);
    // The "agentType" recorded beside a transcript, or nothing.
    static std::optional<QString> agentType(const QString &transcript);
    // Replaces the pending refresh by one due in a second.
    void scheduleCheck();
    // The quiet timer's work.
    void quietTick();

    bool refreshPending() const;
    bool quietTimerRunning() const;
    qsizetype cachedTypes() const { return agents_.size(); }
    // How often a .meta.json was read (tests).
    int metaReads() const { return metaReads_; }

private:
    void watchProjects();
    void useLiveWatcher();

    QString root_;
    TeamMonitor &monitor_;
    const platform::Clock &clock_;
    QPointer<LiveActivityWatcher> live_;
    std::unique_ptr<platform::FileWatcher> watcher_;
    QTimer *pendingCheck_ = nullptr;
    QTimer *quietTimer_ = nullptr;
    QHash<QString, QString> agents_;
    QMetaObject::Connection liveConnection_;
    QMetaObject::Connection liveStarted_;
    bool ownProjects_ = false;
    int metaReads_ = 0;
};

} // namespace tarnwick
