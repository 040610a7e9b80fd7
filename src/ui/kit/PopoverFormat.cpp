#include "ui/kit/PopoverFormat.h"

#include <QStringList>

#include <unicode/currunit.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// An ICU locale name from a POSIX one: "de_DE.UTF-8@euro" gives "de_DE"; "C", "POSIX" and nothing give en_US.
QByteArray icuLocaleName(QByteArray name) {
    const qsizetype dot = name.indexOf('.');
    const qsizetype at = name.indexOf('@');
    const qsizetype cut = dot >= 0 ? dot : at;
    if (cut >= 0) {
        name.truncate(cut);
    }
    if (name.isEmpty() || name == "C" || name == "POSIX") {
        return QByteArrayLiteral("en_US");
    }
    return name;
}

// The user's locale for money, read from the environment now.
QByteArray moneyLocale() {
    for (const char *variable : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            return icuLocaleName(value);
        }
    }
    return icuLocaleName({});
}

bool isCurrencyCode(const QString &code) {
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](QChar character) {
               return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z');
           });
}

} // namespace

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

QString formatMoney(double amount, const std::optional<QString> &currency, int fractionDigits) {
    const QString code = currency && !currency->isEmpty() ? *currency : QStringLiteral("USD");
    const int digits = std::clamp(fractionDigits, 0, 6);
    const QString upper = code.toUpper();
    const bool dollars = upper == QLatin1String("USD");
    const icu::Locale locale(dollars ? "en_US" : moneyLocale().constData());
    icu::number::LocalizedNumberFormatter formatter = icu::number::NumberFormatter::withLocale(locale)
                                                          .precision(icu::number::Precision::fixedFraction(digits))
                                                          .grouping(UNUM_GROUPING_AUTO);
    UErrorCode status = U_ZERO_ERROR;
    if (isCurrencyCode(code)) {
        const QByteArray ascii = upper.toLatin1();
        const icu::CurrencyUnit unit(icu::StringPiece(ascii.constData(), int(ascii.size())), status);
        if (U_SUCCESS(status)) {
            const icu::UnicodeString text = formatter.unit(unit).formatDouble(amount, status).toString(status);
            if (U_SUCCESS(status) && !text.isEmpty()) {
                return fromIcu(text);
            }
        }
        status = U_ZERO_ERROR;
    }
    const icu::UnicodeString number = formatter.formatDouble(amount, status).toString(status);
    const QString figure =
        U_SUCCESS(status) && !number.isEmpty() ? fromIcu(number) : QString::number(amount, 'f', digits);
    return figure + QLatin1Char(' ') + code;
}

QString formatPercent(double ratio) {
    if (std::isnan(ratio)) {
        return QStringLiteral("0%");
    }
    // std::round takes halves away from zero; the size alone counts, the views say up or down in words.
    const double whole = std::round(std::fabs(ratio * 100));
    if (!(whole <= 999)) {
        return QStringLiteral("999%+");
    }
    return QString::number(whole, 'f', 0) + QLatin1Char('%');
}

std::optional<QString> monthName(const QString &monthKey, int offset, bool shortName, const QLocale &locale) {
    QList<int> numbers;
    for (const QString &piece : monthKey.split(u'-')) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        if (ok) {
            numbers.append(number);
        }
    }
    if (numbers.size() != 2 || numbers.at(1) < 1 || numbers.at(1) > 12) {
        return std::nullopt;
    }
    // A floor remainder: month 1 moved back one is index 11, December.
    const long long index = ((static_cast<long long>(numbers.at(1)) + offset - 1) % 12 + 12) % 12;
    UErrorCode status = U_ZERO_ERROR;
    // These symbols are the Gregorian calendar's, whatever calendar the locale prefers.
    const icu::DateFormatSymbols symbols(icu::Locale(icuLocaleName(locale.name().toLatin1()).constData()), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    int32_t count = 0;
    const icu::UnicodeString *names =
        symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE,
                          shortName ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE);
    if (names == nullptr || index >= count) {
        return std::nullopt;
    }
    return fromIcu(names[index]);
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
