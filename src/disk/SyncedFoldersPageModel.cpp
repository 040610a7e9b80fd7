#include "disk/SyncedFoldersPageModel.h"

#include "disk/MacSpeedMonitor.h"
#include "disk/SpotlightGuard.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <memory>

namespace tarnwick {

namespace {

QCoro::Task<void> revealWith(std::shared_ptr<platform::Workspace> workspace, QString path) {
    co_await workspace->reveal(path);
}

} // namespace

SyncedFoldersPageModel::SyncedFoldersPageModel(QObject *parent)
    : QObject(parent)
    , home(platform::Paths::home()) {
    revealPath = [](const QString &path) {
        // The workspace travels with the call, so the reveal can end after this page has gone.
        fireAndForget(revealWith(std::make_shared<platform::Workspace>(), path));
    };
}

QString SyncedFoldersPageModel::warning(qsizetype repositories, qint64 worktrees) {
    QString text =
        QString::number(repositories) + (repositories == 1 ? QStringLiteral(" repo") : QStringLiteral(" repos"));
    if (worktrees >= 1) {
        text += QStringLiteral(" and ") + QString::number(worktrees) +
                (worktrees == 1 ? QStringLiteral(" worktree") : QStringLiteral(" worktrees"));
    }
    // One of them is "it", and its one path "this path".
    if (repositories + worktrees == 1) {
        return text + QStringLiteral(" is synced. Moving it out is the fix. The app won't move it for you, because "
                                     "open sessions and editors point at this path.");
    }
    return text + QStringLiteral(" are synced. Moving them out is the fix. The app won't move them for you, because "
                                 "open sessions and editors point at these paths.");
}

QVariantMap SyncedFoldersPageModel::row(const SyncedFolders::Repository &repository, const QString &home,
                                        const std::optional<QString> &copied) {
    QString caption = SpotlightGuard::tildeForm(repository.path, home);
    if (repository.worktrees >= 1) {
        caption += QStringLiteral(" · ") + QString::number(repository.worktrees) +
                   (repository.worktrees == 1 ? QStringLiteral(" worktree") : QStringLiteral(" worktrees"));
    }
    return {{QStringLiteral("path"), repository.path},
            {QStringLiteral("name"), QFileInfo(repository.path).fileName()},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("place"), repository.place},
            {QStringLiteral("linkTitle"),
             copied == repository.path ? QStringLiteral("Copied") : QStringLiteral("Copy prompt")},
            {QStringLiteral("tooltip"), repository.path}};
}

QVariantMap SyncedFoldersPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Synced folders")},
        {QStringLiteral("about"),
         QStringLiteral("Code in a folder that Dropbox, Nextcloud, ownCloud, OneDrive, Syncthing or rclone syncs is "
                        "uploaded on every change an agent makes, and git already keeps it safe.")},
        {QStringLiteral("loading"), QStringLiteral("Looking where your agents work")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing synced")},
        {QStringLiteral("emptyText"),
         QStringLiteral("None of the repositories your agents work in sit in a folder a sync client syncs.")},
        {QStringLiteral("show"), QStringLiteral("Show")},
        {QStringLiteral("stepsTitle"), QStringLiteral("How to move one")},
        {QStringLiteral("step1"), QStringLiteral("1. Finish or stop the sessions running in it.")},
        {QStringLiteral("step2"),
         QStringLiteral("2. Drag the folder to ~/Code, or anywhere outside the folders your sync clients sync.")},
        {QStringLiteral("step3Before"), QStringLiteral("3. Run ")},
        {QStringLiteral("step3Command"), QStringLiteral("git worktree repair")},
        {QStringLiteral("step3After"), QStringLiteral(" in it if it has worktrees.")},
        {QStringLiteral("step4"), QStringLiteral("Or copy the prompt on its row and paste it into Claude Code.")},
    };
}

QObject *SyncedFoldersPageModel::monitorObject() const {
    return link_.monitor();
}

void SyncedFoldersPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setRepositories(std::nullopt);
    }
}

void SyncedFoldersPageModel::readMonitor() {
    if (link_.monitor() != nullptr) {
        setRepositories(link_.monitor()->icloud());
    }
}

void SyncedFoldersPageModel::setRepositories(std::optional<QList<SyncedFolders::Repository>> repositories) {
    repositories_ = std::move(repositories);
    emit changed();
}

QString SyncedFoldersPageModel::state() const {
    if (!repositories_) {
        return QStringLiteral("loading");
    }
    return repositories_->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString SyncedFoldersPageModel::warning() const {
    if (state() != QLatin1String("list")) {
        return {};
    }
    qint64 worktrees = 0;
    for (const SyncedFolders::Repository &repository : *repositories_) {
        worktrees += repository.worktrees;
    }
    return warning(repositories_->size(), worktrees);
}

QVariantList SyncedFoldersPageModel::rows() const {
    QVariantList rows;
    for (const SyncedFolders::Repository &repository : repositories_.value_or(QList<SyncedFolders::Repository>())) {
        rows.append(row(repository, home, copied_));
    }
    return rows;
}

void SyncedFoldersPageModel::copyPrompt(const QString &path) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr) {
        clipboard->clear();
        clipboard->setText(SyncedFolders::prompt(path));
    }
    copied_ = path;
    emit changed();
}

void SyncedFoldersPageModel::reveal(const QString &path) {
    if (revealPath) {
        revealPath(path);
    }
}

} // namespace tarnwick

#include "moc_SyncedFoldersPageModel.cpp"
