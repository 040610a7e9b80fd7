/*
 * Registers two things with the status bar: the action that leads to the dashboard place, and the
 * drawn row whose model is the launcher's leaderboard. Control comes in through the popover, whose
 * opening asks for an unforced board load and switches the model on. The service set here is
 * handed on to that model, so both work from the same one.
 */
#include "dashboard/DashboardRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardPlace.h"
#include "dashboard/DashboardService.h"
#include "dashboard/LauncherLeaderboardModel.h"
#include "ui/kit/GlyphPaths.h"

#include <QUrl>

namespace tarnwick {

void DashboardRow::popoverOpened() {
    // Not forced, so the service's own minimum interval decides whether a quick reopening loads
    // anything.
    callHook(refreshDashboard, false);
}

DashboardRow::DashboardRow(StatusBarController &bar)
    : StatusBarRow(bar)
    , leaderboard_(new LauncherLeaderboardModel(this)) {
    bar.addAction(this, {.key = QStringLiteral("dashboard"),
                         .takesText = false,
                         .keepsPopoverOpen = false,
                         .run = [this](const PopoverAction &) {
                             callHook(this->bar().showShellPlace, PopoverAction::dashboardPlace());
                         }});
    leaderboard_->onOpen = [this] { this->bar().handle(PopoverAction::open(DashboardPlace::leaderboard())); };
    // The row reads its boards only while the popover is open.
    connect(&bar, &StatusBarController::popoverOpenChanged, this,
            [this] { leaderboard_->setOpen(this->bar().popoverOpen()); });
    // The signal reports later changes only, so the model is given the present state here.
    leaderboard_->setOpen(bar.popoverOpen());
    bar.addDrawnRow({.name = QStringLiteral("leaderboardRow"),
                     .order = drawnOrder,
                     .glyph = Glyph::line(GlyphPaths::barChart, GlyphPaths::launcherBox),
                     .component = QUrl(QStringLiteral("qrc:/Tarnwick/BoardsRow/LauncherLeaderboardRow.qml")),
                     .model = leaderboard_});
}

DashboardService *DashboardRow::service() const {
    return service_.data();
}

void DashboardRow::setService(DashboardService *service) {
    if (service_ == service) {
        return;
    }
    // Stored before the signal, so a slot that calls service() gets the new one.
    service_ = service;
    leaderboard_->setService(service);
    emit serviceChanged();
}

} // namespace tarnwick

#include "moc_DashboardRow.cpp"
