#include "crew/team/RelativeAge.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace tarnwick {

namespace {

// `day` written with the ICU pattern in en_GB. The day is formatted at its noon in GMT, so the zone's own
// rules (and whether ICU knows the zone's name) cannot move it to a neighbouring day.
QString formatDay(const QDate &day, const char *pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_GB"), status);
    if (U_FAILURE(status)) {
        return day.toString(Qt::ISODate);
    }
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("GMT")));
    const QDateTime noon(day, QTime(12, 0), QTimeZone::utc());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(noon.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString relativeAge(const QDateTime &date, const QDateTime &now, const QTimeZone &zone) {
    if (!date.isValid() || !now.isValid()) {
        return QStringLiteral("just now");
    }
    const double age = static_cast<double>(date.msecsTo(now)) / 1000.0;
    if (age < 60) {
        return QStringLiteral("just now");
    }
    if (age < 3600) {
        return QStringLiteral("%1m ago").arg(static_cast<qint64>(age / 60));
    }
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (age < 21600 || day == today) {
        return QStringLiteral("%1h ago").arg(static_cast<qint64>(age / 3600));
    }
    const qint64 days = day.isValid() && today.isValid() ? day.daysTo(today) : 0;
    if (days < 2) {
        return QStringLiteral("yesterday");
    }
    return formatDay(day, days < 7 ? "EEEE" : "d MMM");
}

QString relativeAge(const QDateTime &date, const QDateTime &now) {
    return relativeAge(date, now, QTimeZone::systemTimeZone());
}

} // namespace tarnwick
