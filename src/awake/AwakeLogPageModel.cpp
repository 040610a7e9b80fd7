/*
 * Builds the log page's sections from the shared model's log. Reading `sections` picks a calendar
 * and a locale, sorts the entries into days with groups(), then names each day with dayTitle() and
 * turns the entries into maps for QML. Nothing is cached: a new log, a new `now`, or another
 * model, calendar or locale just emits changed(), and QML reads the properties again. The same
 * calendar must serve grouping, titles and clock times, since its time zone decides where a day
 * begins.
 */
#include "awake/AwakeLogPageModel.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QTimeZone>

#include <algorithm>

namespace tarnwick {

namespace {

UDate udate(const QDateTime &date) {
    return static_cast<UDate>(date.toMSecsSinceEpoch());
}

// The start of the calendar day that holds `date`.
QDateTime startOfDay(const QDateTime &date, const icu::Calendar &calendar) {
    // Setting a time changes an ICU calendar, so the work is done on a clone and the caller's
    // calendar stays as it was.
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    copy->setTime(udate(date), status);
    // The fields are cleared in the calendar's own zone: for an entry at 23:30 in a zone two hours
    // ahead of UTC, the result is that zone's midnight, which is 22:00 UTC on the date before.
    copy->set(UCAL_HOUR_OF_DAY, 0);
    copy->set(UCAL_MINUTE, 0);
    copy->set(UCAL_SECOND, 0);
    copy->set(UCAL_MILLISECOND, 0);
    const UDate start = copy->getTime(status);
    // ICU calls do nothing once `status` holds a failure, so this one check covers setTime and
    // getTime. On failure the entry's own date stands in for the day.
    if (U_FAILURE(status))
        return date;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(start), QTimeZone::utc());
}

// Two moments share a day when both the year and the day of the year agree in the calendar's zone.
// The extended year is a single running number, so no era has to be compared. An ICU failure
// counts as different days.
bool sameDay(UDate a, UDate b, const icu::Calendar &calendar) {
    std::unique_ptr<icu::Calendar> one(calendar.clone());
    std::unique_ptr<icu::Calendar> two(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    one->setTime(a, status);
    two->setTime(b, status);
    const bool same = one->get(UCAL_EXTENDED_YEAR, status) == two->get(UCAL_EXTENDED_YEAR, status) &&
                      one->get(UCAL_DAY_OF_YEAR, status) == two->get(UCAL_DAY_OF_YEAR, status);
    return U_SUCCESS(status) && same;
}

QString fromUnicode(const icu::UnicodeString &text) {
    // ICU and Qt both hold UTF-16, so the units are copied as they are. The length is passed
    // because getBuffer() does not promise a terminating zero.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

AwakeLogPageModel::AwakeLogPageModel(QObject *parent)
    : QObject(parent) {}

QList<AwakeLogPageModel::DayGroup> AwakeLogPageModel::groups(const QList<AwakeLogEntry> &log,
                                                             const icu::Calendar &calendar) {
    QList<DayGroup> groups;
    for (const AwakeLogEntry &entry : log) {
        const QDateTime day = startOfDay(entry.date, calendar);
        // Looks through all groups rather than just the last one, so the log may come in any order
        // and a day still gets one group.
        auto found = std::find_if(groups.begin(), groups.end(), [&](const DayGroup &g) { return g.day == day; });
        if (found == groups.end())
            groups.append({day, {entry}});
        else
            found->entries.append(entry);
    }
    // Each day occurs once here, so a plain sort is enough. The entries below need the stable
    // sort, because equal dates must keep their log order.
    std::sort(groups.begin(), groups.end(), [](const DayGroup &a, const DayGroup &b) { return a.day > b.day; });
    for (DayGroup &group : groups) {
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [](const AwakeLogEntry &a, const AwakeLogEntry &b) { return a.date > b.date; });
    }
    return groups;
}

QString AwakeLogPageModel::dayTitle(const QDateTime &day, const QDateTime &now, const icu::Calendar &calendar,
                                    const icu::Locale &locale) {
    if (sameDay(udate(day), udate(now), calendar))
        return QStringLiteral("Today");
    // One calendar day back, not 86,400 seconds: a day of 23 or 25 hours still gives the day before.
    std::unique_ptr<icu::Calendar> before(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    before->setTime(udate(now), status);
    before->add(UCAL_DATE, -1, status);
    const UDate yesterday = before->getTime(status);
    if (U_SUCCESS(status) && sameDay(udate(day), yesterday, calendar))
        return QStringLiteral("Yesterday");

    // Starts afresh: a failure left over from working out yesterday would make the calls below
    // fail as well, though the date can still be written without it.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return day.date().toString(Qt::ISODate);
    // The skeleton only names the wanted fields, full weekday, day and full month. The generator
    // puts them in the locale's order with its punctuation.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("EEEEdMMMM"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return day.date().toString(Qt::ISODate);
    // Without this the formatter would use its own default zone, and a midnight from another zone
    // could be printed as the neighbouring day.
    format.setCalendar(calendar);
    icu::UnicodeString text;
    format.format(udate(day), text);
    return fromUnicode(text);
}

// Returns null when ICU cannot make a calendar, and sections() then gives an empty list.
// createInstance takes ownership of the time zone passed to it.
std::unique_ptr<icu::Calendar> AwakeLogPageModel::userCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

QObject *AwakeLogPageModel::modelObject() const {
    return model_.data();
}

void AwakeLogPageModel::setModelObject(QObject *model) {
    // The cast gives null for an object of another type, so setting one has the same effect as
    // clearing the model.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // The previous model may live on, and its signals would otherwise keep refreshing this page.
    for (const QMetaObject::Connection &connection : connections_)
        disconnect(connection);
    connections_.clear();
    model_ = awake;
    if (awake != nullptr) {
        connections_.append(connect(awake, &AwakeModel::logChanged, this, &AwakeLogPageModel::changed));
        // A new `now` can turn "Today" into "Yesterday" with no change in the log, so it refreshes
        // the page too.
        connections_.append(connect(awake, &AwakeModel::nowChanged, this, &AwakeLogPageModel::changed));
    }
    emit changed();
}

// A null calendar brings back the user's own, which sections() then fetches afresh at each read.
void AwakeLogPageModel::setCalendar(std::shared_ptr<const icu::Calendar> calendar) {
    calendar_ = std::move(calendar);
    emit changed();
}

void AwakeLogPageModel::setLocale(const icu::Locale &locale) {
    locale_ = locale;
    emit changed();
}

bool AwakeLogPageModel::empty() const {
    return model_ == nullptr || model_->log().isEmpty();
}

QVariantList AwakeLogPageModel::sections() const {
    QVariantList sections;
    // Also guards the uses of `model_` below, which is null before a model is set and after the
    // model is destroyed.
    if (empty())
        return sections;
    std::shared_ptr<const icu::Calendar> calendar = calendar_;
    if (!calendar)
        calendar = userCalendar();
    if (!calendar)
        return sections;
    const icu::Locale locale = locale_.value_or(icu::Locale::getDefault());
    for (const DayGroup &group : groups(model_->log(), *calendar)) {
        QVariantList rows;
        for (const AwakeLogEntry &entry : group.entries) {
            // `divider` is worked out before the row is appended, so it is false for a day's first
            // row and true for the later ones. `topSpace` below relies on the same order.
            rows.append(QVariantMap{
                {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces)},
                {QStringLiteral("time"), AwakeText::clockTime(entry.date, *calendar)},
                {QStringLiteral("title"), entry.title},
                {QStringLiteral("detail"), entry.detail},
                {QStringLiteral("stopped"), entry.kind == AwakeLogEntry::Kind::stopped},
                {QStringLiteral("divider"), !rows.isEmpty()},
            });
        }
        sections.append(QVariantMap{
            {QStringLiteral("title"), dayTitle(group.day, model_->now(), *calendar, locale)},
            {QStringLiteral("topSpace"), sections.isEmpty() ? 0 : 10},
            {QStringLiteral("rows"), rows},
        });
    }
    return sections;
}

QVariantMap AwakeLogPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Log")},
        {QStringLiteral("about"), QStringLiteral("When your computer stayed up, why, and when it slept.")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nothing yet")},
        {QStringLiteral("emptyText"),
         QStringLiteral("The first time a rule keeps your computer awake, it is written here.")},
        {QStringLiteral("emptyArt"), QStringLiteral("logbook")},
        {QStringLiteral("limit"), QStringLiteral("Limit")},
    };
}

} // namespace tarnwick

#include "moc_AwakeLogPageModel.cpp"
