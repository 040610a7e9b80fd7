// The system log's line form. (Where syslog(3) delivers is the machine's; the tests do not write there.)
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <cstring>

using tarnwick::platform::SystemLog;

TEST(SystemLog, TheCategoryLeadsTheLine) {
    const SystemLog log(QStringLiteral("notifications"));
    EXPECT_EQ(log.category(), QStringLiteral("notifications"));
    EXPECT_EQ(log.line(QStringLiteral("Pace notification posted: Session cap in about 1h")),
              QStringLiteral("notifications: Pace notification posted: Session cap in about 1h"));
    // A message is text, never a format: percent signs stay as they are.
    EXPECT_EQ(log.line(QStringLiteral("100% %s %n")), QStringLiteral("notifications: 100% %s %n"));
}

TEST(SystemLog, WithoutACategoryTheLineIsTheMessage) {
    const SystemLog log{QString()};
    EXPECT_EQ(log.line(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(SystemLog, TheIdentifierIsTheApplications) {
    EXPECT_STREQ(SystemLog::identifier, "com.tarnwick.mac");
}
