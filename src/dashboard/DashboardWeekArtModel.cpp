/*
 * Keeps one week of token counts in three matching forms: the list that QML sets and reads, the
 * burn figures, and the week derived from them for drawing. Setting the days replaces the first
 * two and then derives the third before any signal goes out. The per-bar getters rely on that
 * order, since they index the derived week by the position of a day.
 */
#include "dashboard/DashboardWeekArtModel.h"

#include <QVariantMap>

namespace tarnwick {

// The total set through setTotal() stays untouched, so the two properties may be assigned in
// either order. An entry without a token count becomes a day of 0 tokens.
void DashboardWeekArtModel::setDays(const QVariantList &days) {
    days_ = days;
    burn_.days.clear();
    burn_.bars.clear();
    for (const QVariant &entry : days) {
        const QVariantMap day = entry.toMap();
        const qint64 tokens = day.value(QStringLiteral("tokens")).toLongLong();
        burn_.days.push_back({day.value(QStringLiteral("date")).toString(), tokens, 0});
        burn_.bars.push_back(tokens);
    }
    recompute(QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

void DashboardWeekArtModel::setTotal(qint64 total) {
    if (burn_.totalTokens == total) {
        return;
    }
    burn_.totalTokens = total;
    emit daysChanged();
}

void DashboardWeekArtModel::setBurn(const SevenDayBurn &burn, const QDateTime &now, const QTimeZone &zone) {
    burn_ = burn;
    days_.clear();
    for (const SevenDayBurn::Day &day : burn.days) {
        days_.append(QVariantMap{{QStringLiteral("date"), day.date}, {QStringLiteral("tokens"), day.tokens}});
    }
    recompute(now, zone);
}

void DashboardWeekArtModel::recompute(const QDateTime &now, const QTimeZone &zone) {
    week_ = DashboardArt::week(burn_, now, zone);
    // A shorter week can leave the hovered bar behind: with bar 6 hovered and 5 days left, the
    // hover is cleared before the labels are announced as changed.
    if (hovered_ && size_t(*hovered_) >= burn_.days.size()) {
        hovered_.reset();
        emit hoveredChanged();
    }
    emit daysChanged();
    emit labelledChanged();
}

QVariantList DashboardWeekArtModel::bars() const {
    QVariantList bars;
    for (size_t i = 0; i < burn_.days.size(); ++i) {
        const SevenDayBurn::Day &day = burn_.days[i];
        bars.append(QVariantMap{{QStringLiteral("fraction"), week_.fractions[i]},
                                {QStringLiteral("tokens"), day.tokens},
                                {QStringLiteral("today"), week_.today == int(i)},
                                {QStringLiteral("value"), SevenDayBurn::formatTokens(day.tokens)},
                                {QStringLiteral("toolTip"), DashboardArt::barToolTip(day)},
                                {QStringLiteral("letter"), day.weekdayInitial()}});
    }
    return bars;
}

QVariantList DashboardWeekArtModel::labelled() const {
    const std::set<int> bars = DashboardArt::labelled(week_, hovered_);
    QVariantList list;
    for (size_t i = 0; i < burn_.days.size(); ++i) {
        list.append(bars.count(int(i)) > 0);
    }
    return list;
}

double DashboardWeekArtModel::barHeight(int index, bool grown) const {
    // An index outside the days gets the flat height instead of reading past the week's vectors.
    if (index < 0 || size_t(index) >= burn_.days.size()) {
        return DashboardArt::flatBarHeight;
    }
    return DashboardArt::barHeight(week_.fractions[size_t(index)], week_.tokens[size_t(index)], grown);
}

void DashboardWeekArtModel::enter(int index) {
    setHovered(index);
}

void DashboardWeekArtModel::leave(int index) {
    setHovered(DashboardArt::afterLeaving(hovered_, index));
}

void DashboardWeekArtModel::setHovered(std::optional<int> hovered) {
    // The labels depend on the hover, so a real change sends both signals and a repeated one sends
    // neither.
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    emit hoveredChanged();
    emit labelledChanged();
}

} // namespace tarnwick

#include "moc_DashboardWeekArtModel.cpp"
