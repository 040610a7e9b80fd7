#include "disk/DiskSharingPageModel.h"

#include "disk/ByteCountText.h"
#include "service/FireAndForget.h"
#include "worktrees/WorktreeMonitor.h"

namespace tarnwick {

namespace {

QCoro::Task<void> shareWith(QPointer<WorktreeMonitor> monitor, bool on, WorktreeSnapshot::Repository repository) {
    if (monitor.isNull()) {
        co_return;
    }
    co_await monitor->setSharing(on, std::move(repository));
}

} // namespace

DiskSharingPageModel::DiskSharingPageModel(QObject *parent)
    : QObject(parent) {}

std::vector<DiskSharingPageModel::Repository> DiskSharingPageModel::listed(const WorktreeSnapshot &snapshot) {
    std::vector<Repository> chosen;
    for (const Repository &repository : snapshot.repositories) {
        if (!repository.shareable.isEmpty()) {
            chosen.push_back(repository);
        }
    }
    return chosen;
}

bool DiskSharingPageModel::isShared(const Repository &repository) {
    for (const QString &folder : repository.shareable) {
        if (!repository.shared.contains(folder)) {
            return false;
        }
    }
    return true;
}

QString DiskSharingPageModel::name(const Repository &repository) {
    return repository.root.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

QString DiskSharingPageModel::foldersText(const Repository &repository) {
    if (repository.shareable.size() == 1) {
        return repository.shareable.first();
    }
    return QString::number(repository.shareable.size()) + QStringLiteral(" folders");
}

QString DiskSharingPageModel::sizeText(const Repository &repository) {
    if (!repository.shareableBytes || *repository.shareableBytes < 1) {
        return {};
    }
    return QStringLiteral(" · ") + ByteCountText::numeric(*repository.shareableBytes) + QStringLiteral(" per worktree");
}

std::optional<qint64> DiskSharingPageModel::pictureBytes(const std::vector<Repository> &repositories) {
    std::optional<qint64> largest;
    for (const Repository &repository : repositories) {
        if (repository.shareableBytes && *repository.shareableBytes > 0 &&
            (!largest || *repository.shareableBytes > *largest)) {
            largest = repository.shareableBytes;
        }
    }
    return largest;
}

QString DiskSharingPageModel::help(const Repository &repository) {
    return QStringLiteral("Covers ") + repository.shareable.join(QStringLiteral(", ")) +
           QStringLiteral(". Sets Claude Code's worktree.symlinkDirectories in this repository's "
                          ".claude/settings.local.json.");
}

QVariantMap DiskSharingPageModel::row(const Repository &repository, const QSet<QString> &sharing) {
    const bool shared = isShared(repository);
    return {{QStringLiteral("root"), repository.root},
            {QStringLiteral("name"), name(repository)},
            {QStringLiteral("shared"), shared},
            {QStringLiteral("symbol"), shared ? QStringLiteral("link") : QStringLiteral("square.on.square")},
            {QStringLiteral("caption"), foldersText(repository) + sizeText(repository)},
            {QStringLiteral("changing"), sharing.contains(repository.root)},
            {QStringLiteral("switchLabel"), QStringLiteral("Share dependencies in ") + name(repository)},
            {QStringLiteral("help"), help(repository)}};
}

QVariantMap DiskSharingPageModel::picture(bool shared, std::optional<qint64> bytes) {
    QVariantList rows;
    const QStringList names{QStringLiteral("Main"), QStringLiteral("Worktree 1"), QStringLiteral("Worktree 2")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool linked = shared && i > 0;
        QString badge;
        if (linked) {
            badge = QStringLiteral("link to Main");
        } else {
            badge = bytes ? ByteCountText::numeric(*bytes) : QStringLiteral("own copy");
        }
        rows.append(QVariantMap{
            {QStringLiteral("name"), names[i]}, {QStringLiteral("linked"), linked}, {QStringLiteral("badge"), badge}});
    }
    const qint64 copies = shared ? 1 : 3;
    return {{QStringLiteral("shared"), shared},
            {QStringLiteral("title"), shared ? QStringLiteral("With sharing") : QStringLiteral("Without sharing")},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("copiesText"),
             copies == 1 ? QStringLiteral("1 copy") : QString::number(copies) + QStringLiteral(" copies")},
            {QStringLiteral("totalText"), bytes ? ByteCountText::numeric(*bytes * copies) : QString()}};
}

QVariantMap DiskSharingPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Shared dependencies")},
        {QStringLiteral("about"), QStringLiteral("Stop every new worktree installing its own node_modules.")},
        {QStringLiteral("loading"), QStringLiteral("Looking for repositories")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing to share")},
        {QStringLiteral("emptyText"), QStringLiteral("A repository shows up here once it has worktrees and installed "
                                                     "dependencies of its own.")},
        {QStringLiteral("listTitle"), QStringLiteral("Your repositories")},
        {QStringLiteral("note"), QStringLiteral("Applies to worktrees made from now on. One on a branch with different "
                                                "dependencies should run its own install.")},
        {QStringLiteral("changing"), QStringLiteral("Changing")},
    };
}

QObject *DiskSharingPageModel::monitorObject() const {
    return monitor_.data();
}

void DiskSharingPageModel::setMonitorObject(QObject *monitor) {
    auto *worktrees = qobject_cast<WorktreeMonitor *>(monitor);
    if (worktrees == monitor_.data()) {
        return;
    }
    QObject::disconnect(connection_);
    monitor_ = worktrees;
    if (worktrees == nullptr) {
        setSnapshot(Snapshot());
        return;
    }
    connection_ = connect(worktrees, &WorktreeMonitoring::changed, this, [this] { readMonitor(); });
    readMonitor();
}

void DiskSharingPageModel::readMonitor() {
    if (monitor_ != nullptr) {
        setSnapshot(Snapshot{monitor_->snapshot(), monitor_->sharing()});
    }
}

void DiskSharingPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

QString DiskSharingPageModel::state() const {
    if (!snapshot_.worktrees) {
        return QStringLiteral("loading");
    }
    return listed(*snapshot_.worktrees).empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QVariantList DiskSharingPageModel::rows() const {
    QVariantList rows;
    if (snapshot_.worktrees) {
        for (const Repository &repository : listed(*snapshot_.worktrees)) {
            rows.append(row(repository, snapshot_.sharing));
        }
    }
    return rows;
}

int DiskSharingPageModel::rowCount() const {
    return snapshot_.worktrees ? int(listed(*snapshot_.worktrees).size()) : 0;
}

QVariantList DiskSharingPageModel::pictures() const {
    const std::optional<qint64> bytes = snapshot_.worktrees ? pictureBytes(listed(*snapshot_.worktrees)) : std::nullopt;
    return {picture(false, bytes), picture(true, bytes)};
}

void DiskSharingPageModel::setSharing(const QString &root, bool on) {
    if (!snapshot_.worktrees || snapshot_.sharing.contains(root)) {
        return;
    }
    for (const Repository &repository : listed(*snapshot_.worktrees)) {
        if (repository.root != root) {
            continue;
        }
        if (changeSharing) {
            changeSharing(on, repository);
        } else {
            fireAndForget(shareWith(monitor_, on, repository));
        }
        return;
    }
}

} // namespace tarnwick

#include "moc_DiskSharingPageModel.cpp"
