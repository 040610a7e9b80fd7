#include "dictation/DictationLanguage.h"

#include "platform/Preferences.h"

#include <QCollator>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tarnwick {

namespace {

const QString languageKey = QStringLiteral("dictationLanguage");

} // namespace

QLocale DictationLanguage::selectedLocale(const platform::Preferences &preferences) {
    if (const std::optional<QString> identifier = preferences.stringValue(languageKey)) {
        return QLocale(*identifier);
    }
    return QLocale();
}

QString DictationLanguage::displayName(const QString &localeIdentifier, const QLocale &displayLocale) {
    const icu::Locale locale(localeIdentifier.toUtf8().constData());
    // The C locale has no language of its own, and ICU would name things in its default one there (taken from
    // LANG, not from the locale the app runs in); the app speaks English in the C locale.
    const QString displayIdentifier =
        displayLocale.language() == QLocale::C ? QStringLiteral("en") : displayLocale.name();
    const icu::Locale display(displayIdentifier.toUtf8().constData());
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    if (name.isBogus() || name.isEmpty()) {
        return localeIdentifier;
    }
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}

QString DictationLanguage::systemChoiceName(const QLocale &current) {
    // ICU would name the C locale "c"; the speech engine falls back to English there.
    const QString name = current.language() == QLocale::C ? displayName(QStringLiteral("en"), current)
                                                          : displayName(current.name(), current);
    return QStringLiteral("System (") + name + QLatin1Char(')');
}

QList<DictationLanguage::Option> DictationLanguage::options(const QStringList &supportedLocales) {
    const QLocale current;
    QList<Option> options;
    options.reserve(supportedLocales.size());
    for (const QString &locale : supportedLocales) {
        QString identifier = locale;
        QString plain = locale;
        options.append(Option{identifier.replace(QLatin1Char('_'), QLatin1Char('-')),
                              displayName(plain.replace(QLatin1Char('-'), QLatin1Char('_')), current)});
    }
    QCollator collator(current);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(options.begin(), options.end(),
                     [&collator](const Option &a, const Option &b) { return collator.compare(a.name, b.name) < 0; });
    return options;
}

} // namespace tarnwick
