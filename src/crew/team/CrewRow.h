#pragma once

#include "app/statusbar/StatusBarRow.h"
#include "crew/engine/CrewReport.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

class AgentsPageModel;
class CrewCalendarMonitor;
class LauncherRowModel;
class TeamMonitor;

// The popover's Agents row: the crew's calendar, its attention, its members, the Agents page the popover's team
// slot shows, the launcher card's "Agents" row (drawn while the team tab is on), the answers to its job
// notifications and the attention dot of the tray item. Nothing of the crew runs while the team tab is off.
class CrewRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Draws its launcher row in the popover's card, first of the rows, and adds its page, the popover's Agents
    // page kept under "team", first of the features' pages.
    explicit CrewRow(StatusBarController &bar);
    ~CrewRow() override;
    static constexpr int drawnOrder = 10;
    static constexpr int pageOrder = 10;
    static QString pageKey() { return QStringLiteral("team"); }

    void statusItemCreated() override;
    void popoverOpening() override;
    void describeStatusItem(StatusItemState &state) const override;

    // The user answered a crew-job notification: `userInfo` holds "key" (string) and "run" (Boolean). Handled
    // on the next turn, and only while the crew is wired (team tab on).
    void postJobAnswered(const QVariantMap &userInfo);
    void jobAnswered(const QVariantMap &userInfo);

    // Whether the team tab is on ("teamTabEnabled": only an explicit false turns it off).
    bool teamTabEnabled() const;
    // Whether the crew attention dot may show in the menu-bar title: while the team tab is on, only an explicit
    // false under "crewInMenuBar" hides it.
    bool crewInMenuBar() const;
    // Whether the team monitor exists: its refresh hook is set.
    bool hasTeamMonitor() const { return static_cast<bool>(refreshTeam); }

    // The team monitor: refresh(ifOlderThan seconds), whether crew attention waits unnoticed, mark it noticed.
    std::function<void(int ifOlderThanSeconds)> refreshTeam;
    std::function<bool()> crewAttentionWaiting;
    // Whether the crew's attention list holds anything (noticed or not); attentionChanged() tells of changes.
    std::function<bool()> crewHasAttention;
    std::function<void()> markCrewNoticed;
    // The members whose attention items are not yet noticed, for the tray item's badge.
    std::function<std::vector<QString>()> unnoticedMembers;
    // Remove a member (an error text on failure, none on success), run a waiting calendar run, load the calendar
    // (when the crew is wired).
    std::function<std::optional<QString>(QString agentId)> removeCrewMember;
    std::function<void(QString runKey)> runCrewJob;
    std::function<void()> loadCrewCalendar;

    // The Agents page the popover's team slot shows (a TeamViewModel; null while the crew is not wired); the
    // launcher row reads its monitors.
    QObject *teamPage() const { return teamPage_; }
    void setTeamPage(QObject *page);

    // What the launcher row reads: the team and calendar monitors (the team page's, as it is set).
    void setLauncherSources(TeamMonitor *team, CrewCalendarMonitor *calendar);
    // The launcher row's model (a LauncherRowModel).
    QObject *launcherRow() const;
    // What the popover's Agents page shows.
    AgentsPageModel *page() const { return page_; }
    // The launcher row's click: none opens the crew overview; tasks to rule on and a full memory only switch the
    // popover to its Agents page; decisions open the digest; a gone memory rule or a changed profile open that
    // member's changes.
    void openCrew(const std::optional<CrewAttention> &item);

signals:
    void teamPageChanged();
    // Emitted by whoever feeds the hooks above when the crew's attention changes.
    void attentionChanged();

private:
    void addActions();
    void recomputeLauncherRow();

    bool wired_ = false;
    QPointer<QObject> teamPage_;
    QPointer<TeamMonitor> team_;
    QPointer<CrewCalendarMonitor> calendar_;
    QList<QMetaObject::Connection> sourceConnections_;
    QList<CrewAttention> attention_;
    LauncherRowModel *launcherRow_;
    AgentsPageModel *page_ = nullptr;
};

} // namespace tarnwick
