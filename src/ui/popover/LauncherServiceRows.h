#pragma once

#include "crew/engine/CrewReport.h"
#include "ui/popover/LauncherRowModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class AwakeModel;
class CrewCalendarMonitor;
class DiskMonitor;
class TeamMonitor;

// The Code page's crew, Awake and clean-up rows over the services the status bar holds: each row's values are
// worked out again whenever one of its services publishes (and on every tick of the popover's clock), and
// whether the crew and Awake rows show at all. Holds the services weakly; a service that goes away reads as
// absent. Main thread only.
class LauncherServiceRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's model")
    Q_PROPERTY(bool showsCrewRow READ showsCrewRow NOTIFY changed)
    Q_PROPERTY(bool showsAwakeRow READ showsAwakeRow NOTIFY changed)
    Q_PROPERTY(tarnwick::LauncherRowModel *crewRow READ crewRow CONSTANT)
    Q_PROPERTY(tarnwick::LauncherRowModel *awakeRow READ awakeRow CONSTANT)
    Q_PROPERTY(tarnwick::LauncherRowModel *cleanUpRow READ cleanUpRow CONSTANT)

public:
    struct Services {
        TeamMonitor *team = nullptr;
        CrewCalendarMonitor *calendar = nullptr;
        AwakeModel *awake = nullptr;
        DiskMonitor *disk = nullptr;
    };

    explicit LauncherServiceRows(QObject *parent = nullptr);
    ~LauncherServiceRows() override;

    void setServices(const Services &services);
    // The crew row shows only while the team tab is on.
    void setTeamTabEnabled(bool enabled);

    bool showsCrewRow() const { return teamTabEnabled_; }
    bool showsAwakeRow() const;
    LauncherRowModel *crewRow() const { return crewRow_; }
    LauncherRowModel *awakeRow() const { return awakeRow_; }
    LauncherRowModel *cleanUpRow() const { return cleanUpRow_; }

    // What the clicks do: the crew row hands on the first attention item of its last reading, or none.
    std::function<void(const std::optional<CrewAttention> &item)> onOpenCrew;
    std::function<void()> onOpenAwake;
    std::function<void()> onOpenCleanUp;

    // Reads every service again.
    void recompute();

signals:
    void changed();

private:
    void recomputeCrew();
    void recomputeAwake();
    void recomputeCleanUp();

    QPointer<TeamMonitor> team_;
    QPointer<CrewCalendarMonitor> calendar_;
    QPointer<AwakeModel> awake_;
    QPointer<DiskMonitor> disk_;
    QList<QMetaObject::Connection> connections_;
    bool teamTabEnabled_ = true;
    QList<CrewAttention> attention_;
    LauncherRowModel *crewRow_;
    LauncherRowModel *awakeRow_;
    LauncherRowModel *cleanUpRow_;
};

} // namespace tarnwick
