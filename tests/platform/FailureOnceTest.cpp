#include "platform/FailureOnce.h"

#include <gtest/gtest.h>

using tarnwick::platform::FailureOnce;

// One word for each cause of each subject while it keeps failing; a success makes the next failure news again.
TEST(FailureOnce, TellsEachCauseOfASubjectOnceUntilItSucceeds) {
    FailureOnce failures;
    const QString cache = QStringLiteral("/cache");
    const QString log = QStringLiteral("/log");
    EXPECT_FALSE(failures.isFailing(cache));
    EXPECT_TRUE(failures.failed(cache, QStringLiteral("No space left on device")));
    EXPECT_TRUE(failures.isFailing(cache));
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_FALSE(failures.failed(cache, QStringLiteral("No space left on device")));
    }
    EXPECT_TRUE(failures.failed(cache, QStringLiteral("Is a directory")));
    EXPECT_FALSE(failures.failed(cache, QStringLiteral("No space left on device"))) << "told before, not since cured";
    EXPECT_TRUE(failures.failed(log, QStringLiteral("No space left on device"))) << "each subject on its own";

    failures.succeeded(cache);
    EXPECT_FALSE(failures.isFailing(cache));
    EXPECT_TRUE(failures.isFailing(log));
    EXPECT_TRUE(failures.failed(cache, QStringLiteral("No space left on device")));
    EXPECT_FALSE(failures.failed(log, QStringLiteral("No space left on device")));
}
