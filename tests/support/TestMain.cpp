// The main of every test executable: a Qt application of the right kind, a temporary home for the
// whole process, and the guard that fails a test on any unexpected Qt warning.
#include "QtMessageGuard.h"
#include "ScopedLocale.h"
#include "TempHome.h"
#include "WholeRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
// Compiled once for each kind of application (tests/CMakeLists.txt): a GUI program that uses Qt Widgets
// (TARNWICK_TEST_WIDGETS) gets a QApplication, another GUI program a QGuiApplication, the rest a QCoreApplication.
#ifdef TARNWICK_TEST_GUI
#include "ui/kit/KitStyle.h"

#include <QGuiApplication>
#ifdef TARNWICK_TEST_WIDGETS
#include <QApplication>
#endif
#endif

#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>

// Qt and fontconfig keep one-time allocations until exit; they are not ours to report.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {

// The variables by which the C library, Qt, ICU and the programs the tests start pick a locale.
constexpr const char *localeVariables[] = {
    "LC_ALL",   "LC_CTYPE", "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",       "LC_MESSAGES",
    "LC_PAPER", "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANGUAGE",
};

// One locale for a whole run, whatever the machine's, so no result depends on it: before the application takes
// the locale from the environment, the environment is the C locale's (UTF-8, as Debian's own C.UTF-8), for the
// app's parts and for the programs the tests start. A run under another locale on purpose (TARNWICK_TEST_LOCALE)
// has put that one in place instead.
void pinEnvironmentLocale() {
    if (!qEnvironmentVariableIsEmpty("TARNWICK_TEST_LOCALE")) {
        return;
    }
    for (const char *variable : localeVariables) {
        qunsetenv(variable);
    }
    qputenv("LANG", "C.UTF-8");
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        tarnwick::test::TempHome::makeHomesInInheritedHome();
    }
    // As the run started: a failed case of a whole run runs alone again in it.
    auto *wholeRun = new tarnwick::test::WholeRun(QProcessEnvironment::systemEnvironment());
    ::testing::UnitTest::GetInstance()->listeners().Append(wholeRun);
    // Before the application, which takes the locale from the environment as the app does.
    if (const QString failure = tarnwick::test::ScopedLocale::takeRunLocale(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    pinEnvironmentLocale();
    // Set before the application exists, so Qt's own paths and plug-ins see the temporary home too.
    tarnwick::test::TempHome processHome;
    tarnwick::test::QtMessageGuard::install();
#ifdef TARNWICK_TEST_GUI
    // Offscreen, unless the run sits on an X server of its own (tests/support/on-xvfb.sh), where the windows meet
    // the real xcb platform.
    qputenv("QT_QPA_PLATFORM", qgetenv("TARNWICK_TEST_PLATFORM") == "xcb" ? "xcb" : "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
#ifdef TARNWICK_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    // The style the app sets, before any case loads a document.
    tarnwick::useKitStyle();
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    tarnwick::test::ScopedLocale::pinRunFigures();
    const int status = RUN_ALL_TESTS();
    if (status != 0) {
        wholeRun->endFailedRun(QCoreApplication::applicationFilePath());
    }
    return status;
}
