#include "crew/team/CrewRow.h"

#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/PreferenceKeys.h"

#include <QMetaObject>

namespace tarnwick {

using Kind = PopoverAction::Kind;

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
        bar().setPopoverPage(QStringLiteral("team"));
        callHook(markCrewNoticed);
    }
    callHook(refreshTeam, 60);
}

bool CrewRow::handle(const PopoverAction &action) {
    const auto show = [this](const ShellPlace &place) { callHook(bar().showShellPlace, place); };
    switch (action.kind()) {
    case Kind::removeCrew:
        if (removeCrewMember) {
            if (const std::optional<QString> error = removeCrewMember(action.text())) {
                bar().log().log(QStringLiteral("Crew: could not remove ") + action.text() + QStringLiteral(": ") +
                                *error);
            }
        }
        [[fallthrough]];
    case Kind::refreshTeam:
        callHook(refreshTeam, 0);
        return true;
    case Kind::crewChanges:
        show(PopoverAction::crewChangesPlace(action.text()));
        return true;
    case Kind::hireCrew:
        show(PopoverAction::crewPlace(CrewPage::hire()));
        return true;
    case Kind::crewDigest:
        show(PopoverAction::crewPlace(CrewPage::digest()));
        return true;
    case Kind::crewCalendar:
        show(PopoverAction::crewPlace(CrewPage::calendar()));
        return true;
    default:
        return false;
    }
}

void CrewRow::describeStatusItem(StatusItemState &state) const {
    state.teamTabEnabled = teamTabEnabled();
    state.unnoticedMembers = unnoticedMembers ? unnoticedMembers() : std::vector<QString>{};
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
    callHook(bar().showShellPlace, PopoverAction::crewPlace(CrewPage::calendar()));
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
    emit teamPageChanged();
}

} // namespace tarnwick
