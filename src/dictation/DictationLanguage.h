#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace tarnwick {

namespace platform {
class Preferences;
}

// The language dictation listens for: the "dictationLanguage" preference and the languages offered.
class DictationLanguage {
public:
    struct Option {
        QString identifier; // BCP 47, also the option's identity
        QString name;       // in the current locale
        bool operator==(const Option &) const = default;
    };

    // The locale named by "dictationLanguage" unchanged, or the user's current locale without one.
    static QLocale selectedLocale(const platform::Preferences &preferences);
    // One option per locale identifier the speech engine supports (handed in, in the engine's order, in
    // BCP 47 or underscore form), sorted by name in the current locale's order (case-insensitive,
    // numbers by value); equal names keep their order. Nothing is removed or merged.
    static QList<Option> options(const QStringList &supportedLocales);
    // The display name of `localeIdentifier` (underscore form) in `displayLocale`, or the identifier
    // itself when there is none.
    static QString displayName(const QString &localeIdentifier, const QLocale &displayLocale);
    // The picker's first choice, which follows the system: "System (<language of `current`>)". The C and POSIX
    // locales name no language; dictation then listens for English, and the choice says "System (English)".
    static QString systemChoiceName(const QLocale &current);
};

} // namespace tarnwick
