#include "crew/engine/CrewWatcher.h"

#include "agents/AgentFiles.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"
#include "platform/FileWatcher.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "usage/LiveActivityWatcher.h"

#include <QSet>
#include <QTimer>

namespace tarnwick {

CrewWatcher::CrewWatcher(const QString &home, TeamMonitor &monitor, const platform::Clock &clock,
                         LiveActivityWatcher *live, QObject *parent)
    : QObject(parent)
    , root_(home + QStringLiteral("/.claude"))
    , monitor_(monitor)
    , clock_(clock)
    , live_(live) {
    pendingCheck_ = new QTimer(this);
    pendingCheck_->setSingleShot(true);
    pendingCheck_->setInterval(refreshDelayMilliseconds);
    connect(pendingCheck_, &QTimer::timeout, this, [this] { fireAndForget(monitor_.refresh()); });
    quietTimer_ = new QTimer(this);
    quietTimer_->setInterval(quietMilliseconds);
    connect(quietTimer_, &QTimer::timeout, this, &CrewWatcher::quietTick);
}

CrewWatcher::~CrewWatcher() {
    stop();
}

bool CrewWatcher::refreshPending() const {
    return pendingCheck_->isActive();
}

bool CrewWatcher::quietTimerRunning() const {
    return quietTimer_->isActive();
}

bool CrewWatcher::watchesProjectsItself() const {
    return watcher_ != nullptr && ownProjects_;
}

void CrewWatcher::start() {
    stop();
    if (!AgentFiles::itemExists(root_)) {
        return;
    }
    watcher_ = std::make_unique<platform::FileWatcher>();
    watcher_->setLatency(std::chrono::milliseconds(latencyMilliseconds));
    connect(watcher_.get(), &platform::FileWatcher::changed, this,
            [this](const QStringList &paths) { handle(paths, clock_.now()); });
    bool watched = watcher_->isValid();
    for (const QString &folder : {QStringLiteral("/agents"), QStringLiteral("/agent-memory")}) {
        watched = watched && watcher_->addPath(root_ + folder, true);
    }
    if (!watched) {
        DebugLog::shared().log(QStringLiteral("Crew: could not watch ") + root_);
        watcher_.reset();
        return;
    }
    if (live_ && live_->isWatching()) {
        useLiveWatcher();
    } else {
        watchProjects();
        if (live_) {
            // Once the live watcher runs, its changes stand in for a second set of watches.
            liveStarted_ = connect(live_, &LiveActivityWatcher::watchingStarted, this, [this] {
                if (watcher_ && ownProjects_) {
                    watcher_->removePath(root_ + QStringLiteral("/projects"));
                    ownProjects_ = false;
                    useLiveWatcher();
                }
            });
        }
    }
}

void CrewWatcher::watchProjects() {
    ownProjects_ = watcher_->addPath(root_ + QStringLiteral("/projects"), true);
}

void CrewWatcher::useLiveWatcher() {
    liveConnection_ = connect(live_, &LiveActivityWatcher::pathsChanged, this, [this](const QStringList &paths) {
        QStringList projects;
        for (const QString &path : paths) {
            if (path.contains(QLatin1String("/.claude/projects/"))) {
                projects.append(path);
            }
        }
        if (!projects.isEmpty()) {
            handle(projects, clock_.now());
        }
    });
}

void CrewWatcher::stop() {
    disconnect(liveConnection_);
    disconnect(liveStarted_);
    watcher_.reset();
    ownProjects_ = false;
    pendingCheck_->stop();
    quietTimer_->stop();
}

void CrewWatcher::handle(const QStringList &paths, const QDateTime &time) {
    bool refresh = false;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // Each file once per batch.
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        if (path.contains(QLatin1String("/.claude/agents/")) ||
            path.contains(QLatin1String("/.claude/agent-memory/"))) {
            refresh = refresh || path.endsWith(QLatin1String(".md"));
        } else if (path.contains(QLatin1String("/.claude/projects/")) && path.contains(QLatin1String("/subagents/")) &&
                   path.endsWith(QLatin1String(".jsonl"))) {
            noteWorking(path, time);
        }
    }
    if (refresh) {
        scheduleCheck();
    }
}

void CrewWatcher::noteWorking(const QString &transcript, const QDateTime &time) {
    QString type;
    if (const auto cached = agents_.constFind(transcript); cached != agents_.constEnd()) {
        type = *cached;
    } else {
        ++metaReads_;
        const std::optional<QString> read = agentType(transcript);
        if (!read) {
            return;
        }
        type = *read;
        agents_.insert(transcript, type);
        if (agents_.size() > maximumCachedTypes) {
            agents_.clear();
        }
    }
    if (!monitor_.report().notes.contains(type)) {
        return;
    }
    monitor_.setLastSeenWorking(type, time);
    monitor_.markWorking(time);
    if (!quietTimer_->isActive()) {
        quietTimer_->start();
    }
}

std::optional<QString> CrewWatcher::agentType(const QString &transcript) {
    const QString meta = transcript.chopped(6) + QStringLiteral(".meta.json");
    const AgentFiles::ReadResult read = AgentFiles::read(meta);
    if (read.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    const std::optional<nlohmann::json> value = AgentFiles::parseJson(read.bytes);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const auto found = value->find("agentType");
    if (found == value->end()) {
        return std::nullopt;
    }
    return AgentFiles::stringValue(*found);
}

void CrewWatcher::scheduleCheck() {
    pendingCheck_->start();
}

void CrewWatcher::quietTick() {
    monitor_.markWorking(clock_.now());
    if (monitor_.working().isEmpty()) {
        quietTimer_->stop();
    }
}

} // namespace tarnwick

#include "moc_CrewWatcher.cpp"
