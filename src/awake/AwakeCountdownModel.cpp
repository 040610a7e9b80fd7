/*
 * Holds three times for a progress bar and leaves the arithmetic to AwakeView. The fraction, its
 * spoken value and the filled width all derive from the same three times on each read, so they
 * agree, and each setter emits only on a real change.
 */
#include "awake/AwakeCountdownModel.h"

#include "awake/AwakeView.h"

namespace tarnwick {

void AwakeCountdownModel::setSince(const QDateTime &since) {
    if (since == since_)
        return;
    since_ = since;
    emit changed();
}

void AwakeCountdownModel::setUntil(const QDateTime &until) {
    if (until == until_)
        return;
    until_ = until;
    emit changed();
}

void AwakeCountdownModel::setNow(const QDateTime &now) {
    if (now == now_)
        return;
    now_ = now;
    emit changed();
}

double AwakeCountdownModel::fraction() const {
    return AwakeView::countdownFraction(since_, until_, now_);
}

QString AwakeCountdownModel::accessibleValue() const {
    return AwakeView::countdownValue(fraction());
}

double AwakeCountdownModel::fill(double width) const {
    return AwakeView::countdownFill(width, fraction());
}

} // namespace tarnwick

#include "moc_AwakeCountdownModel.cpp"
