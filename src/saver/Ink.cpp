#include "saver/Ink.h"

#include "saver/SaverFonts.h"
#include "saver/SevenDayBurn.h"

#include <QtGlobal>

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>

namespace tarnwick {

InkText Ink::label(const QString &text, qreal scale, const QColor &color) {
    InkText ink;
    // QString's upper-casing is the locale-independent Unicode one.
    ink.text = text.toUpper();
    ink.kern = 1.6 * scale;
    ink.font = SaverFonts::mono(12 * scale);
    ink.font.setLetterSpacing(QFont::AbsoluteSpacing, ink.kern);
    ink.color = color;
    return ink;
}

QByteArray Ink::currentLocale() {
    QByteArray name;
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        name = qgetenv(variable);
        if (!name.isEmpty()) {
            break;
        }
    }
    // "de_DE.UTF-8@euro": the language and territory are all ICU needs here.
    const qsizetype cut = name.indexOf('.') >= 0 ? name.indexOf('.') : name.indexOf('@');
    if (cut >= 0) {
        name.truncate(cut);
    }
    if (name.isEmpty() || name == "C" || name == "POSIX") {
        return QByteArrayLiteral("en_US_POSIX");
    }
    return name;
}

QString Ink::tokens(qint64 count) {
    return tokens(count, currentLocale().constData());
}

QString Ink::tokens(qint64 count, const char *locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icu::Locale(locale))
                                        .grouping(UNUM_GROUPING_AUTO)
                                        .formatInt(count, status)
                                        .toString(status);
    if (U_FAILURE(status)) {
        return QString::number(count);
    }
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString Ink::rate(double tokensPerMinute, bool live) {
    if (!(tokensPerMinute > 0)) {
        return QStringLiteral("quiet right now");
    }
    // 2^63 and above (infinity included) do not fit; they read as the largest count.
    const qint64 whole = tokensPerMinute >= 9223372036854775808.0 ? std::numeric_limits<qint64>::max()
                                                                  : static_cast<qint64>(std::trunc(tokensPerMinute));
    QString text = SevenDayBurn::formatTokens(whole) + QStringLiteral(" tok/min");
    if (live) {
        text += QStringLiteral(" \u00B7 live");
    }
    return text;
}

} // namespace tarnwick
