#pragma once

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

private:
    std::string previous_;
};

} // namespace tarnwick::test
