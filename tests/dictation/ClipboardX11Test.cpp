// The clipboard of a real X server: another client's clipboard with several formats is read, the
// dictated paste replaces it, and the restore puts every format back. The test process is a Qt
// application on an X server of its own (its own main below); the other client is this program again,
// started with --own-clipboard.
#include "dictation/TextStreamer.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "QtMessageGuard.h"
#include "RunTask.h"
#include "TempHome.h"
#include "X11TestServer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::Pasteboard;
using tarnwick::PasteOutcome;
using tarnwick::TextStreamer;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;

// The sanitizer's runtime looks this function up by name while it starts, before main, so it needs
// C linkage. It also covers the child process, which is the same program.
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}
// Read by name in the same way. Halting on the first error makes undefined behaviour fail the run
// instead of only printing a message.
extern "C" const char *__ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

// Both processes use this map: the child offers it and the test compares with it. The private type
// holds control bytes, so a restore that went through text alone would be noticed.
const QMap<QString, QByteArray> othersClipboard{
    {QStringLiteral("text/plain"), QByteArrayLiteral("from another app")},
    {QStringLiteral("text/html"), QByteArrayLiteral("<p>from <i>another</i> app</p>")},
    {QStringLiteral("application/x-other-app"), QByteArrayLiteral("binary\x01\x02\x03")},
};

// The other application: owns the clipboard with several formats until its standard input closes.
int ownClipboard(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // The clipboard takes ownership in setMimeData, so this is not deleted here.
    auto *data = new QMimeData;
    for (auto it = othersClipboard.cbegin(); it != othersClipboard.cend(); ++it) {
        data->setData(it.key(), it.value());
    }
    QGuiApplication::clipboard()->setMimeData(data);
    // Printed only once the clipboard is set. The flush is needed because standard output is a
    // pipe here and would otherwise hold the line back while the parent waits.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        // Zero means that the parent closed its end or has died, and a negative result is an
        // error. Both end the process; any bytes that arrive are dropped.
        if (::read(0, buffer, sizeof(buffer)) <= 0) {
            app.quit();
        }
    });
    // On X11 the owner hands over its data when another client asks, so the event loop must keep
    // running for as long as the clipboard is to be readable.
    return app.exec();
}

// Both the keystroke and the sleep finish without waiting, so the restore is already done when
// paste() returns.
TextStreamer::PasteSystem immediateSystem() {
    return {
        [] { return true; },
        [] { return false; },
        [] { return false; },
        // The focused window asks for the text on the keystroke.
        []() -> QCoro::Task<bool> {
            (void)QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
            co_return true;
        },
        [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; },
        [] { return 0.0; },
    };
}

} // namespace

TEST(ClipboardX11, AnotherClientsFormatsComeBackAfterThePaste) {
    QProcess other;
    other.setProgram(QCoreApplication::applicationFilePath());
    other.setArguments({QStringLiteral("--own-clipboard")});
    // Standard output stays readable for the "ready" line, while errors show up in the test's own
    // output.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start();
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return other.canReadLine(); }, std::chrono::seconds(20)));
    ASSERT_EQ(other.readLine().trimmed(), "ready");

    QClipboard *clipboard = QGuiApplication::clipboard();
    // This process learns of the new owner through X events, which may come later than the "ready"
    // line, so it has to keep looking.
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("from another app"); }));
    Pasteboard pasteboard(clipboard);
    const QList<Pasteboard::Item> saved = TextStreamer::snapshot(pasteboard);
    ASSERT_EQ(saved.size(), 1);
    for (auto it = othersClipboard.cbegin(); it != othersClipboard.cend(); ++it) {
        EXPECT_EQ(saved.constFirst().value(it.key()), it.value()) << it.key().toStdString();
    }

    DebugLog log{std::unique_ptr<DebugLogFile>()};
    EXPECT_EQ(runTask(TextStreamer::paste(QStringLiteral("dictated"), &pasteboard, immediateSystem(), &log)),
              PasteOutcome::pasted());
    EXPECT_FALSE(TextStreamer::hasPendingRestore()) << "restored at once here";
    // Fetched again after the paste, because the clipboard's data object has been replaced since
    // the snapshot.
    const QMimeData *restored = clipboard->mimeData();
    ASSERT_NE(restored, nullptr);
    for (auto it = othersClipboard.cbegin(); it != othersClipboard.cend(); ++it) {
        EXPECT_EQ(restored->data(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_TRUE(log.entries().isEmpty());

    // End of input is the child's signal to quit. The kill keeps a stuck child from outliving the
    // test.
    other.closeWriteChannel();
    if (!other.waitForFinished(10000)) {
        other.kill();
        other.waitForFinished(5000);
    }
}

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before the test set-up: the child uses the DISPLAY it inherits and must not start
    // a server of its own.
    if (argc > 1 && std::strcmp(argv[1], "--own-clipboard") == 0) {
        return ownClipboard(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // listing needs no X server
    }
    tarnwick::test::TempHome processHome;
    tarnwick::test::QtMessageGuard::install();
    // Declared before the application, so it is destroyed after it and the X connection closes
    // while the server still runs.
    const tarnwick::test::Xvfb server;
    if (server.display().isEmpty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    // Set before the application is constructed, as its constructor chooses the platform and
    // connects. The child started by the test inherits these values.
    qputenv("DISPLAY", server.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    return RUN_ALL_TESTS();
}
