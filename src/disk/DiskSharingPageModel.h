#pragma once

#include "worktrees/WorktreeSnapshot.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

class WorktreeMonitor;

// The shared dependencies page: per repository with dependency folders of its own, one switch that lets new
// worktrees link to the main checkout's folders instead of installing their own (Claude Code's
// worktree.symlinkDirectories, written by the worktree monitor), under two pictures of what that changes. Nothing
// is asked first. The switch always shows the state the last snapshot read from disk, never the last tap.
//
// Rows are maps of {root, name, shared, symbol, caption, changing, switchLabel, help}; pictures are maps of
// {shared, title, rows: [{name, linked, badge}], copiesText, totalText}.
class DiskSharingPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The WorktreeMonitor.
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(QVariantList pictures READ pictures NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Repository = WorktreeSnapshot::Repository;

    struct Snapshot {
        std::optional<WorktreeSnapshot> worktrees;
        // The roots whose sharing is being changed now.
        QSet<QString> sharing;
    };

    explicit DiskSharingPageModel(QObject *parent = nullptr);

    // The snapshot's repositories with at least one shareable folder, in snapshot order.
    static std::vector<Repository> listed(const WorktreeSnapshot &snapshot);
    // Every shareable folder is also shared.
    static bool isShared(const Repository &repository);
    static QString name(const Repository &repository);
    // The one folder's name, or the count and " folders".
    static QString foldersText(const Repository &repository);
    // " · " + size + " per worktree", or empty while the size is unknown or 0.
    static QString sizeText(const Repository &repository);
    // The largest known size above 0 among the listed repositories.
    static std::optional<qint64> pictureBytes(const std::vector<Repository> &repositories);
    static QString help(const Repository &repository);
    static QVariantMap row(const Repository &repository, const QSet<QString> &sharing);
    static QVariantMap picture(bool shared, std::optional<qint64> bytes);
    static QVariantMap texts();

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    void setSnapshot(Snapshot snapshot);

    QString state() const;
    QVariantList rows() const;
    int rowCount() const;
    QVariantList pictures() const;

    // The switch of the repository at `root`: asks the monitor to share or stop sharing.
    Q_INVOKABLE void setSharing(const QString &root, bool on);

    // Where a change goes; empty: the held monitor's setSharing. Tests hand in their own.
    std::function<void(bool, const Repository &)> changeSharing;

signals:
    void changed();

private:
    void readMonitor();

    QPointer<WorktreeMonitor> monitor_;
    QMetaObject::Connection connection_;
    Snapshot snapshot_;
};

} // namespace tarnwick
