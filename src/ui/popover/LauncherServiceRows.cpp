#include "ui/popover/LauncherServiceRows.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeView.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/TeamMonitor.h"
#include "disk/DiskMonitor.h"

namespace tarnwick {

LauncherServiceRows::LauncherServiceRows(QObject *parent)
    : QObject(parent)
    , crewRow_(new LauncherRowModel(this))
    , awakeRow_(new LauncherRowModel(this))
    , cleanUpRow_(new LauncherRowModel(this)) {
    crewRow_->onOpen = [this] {
        if (onOpenCrew) {
            onOpenCrew(LauncherCrewRow::clicked(attention_));
        }
    };
    awakeRow_->onOpen = [this] {
        if (onOpenAwake) {
            onOpenAwake();
        }
    };
    cleanUpRow_->onOpen = [this] {
        if (onOpenCleanUp) {
            onOpenCleanUp();
        }
    };
    recompute();
}

LauncherServiceRows::~LauncherServiceRows() = default;

void LauncherServiceRows::setServices(const Services &services) {
    if (team_ == services.team && calendar_ == services.calendar && awake_ == services.awake &&
        disk_ == services.disk) {
        return;
    }
    const bool hadAwake = !awake_.isNull();
    for (const QMetaObject::Connection &connection : std::as_const(connections_)) {
        disconnect(connection);
    }
    connections_.clear();
    team_ = services.team;
    calendar_ = services.calendar;
    awake_ = services.awake;
    disk_ = services.disk;

    const auto crew = [this] { recomputeCrew(); };
    if (team_) {
        for (auto signal : {&TeamMonitor::snapshotChanged, &TeamMonitor::refreshingChanged, &TeamMonitor::reportChanged}) {
            connections_ << connect(team_, signal, this, crew);
        }
        connections_ << connect(team_, &QObject::destroyed, this, crew);
    }
    if (calendar_) {
        connections_ << connect(calendar_, &CrewCalendarMonitor::fileChanged, this, crew);
        connections_ << connect(calendar_, &QObject::destroyed, this, crew);
    }
    if (awake_) {
        // The headline reads more than the hold: the sessions, the other holders, the settings and the time.
        const auto again = [this] { recomputeAwake(); };
        for (auto signal : {&AwakeModel::holdChanged, &AwakeModel::sessionsChanged, &AwakeModel::settingsChanged,
                            &AwakeModel::powerChanged, &AwakeModel::othersChanged, &AwakeModel::nowChanged,
                            &AwakeModel::lidHeldElsewhereChanged}) {
            connections_ << connect(awake_, signal, this, again);
        }
        connections_ << connect(awake_, &QObject::destroyed, this, [this] { emit changed(); });
    }
    if (disk_) {
        connections_ << connect(disk_, &DiskMonitor::changed, this, [this] { recomputeCleanUp(); });
        connections_ << connect(disk_, &QObject::destroyed, this, [this] { recomputeCleanUp(); });
    }
    recompute();
    if (hadAwake != !awake_.isNull()) {
        emit changed();
    }
}

bool LauncherServiceRows::showsAwakeRow() const {
    return !awake_.isNull();
}

void LauncherServiceRows::setTeamTabEnabled(bool enabled) {
    if (teamTabEnabled_ == enabled) {
        return;
    }
    teamTabEnabled_ = enabled;
    emit changed();
}

void LauncherServiceRows::recompute() {
    recomputeCrew();
    recomputeAwake();
    recomputeCleanUp();
}

void LauncherServiceRows::recomputeCrew() {
    LauncherCrewRow::Inputs inputs;
    if (team_) {
        inputs.attention = team_->report().attention;
        inputs.hasSnapshot = team_->snapshot().has_value();
        inputs.isRefreshing = team_->isRefreshing();
        inputs.crewSize = LauncherCrewRow::crewSize(team_->snapshot());
    }
    if (calendar_) {
        // One reading of the calendar's clock for the whole count.
        const double now = calendar_->now();
        inputs.jobsToday = LauncherCrewRow::jobsToday(calendar_->file(), calendar_->calendar(), now);
    }
    attention_ = inputs.attention;
    crewRow_->setValues(LauncherCrewRow::values(inputs));
}

void LauncherServiceRows::recomputeAwake() {
    if (!awake_) {
        awakeRow_->setValues(LauncherAwakeRow::values(AwakeHold::none(), AwakeHeadline{}));
        return;
    }
    awakeRow_->setValues(LauncherAwakeRow::values(awake_->hold(), AwakeView::headline(*awake_)));
}

void LauncherServiceRows::recomputeCleanUp() {
    cleanUpRow_->setValues(LauncherCleanUpRow::values(disk_ ? LauncherCleanUpRow::inputs(*disk_)
                                                            : LauncherCleanUpRow::Inputs{}));
}

} // namespace tarnwick
