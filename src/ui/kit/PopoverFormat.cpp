#include "ui/kit/PopoverFormat.h"

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {

QString formatMinutes(qint64 minutes) {
    if (minutes >= 1440) {
        const qint64 days = minutes / 1440;
        const qint64 hours = (minutes % 1440 + 30) / 60;
        if (hours == 0) {
            return QStringLiteral("%1d").arg(days);
        }
        if (hours == 24) {
            return QStringLiteral("%1d").arg(days + 1);
        }
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    }
    if (minutes >= 60 || minutes <= -60) {
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        if (rest == 0) {
            return QStringLiteral("%1h").arg(hours);
        }
        return QStringLiteral("%1h %2m").arg(hours).arg(rest);
    }
    return QStringLiteral("%1m").arg(minutes);
}

QString formatMoney(double amount) {
    // One formatter for the process: ICU's localized formatters are immutable and may be shared between threads,
    // and the output is the one a fresh formatter gives.
    static const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::with()
            .precision(icu::number::Precision::fixedFraction(2))
            .roundingMode(UNUM_ROUND_HALFEVEN)
            .grouping(UNUM_GROUPING_AUTO)
            .locale(icu::Locale("en_US"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(amount, status).toString(status);
    if (U_SUCCESS(status) && !text.isEmpty()) {
        return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    }
    // "%.2f" in the C locale, whatever locale the process runs in.
    return QString::number(amount, 'f', 2);
}

QString formatMoney(double amount, const QString &currency, int fractionDigits) {
    const int digits = std::clamp(fractionDigits, 0, 10);
    const icu::Locale locale = currency == QLatin1String("USD") ? icu::Locale("en_US") : icu::Locale::getDefault();
    icu::UnicodeString code(reinterpret_cast<const char16_t *>(currency.utf16()), int(currency.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(code.getTerminatedBuffer(), status);
    if (U_SUCCESS(status)) {
        const icu::UnicodeString text = icu::number::NumberFormatter::with()
                                            .unit(unit)
                                            .precision(icu::number::Precision::fixedFraction(digits))
                                            .roundingMode(UNUM_ROUND_HALFEVEN)
                                            .locale(locale)
                                            .formatDouble(amount, status)
                                            .toString(status);
        if (U_SUCCESS(status) && !text.isEmpty()) {
            return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
        }
    }
    // A code ICU does not know: the number and the code, in the C locale.
    return QString::number(amount, 'f', digits) + QLatin1Char(' ') + currency;
}

QString formatPercent(double ratio) {
    const double percent = std::isfinite(ratio) ? std::round(std::fabs(ratio) * 100) : 0;
    if (percent > 999) {
        return QStringLiteral("999%+");
    }
    return QString::number(percent, 'f', 0) + QLatin1Char('%');
}

QString formatBoardDollars(double usd) {
    // QString::asprintf formats in the C locale.
    return usd >= 100 ? QString::asprintf("$%.0f", usd) : QString::asprintf("$%.2f", usd);
}

QString formatCostPerThousandTokens(double dollars) {
    return dollars < 0.1 ? QString::asprintf("$%.3f per 1K tokens", dollars)
                         : QString::asprintf("$%.2f per 1K tokens", dollars);
}

QString paceWarningText(qint64 minutesToCap, qint64 minutesBeforeReset, bool weekly) {
    return QStringLiteral("At this pace you'll hit the ") +
           (weekly ? QStringLiteral("weekly") : QStringLiteral("session")) + QStringLiteral(" cap in about ") +
           formatMinutes(minutesToCap) + QStringLiteral(", ") + formatMinutes(minutesBeforeReset) +
           QStringLiteral(" before it resets.");
}

QString formatAgo(const QDateTime &date, const QDateTime &reference) {
    // Integer division truncates toward zero, as the whole minutes of the span are meant to.
    const qint64 minutes = reference.msecsTo(date) / 60'000;
    if (minutes <= 0) {
        return QStringLiteral("1 min");
    }
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    return QStringLiteral("%1 h").arg(minutes / 60);
}

QString formatWholePercent(double percent) {
    if (!std::isfinite(percent)) {
        return QStringLiteral("0%");
    }
    // std::round takes halves away from zero; adding 0 turns a negative zero ("-0") into 0.
    const double rounded = std::round(percent) + 0.0;
    return QString::number(rounded, 'f', 0) + QLatin1Char('%');
}

} // namespace tarnwick
