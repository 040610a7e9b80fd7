#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>

namespace tarnwick {

// A text with everything needed to draw it: its font (the kern set as the font's absolute letter spacing),
// the kern in points and its colour.
struct InkText {
    QString text;
    QFont font;
    qreal kern = 0;
    QColor color;
};

// The text helpers the drawn designs share, so that every design has the same small headings, the same full
// token numbers and the same rate line. No state.
class Ink {
public:
    Ink() = delete;

    // A small heading: `text` in capitals (locale-independent), the mono face at 12 × scale points, regular,
    // with a kern of 1.6 × scale points, in `color`.
    static InkText label(const QString &text, qreal scale, const QColor &color);

    // `count` written out in full with the digit grouping of the user's current locale ("1,234,567" under
    // en_US, "1.234.567" under de_DE); the locale is read on every call.
    static QString tokens(qint64 count);
    // The same under `locale` (an ICU locale name such as "de_DE").
    static QString tokens(qint64 count, const char *locale);

    // "quiet right now" for a rate that is not above 0 (NaN included), whatever `live` says; otherwise the rate
    // cut to a whole number in SevenDayBurn's short form with " tok/min", and " · live" when `live`.
    // Rates past the 64-bit range count as its largest value.
    static QString rate(double tokensPerMinute, bool live = false);

    // The user's current locale for numbers, as ICU names it: LC_ALL, else LC_NUMERIC, else LANG, read from
    // the environment now ("de_DE.UTF-8" gives "de_DE"; "C", "POSIX" or nothing give "en_US_POSIX").
    static QByteArray currentLocale();
};

} // namespace tarnwick
