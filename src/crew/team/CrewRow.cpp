#include "crew/team/CrewRow.h"

#include "app/StatusBarController.h"
#include "service/DebugLog.h"

namespace tarnwick {

using Kind = PopoverAction::Kind;

CrewRow::CrewRow(StatusBarController &bar)
    : bar_(bar) {
    // Answers arrive from the crew's notification handlers; they are handled on a later turn of the loop. The
    // controller owns its rows, so the connection cannot outlive this one.
    QObject::connect(
        &bar_, &StatusBarController::crewJobAnswered, &bar_,
        [this](const QVariantMap &userInfo) { jobAnswered(userInfo); }, Qt::QueuedConnection);
}

void CrewRow::statusItemCreated() {
    // Without the team tab nothing of the crew runs, not even its calendar.
    if (wired_ || !bar_.teamTabEnabled()) {
        return;
    }
    wired_ = true;
    callHook(bar_.loadCrewCalendar);
}

void CrewRow::popoverOpening() {
    if (!bar_.teamTabEnabled()) {
        return;
    }
    if (bar_.crewAttentionWaiting && bar_.crewAttentionWaiting()) {
        bar_.setPopoverPage(QStringLiteral("team"));
        callHook(bar_.markCrewNoticed);
    }
    callHook(bar_.refreshTeam, 60);
}

bool CrewRow::handle(const PopoverAction &action) {
    const auto show = [this](const ShellPlace &place) { callHook(bar_.showShellPlace, place); };
    switch (action.kind()) {
    case Kind::removeCrew:
        if (bar_.removeCrewMember) {
            if (const std::optional<QString> error = bar_.removeCrewMember(action.text())) {
                bar_.log().log(QStringLiteral("Crew: could not remove ") + action.text() + QStringLiteral(": ") +
                               *error);
            }
        }
        [[fallthrough]];
    case Kind::refreshTeam:
        callHook(bar_.refreshTeam, 0);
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
        callHook(bar_.runCrewJob, key.toString());
        return;
    }
    callHook(bar_.showShellPlace, PopoverAction::crewPlace(CrewPage::calendar()));
}

} // namespace tarnwick
