#pragma once

#include "quota/QuotaState.h"
#include "service/ClientPolicy.h"
#include "service/SourceStatus.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tarnwick {

// Everything the menu-bar item is drawn from, copied out of the status-bar controller and its neighbours at
// each redraw: a plain value, so the icon and title rules are pure functions of it.
struct StatusItemState {
    ClientPolicyLevel policyLevel = ClientPolicyLevel::ok;
    std::vector<SourceStatus> sourceStatuses;
    QuotaState quotaState = QuotaState::initial();

    // The month's AWS spend in the title: shown only with the preference on, AWS connected, a cost monitor
    // and a total of this month.
    bool costInMenuBar = false;
    bool awsConnected = false;
    bool hasCostMonitor = false;
    std::optional<double> thisMonthTotal;
    std::optional<QString> currency; // the cost snapshot's currency code; none without a snapshot

    qint64 unreadNotificationCount = 0;
    qint64 messagesUnread = 0;

    // The crew attention dot: the team tab's switch, the "crewInMenuBar" preference exactly as stored (an
    // invalid QVariant when unset) and the `member` of every attention item not yet noticed.
    bool teamTabEnabled = true;
    QVariant crewInMenuBar;
    std::vector<QString> unnoticedMembers;

    // The gauge's percentage: the largest `percentUsed` among the sources, where the "claude-code" source
    // counts the vendor's five-hour figure instead while the Claude state is a vendor reading that has one.
    // None without any source. Non-finite figures are not taken (no reply can carry them; a stray one must
    // not decide the maximum by its position).
    std::optional<double> percentage() const;

    // How many distinct crew members wait for attention, or 0 when the dot is not shown: the team tab is off
    // or the preference holds a Boolean false (any other stored value, or none, keeps the dot).
    int crewAttentionCount() const;
    static bool crewDotAllowed(const QVariant &crewInMenuBar);
};

} // namespace tarnwick
