#include "service/FireAndForget.h"

#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <stdexcept>

using tarnwick::DebugLog;
using tarnwick::fireAndForget;
using tarnwick::test::waitUntil;

namespace {

// A task that waits until its gate (a future) is finished, then ends the way `ending` says.
enum class Ending { normally, withAnError, withSomethingElse };

QCoro::Task<void> waitThen(QFuture<void> gate, Ending ending, bool *finished) {
    co_await gate;
    *finished = true;
    if (ending == Ending::withAnError) {
        throw std::runtime_error("the server said no");
    }
    if (ending == Ending::withSomethingElse) {
        throw 42;
    }
}

QCoro::Task<void> failAtOnce() {
    throw std::runtime_error("failed before waiting for anything");
    co_return;
}

QStringList messages(const DebugLog &log) {
    QStringList lines;
    for (const DebugLog::Entry &entry : log.entries()) {
        lines << entry.message;
    }
    return lines;
}

} // namespace

TEST(FireAndForget, AFailureIsLoggedWithThePlaceThatStartedTheTask) {
    struct Case {
        const char *name;
        Ending ending;
        const char *logged; // the line's end, or none
    };
    const Case cases[] = {
        {"an error", Ending::withAnError, "): the server said no"},
        {"something that is not an error", Ending::withSomethingElse, "): an exception of unknown type"},
        {"no failure", Ending::normally, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugLog log(std::unique_ptr<tarnwick::DebugLogFile>{});
        QPromise<void> gate;
        gate.start();
        bool finished = false;
        const int line = __LINE__ + 1;
        fireAndForget(waitThen(gate.future(), c.ending, &finished), &log);
        EXPECT_FALSE(finished) << "the task waits for its gate";
        EXPECT_TRUE(log.entries().isEmpty());

        gate.finish();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        if (c.logged == nullptr) {
            EXPECT_TRUE(log.entries().isEmpty());
            continue;
        }
        ASSERT_EQ(messages(log).size(), 1);
        EXPECT_EQ(messages(log).first(), QStringLiteral("Background task failed (FireAndForgetTest.cpp:%1").arg(line) +
                                             QString::fromUtf8(c.logged));
    }
}

TEST(FireAndForget, ATaskThatFailsBeforeItWaitsIsLoggedAtOnce) {
    DebugLog log(std::unique_ptr<tarnwick::DebugLogFile>{});
    fireAndForget(failAtOnce(), &log);
    ASSERT_EQ(messages(log).size(), 1);
    EXPECT_TRUE(messages(log).first().endsWith(QStringLiteral("): failed before waiting for anything")));
}

TEST(FireAndForget, WithoutALogTheSharedOneTakesTheLine) {
    const QString expected = QStringLiteral("): failed before waiting for anything");
    const auto count = [&] {
        return std::count_if(DebugLog::shared().entries().begin(), DebugLog::shared().entries().end(),
                             [&](const DebugLog::Entry &entry) { return entry.message.endsWith(expected); });
    };
    const auto before = count();
    fireAndForget(failAtOnce());
    EXPECT_EQ(count(), before + 1);
}

TEST(FireAndForget, ALogThatWentAwayTakesNoLine) {
    auto log = std::make_unique<DebugLog>(std::unique_ptr<tarnwick::DebugLogFile>{});
    QPromise<void> gate;
    gate.start();
    bool finished = false;
    fireAndForget(waitThen(gate.future(), Ending::withAnError, &finished), log.get());
    log.reset();
    gate.finish();
    EXPECT_TRUE(waitUntil([&] { return finished; })) << "the task still ran to its end";
}
