// The main of every test executable: a Qt application of the right kind, a temporary home for the
// whole process, and the guard that fails a test on any unexpected Qt warning.
#include "QtMessageGuard.h"
#include "ScopedLocale.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
// A test program that links Qt Widgets (directly or through one of our libraries) gets a QApplication: QTest's
// mouse and key helpers then take the application for one and would misread a QGuiApplication.
#if defined(TARNWICK_TEST_GUI) && (defined(TARNWICK_TEST_WIDGETS) || defined(QT_WIDGETS_LIB))
#define TARNWICK_TEST_APPLICATION_WIDGETS 1
#endif
#ifdef TARNWICK_TEST_GUI
#include <QGuiApplication>
#ifdef TARNWICK_TEST_APPLICATION_WIDGETS
#include <QApplication>
#endif
#endif

#include <csignal>
#include <cstdio>
#include <memory>

// Qt and fontconfig keep one-time allocations until exit; they are not ours to report.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    // Before the application, which takes the locale from the environment as the app does.
    if (const QString failure = tarnwick::test::ScopedLocale::takeRunLocale(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    // Set before the application exists, so Qt's own paths and plug-ins see the temporary home too.
    tarnwick::test::TempHome processHome;
    tarnwick::test::QtMessageGuard::install();
#ifdef TARNWICK_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
#ifdef TARNWICK_TEST_APPLICATION_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    return RUN_ALL_TESTS();
}
