// The AWS spend feature through the whole delegate: a static-keys profile against a fake AWS, the menu-bar
// total it leads to, and what signing out and an exhausted recovery leave behind.
#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "RunTask.h"

#include "app/StatusItemTitle.h"
#include "costs/CostsRow.h"
#include "costs/aws/AWSCostService.h"
#include "costs/aws/AWSCostsWiring.h"
#include "costs/aws/CostDates.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostMonitor.h"

#include <QCoroSignal>
#include <QTest>

#include <type_traits>

#include <nlohmann/json.hpp>

namespace {

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

// Runs the delegate's AWS side against one fake server that plays three AWS services and logs
// which operation was called. The constructor puts the environment, credentials file and route in
// place before it builds the delegate. Tests then call addAndRead, which adds the profile and
// waits for costs and identity, and look at the service, the costs row and the menu-bar title.
// Both sign-out paths end in the same check that nothing is left behind.
class AWSThroughTheDelegate : public DelegateFixture {
protected:
    AWSThroughTheDelegate()
        : ce_("TARNWICK_AWS_CE_URL", server.url().toString().toUtf8())
        , organizations_("TARNWICK_AWS_ORGANIZATIONS_URL", server.url().toString().toUtf8())
        , sts_("TARNWICK_AWS_STS_URL", server.url().toString().toUtf8()) {
        home.write(QStringLiteral(".aws/credentials"),
                   "[ops]\naws_access_key_id = AKIAOPS\naws_secret_access_key = secret\n");
        // The three endpoints share one address, so every call arrives as a POST to the root and
        // is told apart by its X-Amz-Target header. A call without that header is taken for the
        // identity check and logged as STS; otherwise the part after the dot is logged, such as
        // GetCostAndUsage.
        server.route("POST", QStringLiteral("/"), [this](const RecordedRequest &request) {
            const QByteArray target = request.header("X-Amz-Target");
            targets.append(target.isEmpty() ? QByteArray("STS") : target.mid(target.indexOf('.') + 1));
            if (target.isEmpty()) {
                return FakeResponse::json(200, R"({"GetCallerIdentityResponse":{"GetCallerIdentityResult":
                    {"Account":"111111111111","Arn":"arn:aws:iam::111111111111:user/ops"}}})");
            }
            if (target.contains("DescribeOrganization")) {
                // With this refusal the first test expects the identity's scope to be allAccounts.
                return FakeResponse::json(400, R"({"__type":"AWSOrganizationsNotInUseException","message":"no"})");
            }
            if (target.contains("ListAccounts")) {
                return FakeResponse::json(200, R"({"Accounts":[]})");
            }
            // The period is built from the current month, so the reply does not age. The amount is
            // read from the member when the request arrives, which is why a test must change it
            // before calling addAndRead.
            const std::string month = dayKey(QDateTime::currentDateTimeUtc()).left(7).toStdString();
            const nlohmann::json group = {
                {"Keys", {"111111111111"}},
                {"Metrics", {{"UnblendedCost", {{"Amount", spend.toStdString()}, {"Unit", "USD"}}}}}};
            const nlohmann::json reply = {{"ResultsByTime",
                                           {{{"TimePeriod", {{"Start", month + "-01"}, {"End", month + "-28"}}},
                                             {"Estimated", true},
                                             {"Groups", {group}}}}}};
            return FakeResponse::json(200, QByteArray::fromStdString(reply.dump()));
        });
        // Built last, so that it starts with the redirected endpoints, the credentials and the
        // route already there.
        delegate = std::make_unique<AppDelegate>(baseEnvironment());
    }

    AWSCostService &service() { return partsOf(*delegate).awsCosts().service(); }
    // The status bar's costs row, where the AWS side publishes.
    CostsRow &costs() { return *delegate->statusBar().row<CostsRow>(); }

    void addAndRead() {
        // The wait is set up before the profile is added, so a signal sent while adding is not
        // missed.
        auto reading = qCoro(&service().monitor(), &CostMonitor::snapshotChanged, 10s);
        service().add(AWSConnection::profile(QStringLiteral("ops")));
        runTask(std::move(reading));
        // The identity check runs beside the reading.
        for (int turn = 0; turn < 100 && !service().identities().contains(AWSConnection::profile("ops")); ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    QString title() { return StatusItemTitle::fromState(delegate->trayItemState()).text(); }

    // Looks at each place a login leaves traces: the connection list, the stored preference, the
    // schedule, the cache file on disk and the costs row. These are EXPECTs, so one leftover does
    // not hide the next.
    void expectNothingLeft() {
        EXPECT_TRUE(service().connections().empty());
        EXPECT_FALSE(preferences.contains(AWSCostService::connectionsKey));
        EXPECT_FALSE(service().monitor().hasSchedule());
        EXPECT_FALSE(QFileInfo::exists(AWSCostsWiring::cacheFile()));
        EXPECT_FALSE(costs().awsConnected());
    }

    QList<QByteArray> targets;
    QString spend = QStringLiteral("42.5");

private:
    ScopedEnvironment ce_;
    ScopedEnvironment organizations_;
    ScopedEnvironment sts_;
};

TEST_F(AWSThroughTheDelegate, AddingAProfileChecksItThenReadsItsCosts) {
    EXPECT_FALSE(costs().awsConnected());
    EXPECT_TRUE(costs().hasCostMonitor());
    addAndRead();
    // The log is in order of arrival, so comparing first positions checks the sequence: identity
    // before organization, costs before account names.
    EXPECT_TRUE(targets.indexOf("STS") < targets.indexOf("DescribeOrganization")) << targets.join(' ').toStdString();
    EXPECT_TRUE(targets.indexOf("GetCostAndUsage") < targets.indexOf("ListAccounts"))
        << targets.join(' ').toStdString();
    EXPECT_EQ(service().identities().value(AWSConnection::profile("ops")).scope, AWSIdentity::Scope::allAccounts);
    EXPECT_TRUE(costs().awsConnected());
    EXPECT_EQ(costs().awsLoginCount(), 1);
    EXPECT_TRUE(title().endsWith(QStringLiteral(" · $42.50"))) << title().toStdString();

    // The title is worked out afresh from the tray state on each call, so the setting shows
    // without another reading.
    service().setShowsTotalInMenuBar(false);
    EXPECT_FALSE(title().contains(QStringLiteral("$"))) << title().toStdString();
}

TEST_F(AWSThroughTheDelegate, LargeTotalsDropTheCents) {
    // Set before the reading, as the fake answers with the value it finds then. The title rounds
    // 1234.4 to $1,234, whereas 42.5 keeps its cents as $42.50.
    spend = QStringLiteral("1234.4");
    addAndRead();
    EXPECT_TRUE(title().endsWith(QStringLiteral(" · $1,234"))) << title().toStdString();
}

TEST_F(AWSThroughTheDelegate, AnExhaustedRecoveryStopsTheScheduleAndForgetsTheLogins) {
    addAndRead();
    partsOf(*delegate).awsCosts().startMonitoring();
    // The schedule and the cache file must exist first; otherwise finding them gone afterwards
    // would prove nothing.
    ASSERT_TRUE(service().monitor().hasSchedule());
    ASSERT_TRUE(QFileInfo::exists(AWSCostsWiring::cacheFile()));
    runTask(delegate->authRecoveryExhausted());
    expectNothingLeft();
}

TEST_F(AWSThroughTheDelegate, SigningOutStopsTheScheduleAndForgetsTheLogins) {
    addAndRead();
    partsOf(*delegate).awsCosts().startMonitoring();
    runTask(delegate->signOut());
    expectNothingLeft();
}

TEST_F(AWSThroughTheDelegate, TheInfraNoteFollowsTheServiceAndTheSignInActionsReachIt) {
    addAndRead();
    EXPECT_EQ(costs().awsNote(), std::nullopt);
    const AWSConnection ops = AWSConnection::profile(QStringLiteral("ops"));

    auto noted = qCoro(&costs(), &CostsRow::awsNoteChanged, 5s);
    // No readings and one failed login are applied by hand, which puts the service in the state
    // that needs a note without a failing server.
    service().applyReadings({}, {{ops, CostError::needsSignIn(QStringLiteral("ops"))}});
    EXPECT_EQ(costs().awsNote(), std::nullopt) << "the note is worded once the change is in place";
    runTask(std::move(noted));
    EXPECT_EQ(costs().awsNote(), service().pageNote());
    EXPECT_EQ(costs().awsNote()->text,
              QStringLiteral("Ops needs you to sign in again, so its accounts are missing from the total."));
    // The row and the service name the note's type differently; this keeps both names on one type,
    // so the notes can be compared directly.
    static_assert(std::is_same_v<tarnwick::AWSPageNote, AWSCostService::PageNote>);

    // A static-keys profile has no sign-in target: the sign-in action changes nothing.
    using Action = StatusBarController::PopoverAction;
    delegate->statusBar().handle(Action::feature(QStringLiteral("awsSignIn")));
    EXPECT_EQ(service().signIn(), AWSCostService::SignIn{});
    // The waiting state is set by hand, since the action above starts no sign-in that could be
    // cancelled. Cancelling must reset it and raise the attempt number by one.
    service().setSignIn({AWSCostService::SignIn::Kind::waiting, {}});
    const int attempt = service().signInAttempt();
    delegate->statusBar().handle(Action::feature(QStringLiteral("awsCancelSignIn")));
    EXPECT_EQ(service().signIn(), AWSCostService::SignIn{});
    EXPECT_EQ(service().signInAttempt(), attempt + 1);

    // Opening the Infra page re-checks the failing login; it passes and is read again.
    const qsizetype readings = targets.count("GetCostAndUsage");
    costs().onAWSPageOpened();
    // Waits for the problems to clear and the retry to end, so the count is not taken halfway
    // through. The row's note follows the service later and gets its own wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service().fetchProblems().isEmpty() && !service().isRetrying; },
                                10000));
    EXPECT_EQ(targets.count("GetCostAndUsage"), readings + 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !costs().awsNote(); }, 10000));
}

} // namespace
