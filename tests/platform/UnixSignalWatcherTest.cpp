/*
 * Raises two signals in its own process and checks that the watcher reports them in order, and
 * only once the event loop runs.
 */
#include "platform/UnixSignalWatcher.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <csignal>

using tarnwick::platform::UnixSignalWatcher;

TEST(UnixSignalWatcher, DeliversSignalsOnTheEventLoop) {
    // Must exist before the raise calls, since the default action of SIGUSR1 ends the process.
    UnixSignalWatcher watcher({SIGUSR1, SIGUSR2});
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::signalReceived, [&](int number) { received.append(number); });
    ::raise(SIGUSR1);
    ::raise(SIGUSR2);
    EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the handler";
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<int>{SIGUSR1, SIGUSR2}));
}
