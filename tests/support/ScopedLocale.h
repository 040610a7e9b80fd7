#pragma once

#include <QLocale>
#include <QString>

#include <string>

namespace tarnwick::test {

// The process under another C library locale (every category) while one lives, then back under the one it had.
// The German locale is made where the machine lacks it (make-locale.sh, into the build tree) and loaded from
// there. A locale that cannot be had fails the running test.
class ScopedLocale {
public:
    // A locale that writes 1.5 as "1,5" and groups thousands with ".".
    static constexpr const char *german = "de_DE.UTF-8";
    // The locales whose numbers differ for the C library: a test of numbers runs its cases under each.
    static constexpr const char *numberLocales[] = {"C", german};

    explicit ScopedLocale(const char *name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

    // The locale a whole run asks for in TARNWICK_TEST_LOCALE (CTest's ".de_DE" runs), put in the environment as
    // the user's session has it (LC_ALL and LANG, and LOCPATH where it had to be made) before the application
    // takes it from there; the programs the tests start inherit it. The failure's text, or an empty one.
    static QString takeRunLocale();

    // The same once the application has taken the locale (a whole run's later rounds): the environment, the C
    // library's locale as the application takes it at its start, ICU's default locale, and the run's figures
    // again. The failure's text, or an empty one.
    static QString switchRunLocale(const char *name);

    // Once the application has taken the locale: figures as the C locale writes them (QLocale() is what the app
    // formats them with), and the C library's own messages (strerror) in English, in every run; the C library's
    // numbers stay in a run's own locale, which is what such a run is for. A test of figures in a locale hands its
    // own over.
    static void pinRunFigures();

private:
    std::string previous_;
};

// QLocale() (what the app writes its figures with: the user's locale) as `locale` while one lives, then the run's
// own again. The C library's locale is left as it is.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;

private:
    const QLocale previous_;
};

// The locales the tests of figures run their tables under: the run's own (as the C locale writes them), one with
// a decimal comma, and a right-to-left one with digits of its own.
inline QLocale germanFigures() {
    return QLocale(QLocale::German, QLocale::Germany);
}
inline QLocale arabicFigures() {
    return QLocale(QLocale::Arabic, QLocale::Egypt);
}

} // namespace tarnwick::test
