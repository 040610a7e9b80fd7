#include "disk/SpotlightPageModel.h"

#include "disk/MacSpeedMonitor.h"
#include "disk/SpeedText.h"
#include "disk/SpotlightWalkthroughModel.h"
#include "platform/DetachedProcess.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"

#include <memory>

#include <cmath>

namespace tarnwick {

namespace {

QCoro::Task<void> revealWith(std::shared_ptr<platform::Workspace> workspace, QStringList paths) {
    co_await workspace->revealAll(paths);
}

} // namespace

SpotlightPageModel::SpotlightPageModel(QObject *parent)
    : QObject(parent) {
    openSettings = [] { platform::DetachedProcess::start(SpotlightGuard::openSettings()); };
    walkedThrough = [this](const QList<SpotlightGuard::Folder> &groups) {
        if (link_.monitor() != nullptr) {
            link_.monitor()->walkedThrough(groups);
        }
    };
    reveal = [](const QStringList &paths) {
        // The workspace travels with the call, so the reveal can end after this page has gone.
        fireAndForget(revealWith(std::make_shared<platform::Workspace>(), paths));
    };
}

QList<SpotlightGuard::Folder> SpotlightPageModel::busyGroups(const QList<SpotlightGuard::Folder> &groups) {
    QList<SpotlightGuard::Folder> busy;
    for (const SpotlightGuard::Folder &group : groups) {
        if (group.indexed && *group.indexed > 999) {
            busy.append(group);
        }
    }
    return busy;
}

QString SpotlightPageModel::pillTitle(qsizetype busy) {
    if (busy <= 0) {
        return {};
    }
    if (busy == 1) {
        return QStringLiteral("Leave it out");
    }
    return QStringLiteral("Leave all ") + QString::number(busy) + QStringLiteral(" out");
}

QString SpotlightPageModel::state(const Snapshot &snapshot) {
    if (!snapshot.spotlight) {
        return QStringLiteral("loading");
    }
    if (!snapshot.available) {
        return QStringLiteral("unavailable");
    }
    return snapshot.spotlight->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString SpotlightPageModel::cpuText(double percent) {
    // std::round takes halves away from zero.
    return QString::number(qint64(std::round(percent))) + QStringLiteral("% CPU");
}

QVariantList SpotlightPageModel::figures(const Snapshot &snapshot, const char *icuLocale) {
    const QList<SpotlightGuard::Folder> groups = snapshot.spotlight.value_or(QList<SpotlightGuard::Folder>());
    const std::optional<qint64> total = MacSpeedMonitor::indexedTotal(snapshot.spotlight);
    qsizetype counted = 0;
    qsizetype leftOut = 0;
    for (const SpotlightGuard::Folder &group : groups) {
        if (group.indexed) {
            ++counted;
            if (*group.indexed == 0) {
                ++leftOut;
            }
        }
    }
    auto figure = [](const QString &label, const std::optional<QString> &value, bool accent) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value.value_or(QString())},
                           {QStringLiteral("known"), value.has_value()},
                           {QStringLiteral("accent"), accent}};
    };
    std::optional<QString> totalText;
    if (total) {
        totalText = SpeedText::grouped(*total, icuLocale) + QStringLiteral(" files");
    }
    std::optional<QString> cpu;
    if (snapshot.cpu) {
        cpu = cpuText(*snapshot.cpu);
    }
    std::optional<QString> left;
    if (counted == groups.size()) {
        left = QString::number(leftOut) + QStringLiteral(" of ") + QString::number(groups.size());
    }
    return {figure(QStringLiteral("Indexed where agents work"), totalText, true),
            figure(QStringLiteral("Indexer right now"), cpu, false), figure(QStringLiteral("Left out"), left, false)};
}

QString SpotlightPageModel::symbol(SpotlightGuard::Folder::Kind kind) {
    using Kind = SpotlightGuard::Folder::Kind;
    switch (kind) {
    case Kind::code:
        return QStringLiteral("folder");
    case Kind::worktrees:
        return QStringLiteral("arrow.triangle.branch");
    case Kind::packages:
        return QStringLiteral("shippingbox");
    case Kind::xcode:
        return QStringLiteral("hammer");
    case Kind::claude:
    case Kind::claudeApp:
        return QStringLiteral("sparkle");
    case Kind::codex:
        return QStringLiteral("circle.dashed");
    }
    return QStringLiteral("folder");
}

QVariantMap SpotlightPageModel::row(const SpotlightGuard::Folder &group, const char *icuLocale) {
    const bool counted = group.indexed.has_value();
    const qint64 count = group.indexed.value_or(0);
    return {{QStringLiteral("id"), group.id()},
            {QStringLiteral("symbol"), symbol(group.kind)},
            {QStringLiteral("title"), group.title},
            {QStringLiteral("detail"), group.detail},
            {QStringLiteral("counted"), counted},
            {QStringLiteral("notIndexed"), counted && count == 0},
            {QStringLiteral("countText"),
             counted && count > 0 ? SpeedText::grouped(count, icuLocale) + QStringLiteral(" files") : QString()},
            {QStringLiteral("hasLink"), counted && count >= 1000},
            {QStringLiteral("tooltip"), group.paths.join(QLatin1Char('\n'))}};
}

QVariantMap SpotlightPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("File indexing")},
        {QStringLiteral("about"),
         QStringLiteral("The file indexer re-indexes every file an agent touches. Where nobody searches, that's CPU "
                        "and battery for nothing. Your files stay exactly where they are.")},
        {QStringLiteral("loading"), QStringLiteral("Looking where your agents work")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing to leave out")},
        {QStringLiteral("emptyText"),
         QStringLiteral("Once Claude Code has run in a repository, its folder shows up here.")},
        {QStringLiteral("unavailableTitle"), QStringLiteral("Not on this system")},
        {QStringLiteral("unavailableText"), QStringLiteral("No file indexer runs here, so nothing needs leaving out.")},
        {QStringLiteral("listTitle"), QStringLiteral("Where your agents work")},
        {QStringLiteral("notIndexed"), QStringLiteral("Not indexed")},
        {QStringLiteral("leaveOut"), QStringLiteral("Leave out")},
        {QStringLiteral("note"),
         QStringLiteral("Leave out shows you, step by step, how to switch a folder's location off in Search "
                        "Locations. Tarnwick counts again by itself to confirm, and never turns search off for the "
                        "whole computer.")},
    };
}

QObject *SpotlightPageModel::monitorObject() const {
    return link_.monitor();
}

void SpotlightPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setSnapshot(Snapshot());
    }
}

void SpotlightPageModel::readMonitor() {
    if (link_.monitor() == nullptr) {
        return;
    }
    setSnapshot(
        Snapshot{link_.monitor()->spotlight(), link_.monitor()->spotlightAvailable(), link_.monitor()->spotlightCPU()});
}

void SpotlightPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

QString SpotlightPageModel::pillTitle() const {
    if (state() != QLatin1String("list")) {
        return {};
    }
    return pillTitle(busyGroups(*snapshot_.spotlight).size());
}

QVariantList SpotlightPageModel::rows() const {
    QVariantList rows;
    if (state() != QLatin1String("list")) {
        return rows;
    }
    for (const SpotlightGuard::Folder &group : *snapshot_.spotlight) {
        rows.append(row(group));
    }
    return rows;
}

int SpotlightPageModel::rowCount() const {
    return state() == QLatin1String("list") ? int(snapshot_.spotlight->size()) : 0;
}

QObject *SpotlightPageModel::walkthroughObject() const {
    return walkthrough_.data();
}

void SpotlightPageModel::startWalkthrough(const QList<SpotlightGuard::Folder> &groups) {
    walking_ = groups;
    if (walkthrough_ != nullptr) {
        walkthrough_->deleteLater();
    }
    walkthrough_ = new SpotlightWalkthroughModel(groups, this);
    walkthrough_->openSettings = [this] {
        if (openSettings) {
            openSettings();
        }
    };
    walkthrough_->reveal = [this](const QStringList &paths) {
        if (reveal) {
            reveal(paths);
        }
    };
    connect(walkthrough_, &SpotlightWalkthroughModel::done, this, &SpotlightPageModel::finishWalkthrough);
    showingWalkthrough_ = true;
    emit walkthroughChanged();
    if (openSettings) {
        openSettings();
    }
}

void SpotlightPageModel::leaveOutBusy() {
    if (state() != QLatin1String("list")) {
        return;
    }
    const QList<SpotlightGuard::Folder> busy = busyGroups(*snapshot_.spotlight);
    if (!busy.isEmpty()) {
        startWalkthrough(busy);
    }
}

void SpotlightPageModel::leaveOut(const QString &id) {
    if (state() != QLatin1String("list")) {
        return;
    }
    for (const SpotlightGuard::Folder &group : *snapshot_.spotlight) {
        if (group.id() == id) {
            startWalkthrough({group});
            return;
        }
    }
}

void SpotlightPageModel::finishWalkthrough() {
    showingWalkthrough_ = false;
    emit walkthroughChanged();
    const QList<SpotlightGuard::Folder> groups = walking_;
    if (walkedThrough) {
        walkedThrough(groups);
    }
}

void SpotlightPageModel::dismissWalkthrough() {
    if (showingWalkthrough_) {
        showingWalkthrough_ = false;
        emit walkthroughChanged();
    }
}

} // namespace tarnwick

#include "moc_SpotlightPageModel.cpp"
