// The tarnwick program itself: it starts, stays up with no window, and ends cleanly on a signal.
#include "RunTask.h"
#include "SanitizerOptions.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>

using namespace std::chrono_literals;

class Executable : public ::testing::TestWithParam<int> {};

TEST_P(Executable, StaysUpUntilASignalEndsItCleanly) {
    tarnwick::test::TempHome home;
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    tarnwick::test::recordWholeStacks(environment);
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(TARNWICK_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    EXPECT_FALSE(app.waitForFinished(1500)) << "the app quit on its own";
    ::kill(static_cast<pid_t>(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Executable, ::testing::Values(SIGTERM, SIGINT));
