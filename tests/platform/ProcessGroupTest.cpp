// A run an earlier launch left behind is ended by its leader or by the mark its processes carry, never because
// some other process now holds its pid or its group id.
#include "platform/ProcessGroup.h"
#include "platform/ProcessRunner.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::platform::ProcessGroup;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessResult;
using tarnwick::platform::ProcessRunner;
using tarnwick::test::processRuns;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;

namespace {

// Above any pid the kernel hands out: a group whose leader is surely gone.
constexpr qint64 goneGroup = qint64(1) << 30;

} // namespace

TEST(ProcessGroup, EndsOnlyWhatIsTheRunsOwn) {
    enum class Kind { leader, markedMember, daemonInTheGroup, otherStart };
    struct Case {
        const char *what;
        Kind kind;
        bool ended;
    };
    const Case cases[] = {
        {"its leader still runs", Kind::leader, true},
        {"its leader is gone, a process of it carries its mark", Kind::markedMember, true},
        {"a daemon took the group id over: unmarked", Kind::daemonInTheGroup, false},
        {"its leader's pid is another process's now", Kind::otherStart, false},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        ProcessRequest request;
        request.timeout = 300s;
        // What the run leaves stays for the test to look at.
        request.leftovers = ProcessRequest::Leftovers::Leave;
        qint64 group = 0;
        request.onStarted = [&group](qint64 started) { group = started; };
        qint64 recordedGroup = 0;
        std::optional<qint64> recordedStart;
        qint64 watched = 0;
        std::optional<QCoro::Task<ProcessResult>> running;
        switch (test.kind) {
        case Kind::leader:
        case Kind::otherStart:
            request.program = QStringLiteral("/bin/sh");
            request.arguments = {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 300")};
            running = runner.run(request);
            ASSERT_GT(group, 0) << test.what;
            recordedGroup = group;
            recordedStart = ProcessGroup::startTime(group);
            ASSERT_TRUE(recordedStart.has_value()) << test.what;
            if (test.kind == Kind::otherStart) {
                *recordedStart += 1;
            }
            watched = group;
            break;
        case Kind::markedMember: {
            // What a run started after its supervisor was killed: the mark of a run whose leader is gone.
            recordedGroup = goneGroup;
            recordedStart = 1;
            request.program = QStringLiteral("/usr/bin/env");
            request.arguments = {QStringLiteral("TARNWICK_RUN=%1:1").arg(goneGroup), QStringLiteral("/bin/sh"),
                                 QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 300")};
            request.stdoutCap = 64;
            QByteArray printed;
            request.onOutput = [&printed](const QByteArray &chunk) { printed += chunk; };
            running = runner.run(request);
            ASSERT_TRUE(waitUntil([&] { return printed.endsWith('\n'); }, 30s)) << test.what;
            watched = printed.trimmed().toLongLong();
            break;
        }
        case Kind::daemonInTheGroup: {
            // The usual daemon start: a leader of a new session forks and goes, its child stays in the group.
            request.program = QStringLiteral("/bin/sh");
            request.arguments = {QStringLiteral("-c"),
                                 QStringLiteral("setsid -w /bin/sh -c 'sleep 300 </dev/null >/dev/null 2>&1 & "
                                                "echo $$ $!'")};
            const ProcessResult result = runTask(runner.run(request), 30s);
            ASSERT_TRUE(result.succeeded()) << test.what;
            const QList<QByteArray> pids = result.stdoutData.trimmed().split(' ');
            ASSERT_EQ(pids.size(), 2) << test.what;
            recordedGroup = pids[0].toLongLong();
            watched = pids[1].toLongLong();
            recordedStart = ProcessGroup::startTime(watched);
            break;
        }
        }
        ASSERT_TRUE(processRuns(watched)) << test.what;
        ASSERT_TRUE(recordedStart.has_value()) << test.what;

        EXPECT_EQ(ProcessGroup::runs(recordedGroup, *recordedStart), test.ended) << test.what;
        EXPECT_EQ(ProcessGroup::end(recordedGroup, *recordedStart, 200ms), test.ended) << test.what;
        if (test.ended) {
            EXPECT_TRUE(waitUntil([&] { return !processRuns(watched); }, 30s)) << test.what;
        } else {
            EXPECT_TRUE(processRuns(watched)) << test.what << ": left alone";
        }
        runner.stop();
        if (running) {
            runTask(std::move(*running), 30s);
        }
    }
    // What the daemon-like rows left in their runs' hold.
    EXPECT_TRUE(ProcessRunner::endAll(30s));
    ProcessRunner::allowRunsAgain();
}
