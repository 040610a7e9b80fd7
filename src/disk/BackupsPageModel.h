#pragma once

#include "disk/SpeedMonitorLink.h"

#include "disk/BackupGuard.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class MacSpeedMonitor;

// The backups page: the rebuildable folders of the repositories agents work in, by group, still backed up or
// already skipped, with the links that skip a group (or back it up again), the pill that skips them all and the
// switch that skips new ones by itself. Nothing is deleted: skipping tags a folder for the backup tools.
// Everything shown is worked out again from the monitor's published values.
//
// Rows are maps of {group, symbol, title, caption, summary, note, skippedChip, sizeText, linkTitle, skip, busy,
// tooltip}; the caption is the summary followed by the note (" · " and the group's note), which the row draws as
// two texts so that a cut takes the note first.
class BackupsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Empty: no pill.
    Q_PROPERTY(QString pillTitle READ pillTitle NOTIFY changed)
    Q_PROPERTY(bool pillBusy READ pillBusy NOTIFY changed)
    // Empty: no problem box.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool showsSetUpNote READ showsSetUpNote NOTIFY changed)
    Q_PROPERTY(QVariantList backedUpRows READ backedUpRows NOTIFY changed)
    Q_PROPERTY(int backedUpCount READ backedUpCount NOTIFY changed)
    Q_PROPERTY(QVariantList skippedRows READ skippedRows NOTIFY changed)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY changed)
    Q_PROPERTY(bool autoSkip READ autoSkip NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    struct Snapshot {
        std::optional<QList<BackupGuard::Folder>> backups;
        bool setUp = true;
        std::optional<QString> problem;
        QSet<QString> changing;
        bool autoSkip = false;
    };

    explicit BackupsPageModel(QObject *parent = nullptr);

    static QString groupTitle(BackupGuard::Group group);
    static QString groupNote(BackupGuard::Group group);
    static QString groupSymbol(BackupGuard::Group group);
    // "3 folders in 2 repos"; without repositories the one folder's path ("~" for the home folder) or
    // "N folders".
    static QString summary(const QList<BackupGuard::Folder> &folders, const QString &home);
    // The present groups in declaration order, split into those still backed up (some folder unskipped) and
    // those already skipped.
    static QList<BackupGuard::Group> groups(const QList<BackupGuard::Folder> &folders, bool stillBackedUp);
    static QVariantMap row(BackupGuard::Group group, const QList<BackupGuard::Folder> &folders,
                           const QSet<QString> &changing, const QString &home);
    static QString pillTitle(const Snapshot &snapshot);
    static QVariantMap texts();

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    void setSnapshot(Snapshot snapshot);

    QString state() const;
    QString pillTitle() const { return pillTitle(snapshot_); }
    bool pillBusy() const { return !snapshot_.changing.isEmpty(); }
    QString problem() const { return snapshot_.problem.value_or(QString()); }
    bool showsSetUpNote() const { return !snapshot_.setUp; }
    QVariantList backedUpRows() const { return rows(true); }
    int backedUpCount() const { return int(groups(folders(), true).size()); }
    QVariantList skippedRows() const { return rows(false); }
    int skippedCount() const { return int(groups(folders(), false).size()); }
    bool autoSkip() const { return snapshot_.autoSkip; }

    Q_INVOKABLE void skipAll();
    // `group` is a BackupGuard::Group's value; true skips it, false backs it up again.
    Q_INVOKABLE void toggleGroup(int group, bool skip);
    Q_INVOKABLE void setAutoSkip(bool on);

    // The home folder paths are shortened against; the app's by default.
    QString home;
    // Where the actions go; the defaults start the monitor's work. Tests hand in their own.
    std::function<void()> skipRemaining;
    std::function<void(BackupGuard::Group, bool)> setSkipped;
    std::function<void(bool)> storeAutoSkip;

signals:
    void changed();

private:
    QList<BackupGuard::Folder> folders() const { return snapshot_.backups.value_or(QList<BackupGuard::Folder>()); }
    QVariantList rows(bool stillBackedUp) const;
    void readMonitor();

    SpeedMonitorLink link_;
    Snapshot snapshot_;
};

} // namespace tarnwick
