// The cost alerts' banners against a dbusmock notification server: posted with the default sound, held back by
// the switch, silent without a server, and a refused request logged.
#include "costs/aws/CostAlertNotifier.h"

#include "costs/aws/CostAlertSettings.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"

#include "../../quota/QuotaTestSupport.h"
#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>

#include <chrono>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using tarnwick::platform::SystemLog;

namespace {

const QString alertId = QStringLiteral("aws-cost-alert-account:111-2026-12");
const QString alertTitle = QStringLiteral("Account 111 passed $200.00");
const QString alertBody = QStringLiteral("It has spent $250.75 on AWS so far this month.");

QVariantMap hintsOf(const QVariant &value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

class CostAlertNotifierTest : public ::testing::Test {
protected:
    // Lets every job started so far run out: the notifier reports nothing back, so a quiet outcome can only be
    // seen as the absence of one. Each step of a job is one call, in this order: to the bus for the server's owner
    // (for the permission, then again for the post), then to the server (its capabilities, then the alert). A ping
    // to each in the same order is answered after that step's answer, and the step after it has been sent by then.
    static void settle() {
        const QString bus = QStringLiteral("org.freedesktop.DBus");
        const QString server = QStringLiteral("org.freedesktop.Notifications"); // with none, the bus answers
        for (const QString &service : {bus, bus, server, server}) {
            ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), service)) << service.toStdString();
        }
    }

    DebugLogBaseline debugLog;
    TempHome home;
    platform::Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    platform::Notifications centre{QDBusConnection::sessionBus(), 30s};
    platform::ManualClock clock;
    RecordingSystemLog systemLog;
    PaceNotifier pace{defaults, centre, clock, systemLog};
    CostAlertNotifier alerts{defaults, pace, centre, systemLog, {}, {}};
};

} // namespace

TEST_F(CostAlertNotifierTest, TheSwitchIsOnUnlessItHoldsFalse) {
    EXPECT_TRUE(alerts.costAlertsEnabled());
    defaults.setValue(CostAlertSettings::enabledKey, QStringLiteral("no"));
    EXPECT_TRUE(alerts.costAlertsEnabled());
    defaults.setValue(CostAlertSettings::enabledKey, false);
    EXPECT_FALSE(alerts.costAlertsEnabled());
}

TEST_F(CostAlertNotifierTest, AnAlertIsPostedWithTheDefaultSoundAndReplacesItself) {
    DBusMock server{QStringLiteral("notification_daemon"), plainTextServer()};
    alerts.post(alertId, alertTitle, alertBody);
    ASSERT_TRUE(waitUntil([&] { return systemLog.lines.size() == 1; }, 40s));
    const QString line = QStringLiteral("Cost alert posted: ") + alertTitle;
    EXPECT_EQ(systemLog.lines, (QList<RecordingSystemLog::Line>{{SystemLog::Level::standard, line}}));
    EXPECT_EQ(debugLog.count(line), 1);

    const QList<QVariantList> raw = callsOf(server, QStringLiteral("Notify"));
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw.at(0).at(3).toString(), alertTitle);
    EXPECT_EQ(raw.at(0).at(4).toString(), alertBody);
    EXPECT_EQ(hintsOf(raw.at(0).at(6)).value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    const std::optional<platform::Notifications::Delivered> delivered = centre.deliveredNotification(alertId);
    ASSERT_TRUE(delivered);

    alerts.post(alertId, alertTitle, alertBody);
    ASSERT_TRUE(waitUntil([&] { return systemLog.lines.size() == 2; }, 40s));
    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).replacesId, delivered->serverId);
}

TEST_F(CostAlertNotifierTest, SwitchedOffNothingIsPostedOrLogged) {
    DBusMock server{QStringLiteral("notification_daemon"), plainTextServer()};
    defaults.setValue(CostAlertSettings::enabledKey, false);
    alerts.post(alertId, alertTitle, alertBody);
    alerts.requestPermissionIfNeeded();
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    EXPECT_TRUE(systemLog.lines.isEmpty());
    EXPECT_EQ(debugLog.count(QStringLiteral("Cost alert posted: ") + alertTitle), 0);
}

TEST_F(CostAlertNotifierTest, WithoutAServerNothingIsPostedOrLogged) {
    alerts.post(alertId, alertTitle, alertBody);
    alerts.requestPermissionIfNeeded();
    settle();
    EXPECT_TRUE(centre.delivered().isEmpty());
    EXPECT_TRUE(systemLog.lines.isEmpty());
}

TEST_F(CostAlertNotifierTest, ARefusedRequestIsLoggedWithTheServersError) {
    DBusMock server{refusingServerObject()};
    makeRefusing(server);
    alerts.post(alertId, alertTitle, alertBody);
    ASSERT_TRUE(waitUntil([&] { return !systemLog.lines.isEmpty(); }, 40s));
    ASSERT_EQ(systemLog.lines.size(), 1);
    EXPECT_EQ(systemLog.lines.at(0).level, SystemLog::Level::error);
    EXPECT_TRUE(systemLog.lines.at(0).message.startsWith(QStringLiteral("Cost alert not shown: ")));
    EXPECT_TRUE(systemLog.lines.at(0).message.contains(QStringLiteral("The server is full")))
        << systemLog.lines.at(0).message.toStdString();
    EXPECT_EQ(debugLog.count(systemLog.lines.at(0).message), 1);
    EXPECT_FALSE(centre.deliveredNotification(alertId));
}

TEST(CostAlertRequest, CarriesTheTextsTheIdentifierAndTheDefaultSound) {
    const platform::Notifications::Request request =
        CostAlertNotifier::costAlertRequest(alertId, alertTitle, alertBody);
    EXPECT_EQ(request.identifier, alertId);
    EXPECT_EQ(request.title, alertTitle);
    EXPECT_EQ(request.body, alertBody);
    EXPECT_EQ(request.soundName, platform::Notifications::defaultSoundName);
    EXPECT_TRUE(request.categoryIdentifier.isEmpty());
    EXPECT_TRUE(request.userInfo.isEmpty());
}
