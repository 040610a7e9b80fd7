#include "disk/SpeedText.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace tarnwick {

QString SpeedText::speedCount(qint64 count) {
    if (count >= 1000000) {
        // asprintf formats in the C locale, whatever locale the process runs in.
        return QString::asprintf("%.1fM", double(count) / 1000000.0);
    }
    if (count >= 1000) {
        return QString::number(count / 1000) + QLatin1Char('K');
    }
    return QString::number(count);
}

QString SpeedText::grouped(qint64 count, const char *icuLocale) {
    const icu::Locale locale = icuLocale != nullptr ? icu::Locale(icuLocale) : icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(locale)
                                        .grouping(UNUM_GROUPING_AUTO)
                                        .formatInt(count, status)
                                        .toString(status);
    if (U_FAILURE(status)) {
        return QString::number(count);
    }
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString SpeedText::counted(qint64 count, const QString &one, const QString &many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace tarnwick
