// The watch on the AWS CLI's sign-in cache, on a temporary home.
#include "RunTask.h"
#include "TempHome.h"

#include "costs/aws/AWSSignInWatcher.h"
#include "platform/FileWatcher.h"
#include "service/DebugLog.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// A watch that the inotify watch limit refuses.
class ExhaustedFileWatcher : public platform::FileWatcher {
protected:
    int addWatch(const QByteArray &, quint32) override { return -ENOSPC; }
};

struct Counter {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::function<void()> closure() const {
        return [calls = calls] { ++*calls; };
    }
    int count() const { return *calls; }
};

} // namespace

TEST(AWSSignInWatcher, WatchesTheMostSpecificFolderAndMovesThereWhenItAppears) {
    TempHome home;
    home.mkdir(".aws");
    AWSSignInWatcher watcher(home.path());
    EXPECT_EQ(watcher.folders(), (QStringList{home.file(".aws/sso/cache"), home.file(".aws/sso"), home.file(".aws")}));
    Counter changes;
    watcher.start(changes.closure());
    EXPECT_EQ(watcher.watched(), home.file(".aws"));
    EXPECT_TRUE(watcher.isWatching());

    ASSERT_TRUE(QDir().mkpath(home.file(".aws/sso/cache")));
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 1; }));
    EXPECT_EQ(watcher.watched(), home.file(".aws/sso/cache"));

    // Later changes there are reported by the same watch, once per batch.
    home.write(".aws/sso/cache/token.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2; }));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(watcher.watched(), home.file(".aws/sso/cache"));
    home.write(".aws/sso/cache/other.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 3; }));
    EXPECT_EQ(changes.count(), 3);
}

TEST(AWSSignInWatcher, ASecondStartKeepsOneWatchAndOnlyTheSecondClosure) {
    TempHome home;
    home.mkdir(".aws/sso/cache");
    AWSSignInWatcher watcher(home.path());
    Counter first;
    Counter second;
    watcher.start(first.closure());
    watcher.start(second.closure());
    home.write(".aws/sso/cache/token.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return second.count() >= 1; }));
    home.write(".aws/sso/cache/again.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return second.count() >= 2; }));
    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(second.count(), 2);
}

TEST(AWSSignInWatcher, NothingIsReportedWhileStoppedOrBeforeAStart) {
    TempHome home;
    home.mkdir(".aws/sso/cache");
    AWSSignInWatcher watcher(home.path());
    watcher.stop(); // idle: harmless
    EXPECT_FALSE(watcher.watched());

    Counter stopped;
    watcher.start(stopped.closure());
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.watched());
    // Made while nothing runs: neither the stopped closure nor the next start ever hears of it.
    home.write(".aws/sso/cache/before.json", "{}");

    Counter next;
    watcher.start(next.closure());
    home.write(".aws/sso/cache/after.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return next.count() >= 1; }));
    home.write(".aws/sso/cache/later.json", "{}");
    ASSERT_TRUE(waitUntil([&] { return next.count() >= 2; }));
    EXPECT_EQ(next.count(), 2);
    EXPECT_EQ(stopped.count(), 0);
}

TEST(AWSSignInWatcher, WithoutAnAWSFolderNothingIsWatchedOrKept) {
    TempHome home;
    AWSSignInWatcher watcher(home.path());
    watcher.start([] {});
    EXPECT_FALSE(watcher.watched());
    EXPECT_FALSE(watcher.isWatching());
}

TEST(AWSSignInWatcher, AWatchThatCannotBeSetUpIsLogged) {
    // Made before the test's home, so its file stays in the process's one.
    DebugLog &log = DebugLog::shared();
    TempHome home;
    home.mkdir(".aws/sso");
    AWSSignInWatcher watcher(home.path(), [] { return std::make_unique<ExhaustedFileWatcher>(); });
    watcher.start([] {});
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.watched(), home.file(".aws/sso"));
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().last().message, QStringLiteral("AWS: could not watch the sign-in cache folder"));
}
