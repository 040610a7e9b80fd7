#pragma once

#include "disk/DiskAutoClean.h"
#include "disk/DiskItem.h"
#include "disk/DiskMonitorLink.h"
#include "disk/DiskQuestion.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace tarnwick {

class PaceNotifier;

// The automation page: per target of the automatic clean-up a switch and the days without use after which a
// leftover counts as due, and the switch of the alert for much space safe to clear. It clears nothing itself:
// it writes the targets' preferences (in the monitor's preferences, which the clean-up reads at each refresh)
// and, once a target is switched on, starts one fresh refresh. Switching a target on is asked first through
// a DiskQuestion that says what would go now; switching off and changing the days ask nothing.
//
// Rows are maps of {target, symbol, title, caption, enabled, days, choices, dayIndex, menuOpacity,
// switchLabel}; `choices` are maps of {days, text}.
class DiskAutomationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // Any object with an invokable ask(QVariant) taking a DiskQuestion, such as the shell's model.
    Q_PROPERTY(QObject *asker READ asker WRITE setAsker NOTIFY changed)
    // The PaceNotifier whose permission request the alert switch makes; none: no request.
    Q_PROPERTY(QObject *notifier READ notifierObject WRITE setNotifierObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount CONSTANT)
    Q_PROPERTY(bool alertEnabled READ alertEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Ask = std::function<void(const DiskQuestion &)>;
    // What would go now: a count and the bytes.
    using Due = std::pair<qint64, qint64>;

    // What the page reads of the monitor and its preferences.
    struct Snapshot {
        std::optional<WorktreeSnapshot> worktrees;
        std::optional<QList<DiskItem>> items;
        std::map<DiskAutoClean::Target, bool> enabled;
        // The stored days of each target (any integer; absent when none is stored).
        std::map<DiskAutoClean::Target, qint64> days;
        std::map<DiskAutoClean::Target, DiskAutoClean::Record> records;
        bool alertEnabled = false;
    };

    static constexpr qint64 alertBytes = 10'000'000'000;

    explicit DiskAutomationPageModel(QObject *parent = nullptr);

    static QString symbol(DiskAutoClean::Target target);
    static QString title(DiskAutoClean::Target target);
    // The days the target's menu offers: 7 to 90, or only 30 and more for npx tools and simulators.
    static QList<int> choices(DiskAutoClean::Target target);
    // The days the menu shows for a stored value: itself when it is one of the choices, else 30.
    static int shownDays(DiskAutoClean::Target target, std::optional<qint64> stored);
    // "Off", "Nothing cleared yet", or "Last cleared " + the record's size + " " + its age.
    static QString caption(bool enabled, const std::optional<DiskAutoClean::Record> &record, const QDateTime &now);
    // The merged worktrees stale for `days` (none before the first scan); unmeasured ones count 0 bytes.
    static Due dueWorktrees(const std::optional<WorktreeSnapshot> &snapshot, int days, const QDateTime &now);
    // The items unused for `days` (clearable, last use known); unmeasured ones count 0 bytes.
    static Due dueItems(const QList<DiskItem> &items, int days, const QDateTime &now);
    // The end of the question's message.
    static QString tail(Due due);
    // The question that turns a target on; confirming runs `turnOn`.
    static DiskQuestion turnOnQuestion(DiskAutoClean::Target target, int days, Due due, std::function<void()> turnOn);
    static QString alertText();
    static QVariantMap texts();

    QObject *monitorObject() const { return link_.monitor(); }
    void setMonitorObject(QObject *monitor);
    QObject *asker() const { return asker_; }
    void setAsker(QObject *asker);
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    QObject *notifierObject() const;
    void setNotifierObject(QObject *notifier);
    void setSnapshot(Snapshot snapshot);
    const Snapshot &snapshot() const { return snapshot_; }

    // The targets with a row, in their order: every one whose leftovers can exist on this system (no Xcode
    // build folders, no simulators).
    static QList<DiskAutoClean::Target> shownTargets();

    QVariantList rows() const;
    int rowCount() const { return int(shownTargets().size()); }
    bool alertEnabled() const { return snapshot_.alertEnabled; }
    // What the target would clear now with the days its menu shows.
    Due due(DiskAutoClean::Target target) const;

    // `target` is a raw value. Off stores false at once; on asks first.
    Q_INVOKABLE void setEnabled(const QString &target, bool on);
    // Stores the days of the menu entry at `index`; asks nothing and starts nothing.
    Q_INVOKABLE void chooseDays(const QString &target, int index);
    Q_INVOKABLE void setAlertEnabled(bool on);

    // Where the actions go; left empty, they reach the monitor's preferences, its refresh and the notifier
    // (through the monitor held when the step was asked for). Tests hand in their own.
    std::function<void(const QString &, const QVariant &)> store;
    std::function<void()> rescanNow;
    std::function<void()> requestPermission;
    std::function<QDateTime()> now;

signals:
    void changed();

private:
    QDateTime at() const { return now ? now() : QDateTime::currentDateTime(); }
    void readMonitor();
    std::function<void(const QString &, const QVariant &)> storer() const;
    std::function<void()> rescanner() const;

    DiskMonitorLink link_;
    QPointer<QObject> asker_;
    Ask ask_;
    QPointer<PaceNotifier> notifier_;
    Snapshot snapshot_;
};

} // namespace tarnwick
