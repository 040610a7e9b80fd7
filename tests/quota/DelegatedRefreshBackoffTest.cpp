/*
 * Checks the backoff's arithmetic and bookkeeping with times passed in as plain durations, so
 * nothing waits on a clock. Attempts are counted for one login at a time, while the spacing is
 * measured from a last attempt shared by all logins.
 */
#include "quota/DelegatedRefreshBackoff.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using tarnwick::DelegatedRefreshBackoff;

TEST(DelegatedRefreshBackoff, DoublesFromTwentyMinutesUpToADay) {
    struct Case {
        int failures;
        qint64 seconds;
    };
    // The spacing is 600 s doubled once per failure: 7 failures give 76800, and 8 would give
    // 153600 but are capped at 86400. Counts of 63, 64 and 1000 must reach the cap without
    // overflowing, and -1 counts as 0.
    const Case cases[] = {{0, 600},   {1, 1200},  {2, 2400},  {3, 4800},   {4, 9600},   {5, 19200},    {6, 38400},
                          {7, 76800}, {8, 86400}, {9, 86400}, {63, 86400}, {64, 86400}, {1000, 86400}, {-1, 600}};
    for (const Case &test : cases) {
        EXPECT_EQ(DelegatedRefreshBackoff::spacingForFailures(test.failures), test.seconds) << test.failures;
    }
}

TEST(DelegatedRefreshBackoff, CountsAttemptsPerLogin) {
    DelegatedRefreshBackoff backoff;
    const QString login = QStringLiteral("credentials file:1000");
    EXPECT_TRUE(backoff.mayAttempt(login, 0s)) << "the first attempt waits for nothing";
    EXPECT_EQ(backoff.requiredSpacingSeconds(login), 600);

    // An attempt counts as a failure as soon as it is recorded; only recordSuccess() or another
    // login resets the count.
    backoff.recordAttempt(login, 100s);
    EXPECT_EQ(backoff.failures, 1);
    EXPECT_EQ(backoff.failedLogin, login);
    EXPECT_EQ(backoff.lastAttempt, std::chrono::nanoseconds(100s));
    EXPECT_EQ(backoff.spacingSeconds(), 1200);
    EXPECT_FALSE(backoff.mayAttempt(login, 100s + 1199s));
    EXPECT_TRUE(backoff.mayAttempt(login, 100s + 1200s));

    // Another login waits only the base spacing from the shared last attempt, and starts counting afresh.
    const QString other = QStringLiteral("credentials file:2000");
    EXPECT_EQ(backoff.requiredSpacingSeconds(other), 600);
    EXPECT_FALSE(backoff.mayAttempt(other, 100s + 599s));
    EXPECT_TRUE(backoff.mayAttempt(other, 100s + 600s));
    backoff.recordAttempt(login, 2000s);
    EXPECT_EQ(backoff.failures, 2);
    backoff.recordAttempt(other, 9000s);
    EXPECT_EQ(backoff.failures, 1);
    EXPECT_EQ(backoff.failedLogin, other);
}

TEST(DelegatedRefreshBackoff, SuccessClearsTheCountButKeepsTheLastAttempt) {
    DelegatedRefreshBackoff backoff;
    const QString login = QStringLiteral("none");
    for (int i = 0; i < 5; ++i) {
        // Attempts fall at 0, 10, 20, 30 and 40 hours, hence the 40h below.
        backoff.recordAttempt(login, std::chrono::hours(i * 10));
    }
    EXPECT_EQ(backoff.failures, 5);
    backoff.recordSuccess();
    EXPECT_EQ(backoff.failures, 0);
    EXPECT_FALSE(backoff.failedLogin.has_value());
    EXPECT_EQ(backoff.lastAttempt, std::chrono::nanoseconds(40h));
    EXPECT_EQ(backoff.requiredSpacingSeconds(login), 600);
    EXPECT_FALSE(backoff.mayAttempt(login, 40h + 599s));
    EXPECT_TRUE(backoff.mayAttempt(login, 40h + 600s));
}
