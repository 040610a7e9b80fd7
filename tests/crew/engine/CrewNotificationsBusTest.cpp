// The crew's notifications against a dbusmock notification server: reminders, finished notices, attention
// notices, and the answers to them.
#include "costs/aws/CostAlertNotifier.h"

#include "crew/engine/CrewRole.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "quota/ClaudeSignInNotifier.h"

#include "../../quota/QuotaTestSupport.h"
#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDir>
#include <QUrl>

#include <chrono>
#include <memory>

using tarnwick::ClaudeSignInNotifier;
using tarnwick::CostAlertNotifier;
using tarnwick::CrewAttention;
using tarnwick::CrewCalendar;
using tarnwick::CrewJob;
using tarnwick::CrewRole;
using tarnwick::CrewRun;
using tarnwick::PaceNotifier;
using tarnwick::TeamMember;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Notifications;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString wrenId = QStringLiteral("security-reviewer");

const CrewRole &wrenRole() {
    for (const CrewRole &role : CrewRole::catalog()) {
        if (role.id == wrenId) {
            return role;
        }
    }
    throw std::logic_error("no such role");
}

CrewJob job(QString task = QStringLiteral("Look at it"), QString agent = wrenId) {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = std::move(agent);
    made.task = std::move(task);
    made.setFolders({QStringLiteral("/work/app"), QStringLiteral("/work/site")});
    return made;
}

QVariantMap hintsOf(const QVariant &value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

class CrewNotificationsTest : public ::testing::Test {
protected:
    CrewNotificationsTest() {
        centre.setCategories({ClaudeSignInNotifier::category(), CostAlertNotifier::crewJobCategoryDefinition()});
        pace.setOnOpen([this] { ++opened; });
        alerts.setOnAnswer([this](const QVariantMap &userInfo) { answers.append(userInfo); });
        // As the app orders them: the crew first, then the sign-in notifier (which adds itself when made),
        // then anything later.
        pace.addResponseHandler(
            [this](const PaceNotifier::Response &response) { return alerts.handleCrewJobResponse(response); });
        signIn = std::make_unique<ClaudeSignInNotifier>(defaults, pace, centre, clock, systemLog, [] {});
        pace.addResponseHandler([this](const PaceNotifier::Response &response) {
            laterHandlers.append(response.identifier);
            return false;
        });
    }

    QString face(const QString &name) const {
        return name == QLatin1String("wren") ? home.write(QStringLiteral("faces/crew-wren.jpg"), "portrait")
                                             : QString();
    }

    DebugLogBaseline debugLog;
    TempHome home;
    Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    Notifications centre{QDBusConnection::sessionBus(), 30s};
    ManualClock clock;
    RecordingSystemLog systemLog;
    PaceNotifier pace{defaults, centre, clock, systemLog};
    QString copies = home.file(QStringLiteral("cache/crew-faces"));
    CostAlertNotifier alerts{defaults, pace, centre, systemLog, [this](const QString &name) { return face(name); },
                             copies};
    std::unique_ptr<ClaudeSignInNotifier> signIn;
    QList<QVariantMap> answers;
    QStringList laterHandlers;
    int opened = 0;
};

class CrewNotificationsWithServerTest : public CrewNotificationsTest {
protected:
    DBusMock server{QStringLiteral("notification_daemon"), plainTextServer()};
};

} // namespace

TEST(CrewNotificationTexts, Bodies) {
    const QString folders = QStringLiteral(" In app and site.");
    const QString long130 = QString(130, u'a');
    const QString exactly120 = QString(119, u'b') + u'!';
    const QString emoji = QString(125, u'c').replace(0, 1, QStringLiteral("\U0001F600"));
    struct Case {
        QString task;
        QString body;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("  Look at it \n"), QStringLiteral("Look at it.") + folders},
        {QStringLiteral("Is it safe?"), QStringLiteral("Is it safe?.") + folders},
        {QStringLiteral("Done."), QStringLiteral("Done.") + folders},
        {QString(), QStringLiteral(".") + folders},
        {long130, QString(117, u'a') + QChar(0x2026) + folders},
        {exactly120, exactly120 + u'.' + folders},
        {emoji, QStringLiteral("\U0001F600") + QString(116, u'c') + QChar(0x2026) + folders},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(CostAlertNotifier::crewJobBody(job(item.task)), item.body) << item.task.toStdString();
    }
    CrewJob one = job();
    one.setFolders({QStringLiteral("/x/solo")});
    EXPECT_EQ(CostAlertNotifier::crewJobBody(one), QStringLiteral("Look at it. In solo."));
}

TEST(CrewNotificationTexts, FinishedTexts) {
    const auto run = [](CrewRun::State state, std::optional<qint64> findings, std::optional<qint64> fixed,
                        std::optional<QString> note = std::nullopt) {
        CrewRun made;
        made.state = state;
        made.findings = findings;
        made.fixed = fixed;
        made.note = std::move(note);
        return made;
    };
    using Texts = CostAlertNotifier::FinishedTexts;
    const QString name = QStringLiteral("Wren");
    struct Case {
        CrewRun run;
        Texts texts;
    };
    const std::vector<Case> cases = {
        {run(CrewRun::State::done, std::nullopt, std::nullopt), {"Wren is done", "The report is on the calendar."}},
        {run(CrewRun::State::done, 0, std::nullopt), {"Wren is done", "Nothing found."}},
        {run(CrewRun::State::done, 1, 0), {"Wren is done", "1 finding."}},
        {run(CrewRun::State::done, 7, std::nullopt), {"Wren is done", "7 findings."}},
        {run(CrewRun::State::done, 2, 1), {"Wren is done", "Confirmed 1 fix. 2 findings."}},
        {run(CrewRun::State::done, 0, 3), {"Wren is done", "Confirmed 3 fixes. Nothing new found."}},
        {run(CrewRun::State::done, std::nullopt, 2),
         {"Wren is done", "Confirmed 2 fixes. The report is on the calendar."}},
        {run(CrewRun::State::failed, 2, 1, QStringLiteral("The job has no folder.")),
         {"Wren did not finish", "The job has no folder."}},
        {run(CrewRun::State::failed, std::nullopt, std::nullopt), {"Wren did not finish", "It did not finish."}},
        {run(CrewRun::State::running, std::nullopt, std::nullopt), {"Wren did not finish", "It did not finish."}},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(CostAlertNotifier::crewFinishedTexts(item.run, name), item.texts) << item.texts.lead.toStdString();
    }
}

TEST_F(CrewNotificationsWithServerTest, RemindsWithActionsAndAFace) {
    const CrewJob first = job();
    const CrewJob second = job(QStringLiteral("Other"), QStringLiteral("night_shift-bot"));
    const double due = 1773136800;
    alerts.notifyCrewJobsDue({{first, due}, {second, due}}, {});
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().size() == 2; }, 40s));
    const QList<NotifyCall> calls = notifyCalls(server);
    EXPECT_EQ(calls.at(0).summary, wrenRole().name + QStringLiteral(" is due"));
    EXPECT_EQ(calls.at(0).body, CostAlertNotifier::crewJobBody(first));
    EXPECT_EQ(calls.at(0).actions,
              (QStringList{QStringLiteral("CREW_JOB_RUN"), QStringLiteral("Run now"), QStringLiteral("CREW_JOB_LATER"),
                           QStringLiteral("Later"), Notifications::defaultActionIdentifier, QStringLiteral("Open")}));
    EXPECT_EQ(calls.at(1).summary, QStringLiteral("Night shift bot is due"));
    const QString key = *CrewRun::key(first.id, due);
    const auto delivered = centre.deliveredNotification(QStringLiteral("crew-job-") + key);
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(delivered->categoryIdentifier, QStringLiteral("CREW_JOB"));
    EXPECT_EQ(delivered->userInfo.value(QStringLiteral("crewJobKey")), QVariant(key));

    // The face goes as one kept copy; a member without a face goes without one.
    const QList<QVariantList> raw = callsOf(server, QStringLiteral("Notify"));
    const QString copy = copies + QStringLiteral("/crew-wren.jpg");
    EXPECT_EQ(hintsOf(raw.at(0).at(6)).value(QStringLiteral("image-path")).toString(),
              QUrl::fromLocalFile(copy).toString());
    EXPECT_FALSE(hintsOf(raw.at(1).at(6)).contains(QStringLiteral("image-path")));
    alerts.notifyCrewJobsDue({{first, due + 60}}, {});
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().size() == 3; }, 40s));
    EXPECT_EQ(QDir(copies).entryList(QDir::Files), QStringList{QStringLiteral("crew-wren.jpg")});
    EXPECT_EQ(home.read(QStringLiteral("cache/crew-faces/crew-wren.jpg")), "portrait");
}

TEST_F(CrewNotificationsWithServerTest, FinishedAndAttentionNotices) {
    TeamMember named;
    named.name = wrenId;
    named.persona = TeamMember::Persona{QStringLiteral("Rook"), std::nullopt, std::nullopt, {}, {}};
    const CrewJob done = job();
    CrewRun run;
    run.job = done.id;
    run.due = 1773136800;
    run.state = CrewRun::State::done;
    run.findings = 2;
    alerts.notifyCrewJobFinished(done, run, {named});
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().size() == 1; }, 40s));
    EXPECT_EQ(notifyCalls(server).at(0).summary, QStringLiteral("Rook is done"));
    EXPECT_EQ(notifyCalls(server).at(0).body, QStringLiteral("2 findings. ") + CostAlertNotifier::crewJobBody(done));
    EXPECT_TRUE(centre.deliveredNotification(QStringLiteral("crew-job-") + *run.key() + QStringLiteral("-done")));

    CrewAttention guard;
    guard.kind = CrewAttention::Kind::guardMissing;
    guard.member = wrenId;
    guard.displayName = QStringLiteral("Wren");
    guard.face = QStringLiteral("wren");
    guard.id = QStringLiteral("guard-") + wrenId;
    CrewAttention full = guard;
    full.kind = CrewAttention::Kind::notebookFull;
    full.id = QStringLiteral("notebook-") + wrenId;
    runTask(alerts.notifyCrewAttention({guard, full}), 40s);
    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.at(1).summary, guard.title());
    EXPECT_EQ(calls.at(1).body, guard.message());
    EXPECT_EQ(calls.at(2).summary, full.title());
    EXPECT_TRUE(centre.deliveredNotification(QStringLiteral("crew-") + guard.id));
    EXPECT_EQ(debugLog.count(QStringLiteral("Crew alert posted: ") + guard.title()), 1);
    EXPECT_EQ(debugLog.count(QStringLiteral("Crew alert posted: ") + full.title()), 1);
}

TEST_F(CrewNotificationsWithServerTest, AnswersReachTheCrewFirst) {
    const CrewJob asks = job();
    const double due = 1773136800;
    const QString key = *CrewRun::key(asks.id, due);
    alerts.notifyCrewJobsDue({{asks, due}}, {});
    CrewRun run;
    run.job = asks.id;
    run.due = due + 60;
    run.state = CrewRun::State::failed;
    alerts.notifyCrewJobFinished(asks, run, {});
    CrewAttention item;
    item.member = wrenId;
    item.displayName = QStringLiteral("Wren");
    item.id = QStringLiteral("guard-x");
    runTask(alerts.notifyCrewAttention({item}), 40s);
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().size() == 3; }, 40s));
    const uint reminder = centre.deliveredNotification(QStringLiteral("crew-job-") + key)->serverId;
    const uint finished =
        centre.deliveredNotification(QStringLiteral("crew-job-") + *run.key() + QStringLiteral("-done"))->serverId;
    const uint attention = centre.deliveredNotification(QStringLiteral("crew-guard-x"))->serverId;

    emitAction(server, reminder, QStringLiteral("CREW_JOB_LATER"));
    emitAction(server, reminder, QStringLiteral("CREW_JOB_RUN"));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }, 40s));
    EXPECT_EQ(answers.at(0), (QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("run"), true}}));
    emitAction(server, finished, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }, 40s));
    EXPECT_EQ(answers.at(1), (QVariantMap{{QStringLiteral("key"), *run.key()}, {QStringLiteral("run"), false}}));
    // Not a crew job: the later handlers and the plain click get it.
    emitAction(server, attention, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }, 40s));
    EXPECT_EQ(laterHandlers, QStringList{QStringLiteral("crew-guard-x")});
    EXPECT_EQ(answers.size(), 2);
}

TEST_F(CrewNotificationsWithServerTest, NothingWithTheAlertsOff) {
    defaults.setValue(CostAlertNotifier::crewAlertsKey, false);
    EXPECT_FALSE(CostAlertNotifier::crewAlertsEnabled(defaults));
    alerts.notifyCrewJobsDue({{job(), 1773136800}}, {});
    CrewRun run;
    run.job = QUuid::createUuid();
    alerts.notifyCrewJobFinished(job(), run, {});
    CrewAttention item;
    item.id = QStringLiteral("x");
    alerts.crewAttentionRaised({item});
    // Nothing was started, so nothing can reach the server later.
    EXPECT_TRUE(server.methodCalls(notificationsPath).isEmpty());
    defaults.setValue(CostAlertNotifier::crewAlertsKey, QStringLiteral("not a Boolean"));
    EXPECT_TRUE(CostAlertNotifier::crewAlertsEnabled(defaults));
}

TEST_F(CrewNotificationsTest, NothingWithoutAServer) {
    CrewAttention item;
    item.id = QStringLiteral("x");
    item.displayName = QStringLiteral("Wren");
    runTask(alerts.notifyCrewAttention({item}), 40s);
    EXPECT_TRUE(centre.delivered().isEmpty());
    EXPECT_EQ(debugLog.count(QStringLiteral("Crew alert posted: ") + item.title()), 0);
    EXPECT_EQ(debugLog.count(QStringLiteral("Notification permission granted")), 0);
}
