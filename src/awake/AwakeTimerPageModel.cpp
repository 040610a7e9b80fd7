/*
 * Presents the timer part of an AwakeModel's hold as texts and tiles, and turns clicks on them
 * into intents for that model. refresh() copies the running timer and the model's `now` into
 * shown_ and now_, and the texts, tiles and end times are worked out from these copies, so what is
 * drawn and what a click sends agree on one moment. A click changes nothing here itself: new
 * values arrive when the model emits holdChanged or nowChanged.
 */
#include "awake/AwakeTimerPageModel.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeText.h"

namespace tarnwick {

AwakeTimerPageModel::AwakeTimerPageModel(QObject *parent)
    : QObject(parent) {}

// The order matters beyond display: choose() uses a tile's index as an index into this list, and
// tiles() draws in the same order.
QList<std::int64_t> AwakeTimerPageModel::choices() {
    return {30, 60, 120, 240, 480};
}

QObject *AwakeTimerPageModel::modelObject() const {
    return model_.data();
}

void AwakeTimerPageModel::setModelObject(QObject *model) {
    // An object of another type casts to null and so counts as no model, which leaves the page
    // without a timer.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // Without this the former model would go on triggering refresh() after being replaced.
    for (const auto &connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    model_ = awake;
    if (awake != nullptr) {
        connections_ << connect(awake, &AwakeModel::holdChanged, this, &AwakeTimerPageModel::refresh)
                     << connect(awake, &AwakeModel::nowChanged, this, &AwakeTimerPageModel::refresh);
    }
    refresh();
}

void AwakeTimerPageModel::setCalendar(std::shared_ptr<const icu::Calendar> calendar) {
    calendar_ = std::move(calendar);
    emit changed();
}

void AwakeTimerPageModel::refresh() {
    // Both copies are cleared first, so a hold that is not a timer leaves no timer behind, and a
    // missing model also leaves an invalid date.
    shown_.reset();
    now_ = QDateTime();
    if (model_ != nullptr) {
        if (const auto *timer = model_->hold().as<AwakeHold::Timer>())
            shown_ = *timer;
        now_ = model_->now();
    }
    emit changed();
}

QString AwakeTimerPageModel::clock(const QDateTime &date) const {
    return calendar_ ? AwakeText::clockTime(date, *calendar_) : AwakeText::clockTime(date);
}

QString AwakeTimerPageModel::statusLabel() const {
    if (!shown_)
        return {};
    if (!shown_->until)
        return QStringLiteral("Awake");
    return QStringLiteral("Awake until ") + clock(*shown_->until);
}

QString AwakeTimerPageModel::figure() const {
    if (!shown_)
        return {};
    if (!shown_->until)
        return QStringLiteral("Until you say");
    // Dividing as a double keeps parts of a second: 90500 ms left gives 90.5.
    return AwakeText::duration(double(now_.msecsTo(*shown_->until)) / 1000.0);
}

QString AwakeTimerPageModel::sectionTitle() const {
    return shown_ ? QStringLiteral("Change to") : QStringLiteral("Keep awake for");
}

QVariantList AwakeTimerPageModel::tiles() const {
    const auto tile = [](const QString &title, const QString &subtitle) {
        return QVariantMap{
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("accessibleName"), title + QStringLiteral(", ") + subtitle},
        };
    };
    QVariantList list;
    for (const std::int64_t minutes : choices())
        list.append(tile(AwakeText::minutes(minutes), QStringLiteral("Until ") + clock(now_.addSecs(minutes * 60))));
    list.append(tile(QStringLiteral("Until I say"), QStringLiteral("No end")));
    return list;
}

QVariantMap AwakeTimerPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Timer")},
        {QStringLiteral("about"), QStringLiteral("Stay awake for a set time, whatever the agents do.")},
        {QStringLiteral("art"), QStringLiteral("hourglass")},
        {QStringLiteral("stop"), QStringLiteral("Stop timer")},
        {QStringLiteral("add"), QStringLiteral("Add 30 minutes")},
        {QStringLiteral("footnote"),
         QStringLiteral("When it runs out, the other rules take over. Limits still apply.")},
    };
}

void AwakeTimerPageModel::stop() {
    if (model_ != nullptr)
        model_->send(AwakeIntent::letSleep());
}

void AwakeTimerPageModel::addThirtyMinutes() {
    // Counts from the shown end, not from now: an end of 14:10 becomes 14:40 however much time is
    // left.
    if (model_ != nullptr && shown_ && shown_->until)
        model_->send(AwakeIntent::keepAwake(shown_->until->addSecs(1800)));
}

void AwakeTimerPageModel::choose(int index) {
    if (model_ == nullptr || index < 0)
        return;
    const QList<std::int64_t> minutes = choices();
    // Index 1 sends now_ plus 60 * 60 = 3600 seconds. Index 5, equal to the list's size, is the
    // open-ended tile that tiles() appends last.
    if (index < minutes.size())
        model_->send(AwakeIntent::keepAwake(now_.addSecs(minutes[index] * 60)));
    else if (index == minutes.size())
        model_->send(AwakeIntent::keepAwake(std::nullopt));
}

} // namespace tarnwick

#include "moc_AwakeTimerPageModel.cpp"
