#pragma once

#include "disk/SpeedMonitorLink.h"

#include "disk/SpotlightGuard.h"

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
class SpotlightWalkthroughModel;

// The file-indexing page: how many items the indexer holds where agents work, how busy it is, and the way to
// leave busy folder groups out (the walkthrough over the desktop's search settings, then a recount). It never
// changes a search setting itself. Everything shown is worked out again from the monitor's published values.
//
// Rows are maps of {id, symbol, title, detail, counted, notIndexed, countText, hasLink, tooltip}; figures are
// maps of {label, value, known, accent}.
class SpotlightPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // "loading", "unavailable", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Empty: no pill.
    Q_PROPERTY(QString pillTitle READ pillTitle NOTIFY changed)
    Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(bool showingWalkthrough READ showingWalkthrough NOTIFY walkthroughChanged)
    // The steps of the walkthrough shown; made afresh, at its first step, by every start.
    Q_PROPERTY(QObject *walkthrough READ walkthroughObject NOTIFY walkthroughChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // What the page reads of the monitor.
    struct Snapshot {
        std::optional<QList<SpotlightGuard::Folder>> spotlight;
        bool available = true;
        std::optional<double> cpu;
    };

    explicit SpotlightPageModel(QObject *parent = nullptr);

    // The groups a "Leave out" is offered for: counted, with more than 999 items; in the monitor's order.
    static QList<SpotlightGuard::Folder> busyGroups(const QList<SpotlightGuard::Folder> &groups);
    // "Leave it out" for one busy group, "Leave all N out" for more, empty for none.
    static QString pillTitle(qsizetype busy);
    static QString state(const Snapshot &snapshot);
    // The three figures; an unknown value is empty. `icuLocale` as SpeedText::grouped takes it.
    static QVariantList figures(const Snapshot &snapshot, const char *icuLocale = nullptr);
    static QVariantMap row(const SpotlightGuard::Folder &group, const char *icuLocale = nullptr);
    // The tile's symbol of a group kind.
    static QString symbol(SpotlightGuard::Folder::Kind kind);
    // The CPU figure: the percentage rounded half away from zero and "% CPU".
    static QString cpuText(double percent);
    static QVariantMap texts();

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    // Shows `snapshot` in place of the monitor's values (until the monitor publishes again).
    void setSnapshot(Snapshot snapshot);
    const Snapshot &snapshot() const { return snapshot_; }

    QString state() const { return state(snapshot_); }
    QString pillTitle() const;
    QVariantList figures() const { return figures(snapshot_); }
    QVariantList rows() const;
    int rowCount() const;
    bool showingWalkthrough() const { return showingWalkthrough_; }
    const QList<SpotlightGuard::Folder> &walking() const { return walking_; }
    SpotlightWalkthroughModel *walkthrough() const { return walkthrough_.data(); }
    QObject *walkthroughObject() const;

    // The walkthrough for these groups: stores them, shows the sheet, then opens the search settings.
    void startWalkthrough(const QList<SpotlightGuard::Folder> &groups);
    // The pill: every busy group.
    Q_INVOKABLE void leaveOutBusy();
    // A row's link: the group with this id alone.
    Q_INVOKABLE void leaveOut(const QString &id);
    // "Done" on the walkthrough's last step: hides the sheet, then has the monitor count those groups again.
    Q_INVOKABLE void finishWalkthrough();
    // The sheet went away some other way: no recount.
    Q_INVOKABLE void dismissWalkthrough();

    // Where the actions go; the defaults start the settings and tell the monitor. Tests hand in their own.
    std::function<void()> openSettings;
    std::function<void(const QList<SpotlightGuard::Folder> &)> walkedThrough;
    // The walkthrough's "Show them in the file manager": every path in one call.
    std::function<void(const QStringList &)> reveal;

signals:
    void changed();
    void walkthroughChanged();

private:
    void readMonitor();

    SpeedMonitorLink link_;
    Snapshot snapshot_;
    QList<SpotlightGuard::Folder> walking_;
    bool showingWalkthrough_ = false;
    QPointer<SpotlightWalkthroughModel> walkthrough_;
};

} // namespace tarnwick
