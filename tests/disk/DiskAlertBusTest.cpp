// The disk alert against a dbusmock notification server on the test's private session bus.
#include "disk/DiskAlert.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "quota/PaceNotifier.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>

#include <memory>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DiskAlert;
using tarnwick::PaceNotifier;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Notifications;
using tarnwick::platform::Preferences;
using tarnwick::platform::SystemLog;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

class RecordingLog : public SystemLog {
public:
    RecordingLog()
        : SystemLog(QStringLiteral("notifications")) {}
    void write(Level, const QString &message) override { lines.append(message); }
    QStringList lines;
};

constexpr qint64 gigabytes = 1'000'000'000;

class DiskAlertTest : public testing::Test {
protected:
    // Runs each check and waits for the post it started.
    void check(qint64 bytes) {
        alert.check(bytes, defaults);
        ASSERT_TRUE(waitUntil([&] { return !alert.isPosting(); }, 40s));
    }

    QStringList debugLines() const {
        QStringList found;
        for (const auto &entry : log.entries()) {
            found << entry.message;
        }
        return found;
    }

    TempHome home;
    Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    Notifications centre{QDBusConnection::sessionBus(), 30s};
    ManualClock clock;
    RecordingLog systemLog;
    PaceNotifier pace{defaults, centre, clock, systemLog};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    DiskAlert alert{centre, pace, systemLog, &log};
};

QList<QVariantList> notifyCalls(const DBusMock &mock) {
    QList<QVariantList> found;
    for (const QVariant &entry : mock.methodCalls(QStringLiteral("/org/freedesktop/Notifications"))) {
        const QVariantList call = entry.toList();
        if (call.value(1).toString() == QStringLiteral("Notify")) {
            found.append(call.value(2).toList());
        }
    }
    return found;
}

} // namespace

TEST_F(DiskAlertTest, OneAlertPerRiseAboveTheThreshold) {
    DBusMock server(QStringLiteral("notification_daemon"), {{QStringLiteral("capabilities"), QStringLiteral("body")}});
    defaults.setValue(DiskAlert::enabledKey(), true);
    check(12 * gigabytes);
    check(12 * gigabytes);
    check(9 * gigabytes);
    EXPECT_EQ(defaults.boolValue(DiskAlert::notifiedKey()), false);
    check(12'400'000'000);
    const QList<QVariantList> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value(3).toString(), QStringLiteral("12 GB of agent leftovers"));
    EXPECT_EQ(calls[1].value(3).toString(), QStringLiteral("12.4 GB of agent leftovers"));
    EXPECT_EQ(calls[1].value(4).toString(), QStringLiteral("Merged worktrees, old builds and scratch files are safe "
                                                           "to clear. Open Disk from the tray."));
    EXPECT_EQ(qdbus_cast<QVariantMap>(calls[1].value(6)).value(QStringLiteral("sound-name")).toString(),
              Notifications::defaultSoundName);
    EXPECT_TRUE(centre.deliveredNotification(QStringLiteral("disk-leftovers")));
    const QStringList posted = {QStringLiteral("Disk alert posted: 12 GB safe to clear"),
                                QStringLiteral("Disk alert posted: 12.4 GB safe to clear")};
    EXPECT_EQ(systemLog.lines, posted);
    EXPECT_EQ(debugLines(), posted);
    EXPECT_EQ(defaults.boolValue(DiskAlert::notifiedKey()), true);
}

TEST_F(DiskAlertTest, TheThresholdItselfAlertsAndJustBelowClearsTheFlag) {
    DBusMock server(QStringLiteral("notification_daemon"), {{QStringLiteral("capabilities"), QStringLiteral("body")}});
    defaults.setValue(DiskAlert::enabledKey(), true);
    check(DiskAlert::threshold);
    EXPECT_EQ(notifyCalls(server).size(), 1);
    check(DiskAlert::threshold - 1);
    EXPECT_EQ(defaults.boolValue(DiskAlert::notifiedKey()), false);
}

TEST_F(DiskAlertTest, OffPostsNothingAndLeavesTheFlag) {
    DBusMock server(QStringLiteral("notification_daemon"), {{QStringLiteral("capabilities"), QStringLiteral("body")}});
    defaults.setValue(DiskAlert::notifiedKey(), true);
    check(12 * gigabytes);
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    EXPECT_EQ(defaults.boolValue(DiskAlert::notifiedKey()), true);
    EXPECT_TRUE(systemLog.lines.isEmpty());
}

TEST_F(DiskAlertTest, WithoutAServerTheAlertIsNotShownAndCountsAsGiven) {
    defaults.setValue(DiskAlert::enabledKey(), true);
    check(12 * gigabytes);
    EXPECT_EQ(systemLog.lines, QStringList{DiskAlert::notAllowedLine()});
    EXPECT_EQ(debugLines(), QStringList{DiskAlert::notAllowedLine()});
    EXPECT_EQ(defaults.boolValue(DiskAlert::notifiedKey()), true);
}
