#pragma once

#include "disk/DiskItem.h"
#include "disk/DiskScanner.h"
#include "disk/MacSpeedMonitor.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace tarnwick {

class DebugLog;
class DiskAlert;
class WorktreeMonitoring;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// The clean-up model behind the clean-up pages, the popover's clean-up row and the sidebar's footer. It owns the
// keep-fast monitor and holds the worktree monitor, forwarding their changes as its own; it scans for agent
// leftovers on a worker, measures what the scan could not size (one item at a time, reusing sizes measured
// before while an item's last use is unchanged), clears items after a fresh look at each, runs the automatic
// clean-up after a full refresh and asks the disk alert whether to warn. Every setting lives in the worktree
// monitor's preferences. Main thread; the scans, size walks and removals run on workers, one at a time, and each
// result is applied by path to the list current at that moment.
class DiskMonitor : public QObject {
    Q_OBJECT
    // Invalid while no leftover scan has completed.
    Q_PROPERTY(QDateTime scannedAt READ scannedAtOrInvalid NOTIFY scannedAtChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY busyChanged)
    // Empty while the monitor is idle.
    Q_PROPERTY(QString statusLine READ statusLineOrEmpty NOTIFY statusLineChanged)

public:
    // The last clean-up result to show; two notices are the same when their ids are.
    struct Notice {
        QUuid id;
        QString text;
        qint64 trashedBytes = 0;
        bool operator==(const Notice &other) const { return id == other.id; }
    };

    // What one clearing run did.
    struct Cleared {
        qint64 removed = 0;
        qint64 freed = 0;
        bool operator==(const Cleared &) const = default;
    };

    using Progress = std::pair<int, int>;

    // What the monitor asks of the machine; the app uses the defaults, tests hand in their own.
    struct Options {
        // Empty: the app's home folder.
        QString home;
        // Null: the system clock.
        platform::Clock *clock = nullptr;
        // Null: the app's debug log.
        DebugLog *log = nullptr;
        // The preferences of the worktree monitor the disk monitor makes when it is given none; null: the app's.
        platform::Preferences *defaults = nullptr;
        // Null: no alert is ever given.
        DiskAlert *alert = nullptr;
        DiskScanner::System system;
        // Its home, clock and log default to the ones above.
        MacSpeedMonitor::Options speed;
    };

    // Without a worktree monitor it makes its own and moves the older auto-clean setting into its preferences.
    DiskMonitor(WorktreeMonitoring *worktrees, QString claudeDirectory, DiskScanner::Places places, Options options,
                QObject *parent = nullptr);
    ~DiskMonitor() override;

    WorktreeMonitoring &worktrees() const { return *worktrees_; }
    MacSpeedMonitor &speed() const { return *speed_; }

    // The published state; changed() follows every change.
    const std::optional<QList<DiskItem>> &items() const { return items_; }
    std::optional<qint64> historyBytes() const { return historyBytes_; }
    bool isRefreshing() const { return isRefreshing_; }
    const QSet<QString> &clearing() const { return clearing_; }
    std::optional<Progress> progress() const { return progress_; }
    const QStringList &kept() const { return kept_; }
    // Forgets the kept lines once the user has read them.
    void clearKept();
    const std::optional<Notice> &notice() const { return notice_; }
    void setNotice(std::optional<Notice> notice);
    // When the last leftover refresh that got through its measuring started; none before the first.
    std::optional<QDateTime> scannedAt() const { return scannedAt_; }
    const QString &claudeDirectory() const { return claudeDirectory_; }
    const DiskScanner::Places &places() const { return places_; }

    QList<DiskItem> items(DiskItem::Kind kind) const;
    // Clearable items other than simulators: what one step may clear.
    QList<DiskItem> safeItems() const;
    // Every worktree and item has a size, and the session history is measured.
    bool isMeasured() const;
    bool isClearing() const;
    // True while the monitor or the worktree monitor refreshes or removes something.
    bool isBusy() const { return busy_; }
    // Nothing while the monitor is idle, else one short line of what it is doing.
    std::optional<QString> statusLine() const { return statusLine_; }
    // Merged worktrees plus safe items; an unknown size counts 0.
    qint64 reclaimableBytes() const;

    // The rules behind safeItems(), isMeasured() and reclaimableBytes(), over the state they read.
    static QList<DiskItem> safeItems(const std::optional<QList<DiskItem>> &items);
    static bool isMeasured(const std::optional<WorktreeSnapshot> &snapshot,
                           const std::optional<QList<DiskItem>> &items, std::optional<qint64> historyBytes);
    static qint64 reclaimableBytes(const std::optional<WorktreeSnapshot> &snapshot,
                                   const std::optional<QList<DiskItem>> &items);
    // The status line's rule: worktree removal first, then the own clearing run, then the refresh's phase.
    static std::optional<QString> statusLine(std::optional<Progress> worktreeProgress, std::optional<Progress> own,
                                             bool refreshing, bool looking, bool measured);

    // Refreshes the worktrees, the keep-fast checks (never with less than 30 s) and the leftovers (with the
    // automatic clean-up) together, then asks the alert when everything is measured. Reports nothing to the
    // caller: progress and results show through the published state. Main thread.
    virtual QCoro::Task<> refresh(double maxAge);
    // Scans the leftovers unless a scan or clearing runs or the last scan started less than `maxAge` seconds ago.
    QCoro::Task<> refreshItems(bool autoClean, double maxAge);
    // Lets the scans look into the protected folders and looks again.
    QCoro::Task<> allowProtectedFolders();

    // Removes the items one by one after a fresh look at each; (0, 0) without touching anything when the list
    // is empty or another run is going on.
    QCoro::Task<Cleared> clearItems(QList<DiskItem> items);
    // Clears the chosen items, tells what was freed and looks again.
    QCoro::Task<> clear(QList<DiskItem> items);
    // Removes every merged worktree and clears every safe item, then looks again.
    QCoro::Task<> clearEverythingSafe();
    // The notice of a worktree removal.
    void announce(qint64 freed, qint64 removed, qint64 trashed, qint64 trashedBytes);

    static bool isUnused(const DiskItem &item, int days, const QDateTime &now);

    // One item's removal: a fresh listing of its kind must still hold it, clearable, at its path. Nothing when
    // it was removed, else the reason it was kept. Blocks; for a worker.
    static std::optional<QString> removeItem(const DiskItem &item, const DiskScanner::Places &places,
                                             const QString &claudeDirectory, const QDateTime &now,
                                             const QStringList &protectedFolders, bool allowed,
                                             const DiskScanner::System &system);

    QDateTime scannedAtOrInvalid() const { return scannedAt_.value_or(QDateTime()); }
    QString statusLineOrEmpty() const { return statusLine_.value_or(QString()); }

signals:
    // Any published state changed, the worktree and keep-fast monitors' included.
    void changed();
    void scannedAtChanged();
    void busyChanged();
    void statusLineChanged();

protected:
    // Each announces its change only when the value differs.
    void setScannedAt(std::optional<QDateTime> date);
    void setBusy(bool busy);
    void setStatusLine(std::optional<QString> line);

private:
    struct Size {
        std::optional<QDateTime> lastUsed;
        qint64 bytes = 0;
    };

    platform::Clock &clock() const;
    DebugLog &log() const;
    platform::Preferences &defaults() const;
    // Announces a change and brings the busy flag and the status line up to date.
    void publish();
    QCoro::Task<> runAutoClean(QDateTime t0);

    std::unique_ptr<WorktreeMonitoring> ownWorktrees_;
    WorktreeMonitoring *worktrees_ = nullptr;
    std::unique_ptr<MacSpeedMonitor> speed_;
    QString claudeDirectory_;
    DiskScanner::Places places_;
    Options options_;

    std::optional<QList<DiskItem>> items_;
    std::optional<qint64> historyBytes_;
    bool isRefreshing_ = false;
    QSet<QString> clearing_;
    std::optional<Progress> progress_;
    QStringList kept_;
    std::optional<Notice> notice_;
    QHash<QString, Size> sizes_;

    std::optional<QDateTime> scannedAt_;
    bool busy_ = false;
    std::optional<QString> statusLine_;
};

} // namespace tarnwick
