#include "crew/team/CrewRow.h"

#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "app/statusbar/LauncherRowModel.h"
#include "crew/team/AgentsPageModel.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/LauncherCrewRow.h"
#include "crew/team/CrewTrayPiece.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamViewModel.h"
#include "crew/views/CrewPlace.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "crew/team/CrewPreferenceKeys.h"

#include <QMetaObject>

namespace tarnwick {

CrewRow::CrewRow(StatusBarController &bar)
    : StatusBarRow(bar)
    , launcherRow_(new LauncherRowModel(this)) {
    launcherRow_->onOpen = [this] { openCrew(LauncherCrewRow::clicked(attention_)); };
    // Today's jobs turn over at midnight without any service publishing.
    launcherRow_->onRecompute = [this] { recomputeLauncherRow(); };
    recomputeLauncherRow();
    // The row shows only while the team tab is on.
    connect(&bar, &StatusBarController::preferenceChanged, this, [this](const QString &key) {
        if (key.isEmpty() || key == PreferenceKeys::teamTabEnabled.key()) {
            launcherRow_->setShown(teamTabEnabled());
        }
    });
    addActions();
    bar.addDrawnRow({.name = QStringLiteral("crewRow"),
                     .order = drawnOrder,
                     .glyph = LauncherCrewRow::glyph(),
                     .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                     .model = launcherRow_});
    page_ = new AgentsPageModel(*this);
    bar.addPage({.key = pageKey(),
                 .title = QStringLiteral("Agents"),
                 .order = pageOrder,
                 .component = QUrl(QStringLiteral("qrc:/Tarnwick/Team/AgentsPopoverPage.qml")),
                 .model = page_,
                 .refresh = QStringLiteral("refreshTeam")});
}

CrewRow::~CrewRow() = default;

void CrewRow::addActions() {
    StatusBarController &b = bar();
    const auto show = [this](const ShellPlace &place) { callHook(bar().showShellPlace, place); };
    // Removing a member refreshes the team, both in the open popover.
    b.addAction(this, {.key = QStringLiteral("removeCrew"),
                       .takesText = true,
                       .keepsPopoverOpen = true,
                       .run = [this](const PopoverAction &action) {
                           if (removeCrewMember) {
                               if (const std::optional<QString> error = removeCrewMember(action.text())) {
                                   bar().log().log(QStringLiteral("Crew: could not remove ") + action.text() +
                                                   QStringLiteral(": ") + *error);
                               }
                           }
                           callHook(refreshTeam, 0);
                       }});
    b.addAction(this, {.key = QStringLiteral("refreshTeam"),
                       .takesText = false,
                       .keepsPopoverOpen = true,
                       .run = [this](const PopoverAction &) { callHook(refreshTeam, 0); }});
    b.addAction(
        this, {.key = QStringLiteral("crewChanges"),
               .takesText = true,
               .keepsPopoverOpen = false,
               .run = [show](const PopoverAction &action) { show(CrewPlace::of(CrewPage::changes(action.text()))); }});
    b.addAction(this, {.key = QStringLiteral("hireCrew"),
                       .takesText = false,
                       .keepsPopoverOpen = false,
                       .run = [show](const PopoverAction &) { show(CrewPlace::of(CrewPage::hire())); }});
    b.addAction(this, {.key = QStringLiteral("crewDigest"),
                       .takesText = false,
                       .keepsPopoverOpen = false,
                       .run = [show](const PopoverAction &) { show(CrewPlace::of(CrewPage::digest())); }});
    b.addAction(this, {.key = QStringLiteral("crewCalendar"),
                       .takesText = false,
                       .keepsPopoverOpen = false,
                       .run = [show](const PopoverAction &) { show(CrewPlace::of(CrewPage::calendar())); }});
}

QObject *CrewRow::launcherRow() const {
    return launcherRow_;
}

void CrewRow::statusItemCreated() {
    // Without the team tab nothing of the crew runs, not even its calendar.
    if (wired_ || !teamTabEnabled()) {
        return;
    }
    wired_ = true;
    callHook(loadCrewCalendar);
}

void CrewRow::popoverOpening() {
    if (!teamTabEnabled()) {
        return;
    }
    if (crewAttentionWaiting && crewAttentionWaiting()) {
        bar().setPopoverPage(pageKey());
        callHook(markCrewNoticed);
    }
    callHook(refreshTeam, 60);
}

void CrewRow::describeStatusItem(StatusItemState &state) const {
    const CrewTrayPiece::Inputs inputs{
        .teamTabEnabled = teamTabEnabled(),
        .crewInMenuBar = bar().preferences().value(PreferenceKeys::crewInMenuBar.key()),
        .unnoticedMembers = unnoticedMembers ? unnoticedMembers() : std::vector<QString>{},
    };
    if (std::optional<StatusItemPiece> piece = CrewTrayPiece::of(inputs)) {
        state.addPiece(std::move(*piece));
    }
}

void CrewRow::postJobAnswered(const QVariantMap &userInfo) {
    // Answers arrive from the crew's notification handlers; they are handled on a later turn of the loop.
    QMetaObject::invokeMethod(
        this, [this, userInfo] { jobAnswered(userInfo); }, Qt::QueuedConnection);
}

void CrewRow::jobAnswered(const QVariantMap &userInfo) {
    if (!wired_) {
        return;
    }
    const QVariant key = userInfo.value(QStringLiteral("key"));
    if (key.typeId() != QMetaType::QString) {
        return;
    }
    const QVariant run = userInfo.value(QStringLiteral("run"));
    if (run.typeId() == QMetaType::Bool && run.toBool()) {
        callHook(runCrewJob, key.toString());
        return;
    }
    callHook(bar().showShellPlace, CrewPlace::of(CrewPage::calendar()));
}

bool CrewRow::teamTabEnabled() const {
    return TeamMonitor::teamTabEnabled(bar().preferences());
}

bool CrewRow::crewInMenuBar() const {
    if (!teamTabEnabled()) {
        return false;
    }
    return bar().preferences().boolValue(PreferenceKeys::crewInMenuBar.key()).value_or(true);
}

void CrewRow::setTeamPage(QObject *page) {
    if (teamPage_ == page) {
        return;
    }
    teamPage_ = page;
    const auto *model = qobject_cast<TeamViewModel *>(page);
    setLauncherSources(model != nullptr ? model->teamMonitor() : nullptr,
                       model != nullptr ? model->calendarMonitor() : nullptr);
    emit teamPageChanged();
}

void CrewRow::setLauncherSources(TeamMonitor *team, CrewCalendarMonitor *calendar) {
    for (const QMetaObject::Connection &connection : std::as_const(sourceConnections_)) {
        QObject::disconnect(connection);
    }
    sourceConnections_.clear();
    team_ = team;
    calendar_ = calendar;
    const auto again = [this] { recomputeLauncherRow(); };
    if (team != nullptr) {
        for (auto signal :
             {&TeamMonitor::snapshotChanged, &TeamMonitor::refreshingChanged, &TeamMonitor::reportChanged}) {
            sourceConnections_ << connect(team, signal, this, again);
        }
        sourceConnections_ << connect(team, &QObject::destroyed, this, again);
    }
    if (calendar != nullptr) {
        sourceConnections_ << connect(calendar, &CrewCalendarMonitor::fileChanged, this, again);
        sourceConnections_ << connect(calendar, &QObject::destroyed, this, again);
    }
    recomputeLauncherRow();
}

void CrewRow::recomputeLauncherRow() {
    LauncherCrewRow::Inputs inputs;
    if (TeamMonitor *team = team_.data()) {
        inputs.attention = team->report().attention;
        inputs.hasSnapshot = team->snapshot().has_value();
        inputs.isRefreshing = team->isRefreshing();
        inputs.crewSize = LauncherCrewRow::crewSize(team->snapshot());
    }
    if (CrewCalendarMonitor *calendar = calendar_.data()) {
        // One reading of the calendar's clock for the whole count.
        const double now = calendar->now();
        inputs.jobsToday = LauncherCrewRow::jobsToday(calendar->file(), calendar->calendar(), now);
    }
    attention_ = inputs.attention;
    launcherRow_->setValues(LauncherCrewRow::values(inputs));
    if (bar().hasPreferences()) {
        launcherRow_->setShown(teamTabEnabled());
    }
}

void CrewRow::openCrew(const std::optional<CrewAttention> &item) {
    if (!item) {
        bar().handleAction(QStringLiteral("open"), QVariant::fromValue(CrewPlace::of(CrewPage::overview())));
        return;
    }
    switch (item->kind) {
    case CrewAttention::Kind::findings:
    case CrewAttention::Kind::notebookFull:
        // The Agents page shows these; the popover stays open on it.
        bar().setPopoverPage(pageKey());
        break;
    case CrewAttention::Kind::decisions:
        bar().handleAction(QStringLiteral("crewDigest"));
        break;
    case CrewAttention::Kind::guardMissing:
    case CrewAttention::Kind::charterEdited:
        bar().handleAction(QStringLiteral("crewChanges"), item->member);
        break;
    }
}

} // namespace tarnwick

#include "moc_CrewRow.cpp"
