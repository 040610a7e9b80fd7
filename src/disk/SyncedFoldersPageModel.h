#pragma once

#include "disk/SpeedMonitorLink.h"

#include "disk/SyncedFolders.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class MacSpeedMonitor;

// The synced-folders page: the projects agents work in that lie in a folder a sync client syncs, why that costs,
// and how to move them. It never moves a project: each row copies a ready request for a coding agent and shows
// the folder in the file manager. Worked out again from the monitor's published list.
//
// Rows are maps of {path, name, caption, place, linkTitle, tooltip}.
class SyncedFoldersPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit SyncedFoldersPageModel(QObject *parent = nullptr);

    // "1 repo is synced", "2 repos and 3 worktrees are synced", then why moving them is the fix.
    static QString warning(qsizetype repositories, qint64 worktrees);
    static QVariantMap row(const SyncedFolders::Repository &repository, const QString &home,
                           const std::optional<QString> &copied);
    static QVariantMap texts();

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    void setRepositories(std::optional<QList<SyncedFolders::Repository>> repositories);

    QString state() const;
    QString warning() const;
    QVariantList rows() const;
    int rowCount() const { return int(repositories_.value_or(QList<SyncedFolders::Repository>()).size()); }
    const std::optional<QString> &copied() const { return copied_; }

    // Puts the request for the project at `path` on the clipboard (cleared first, then plain text) and marks
    // its row "Copied".
    Q_INVOKABLE void copyPrompt(const QString &path);
    // Shows the project's folder selected in the file manager.
    Q_INVOKABLE void reveal(const QString &path);

    // The home folder paths are shortened against; the app's by default.
    QString home;
    // Where a reveal goes; the default asks the file manager. Tests hand in their own.
    std::function<void(const QString &)> revealPath;

signals:
    void changed();

private:
    void readMonitor();

    SpeedMonitorLink link_;
    std::optional<QList<SyncedFolders::Repository>> repositories_;
    std::optional<QString> copied_;
};

} // namespace tarnwick
