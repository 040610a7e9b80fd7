// The AWS settings page's model over a real cost service: its rules as tables, the profile rows over the
// service's checks and readings, the pasted keys against a fake AWS on 127.0.0.1 and a real keyring on the
// test's private session bus, the figures row, the alert rows and the least-access policy; and the page loaded
// offscreen.
#include "../aws/AWSCostServiceFixture.h"
#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "QmlTestEngine.h"
#include "../../ui/kit/LanternTestSupport.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "costs/aws/AWSCostService.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"
#include "costs/aws/AWSSignInWatcher.h"
#include "costs/aws/AWSTransport.h"
#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostMonitor.h"
#include "costs/views/AWSSettingsPaneModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoroSignal>
#include <QTest>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

// A QML module linked statically must have its plugin imported by some source file, or the linker
// may drop it and the page's imports fail at run time. The macros belong at global scope, before
// any namespace is opened.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CostsPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Pane = AWSSettingsPaneModel;
using Check = AWSCostService::LoginCheck;
using Kind = AWSProfiles::ProfileKind::Kind;

// The ARN is made from the account number, so a test can predict the tooltip of a row: account 111
// gives arn:aws:iam::111:user/u.
AWSIdentity identity(const char *account, AWSIdentity::Scope scope) {
    return {QString::fromLatin1(account), QStringLiteral("arn:aws:iam::%1:user/u").arg(QLatin1String(account)), scope};
}

Check ready(AWSIdentity who) {
    Check check;
    check.kind = Check::Kind::ready;
    check.identity = std::move(who);
    return check;
}

Check failed(CostError error) {
    Check check;
    check.kind = Check::Kind::failed;
    check.error = std::move(error);
    return check;
}

// A default-made check is one still under way, the state whose row shows a loader and no buttons.
Check checking() {
    return Check{};
}

// The body has no co_await or co_return, so this is a plain function: the error is thrown at the
// call itself and not later, when a task is awaited.
class NoRunner : public AWSProcessRunning {
public:
    QCoro::Task<AWSProcessResult> run(QString, QStringList, std::optional<std::map<QString, QString>>,
                                      double) override {
        throw AWSLaunchError(QStringLiteral("no AWS CLI in tests"));
    }
};

// The callback is dropped, so no sign-in is ever reported through this watcher.
class FakeWatcher : public AWSSignInWatching {
public:
    void start(std::function<void()>) override {}
    void stop() override {}
};

class QuietNotifier : public AlertNotifying {
public:
    bool costAlertsEnabled() const override { return false; }
    void requestPermissionIfNeeded() override {}
    void post(const QString &, const QString &, const QString &) override {}
};

// A sleep that ends only when the test says so.
class Gate : public QObject {
    Q_OBJECT
public:
    // A signal isn't remembered: this wakes the sleeps that are waiting now, and one that starts
    // later needs another open(). Tests must therefore start the sleep first.
    void open() { emit opened(); }
signals:
    void opened();
};

} // namespace

// ---- Rules ------------------------------------------------------------------------------------------------------

TEST(AWSSettingsPaneRules, TheSignInCommandQuotesEveryNameThatIsNotPlainlySafe) {
    // Letters, digits and - _ + . @ go in bare; anything else puts the whole name in single
    // quotes, within which a shell expands nothing, so $, backticks and ; stay plain text. A quote
    // inside the name closes the string, adds an escaped quote and opens it again: o'brien becomes
    // 'o'\''brien'. An empty name leaves out --profile altogether.
    const struct {
        QString name;
        QString command;
    } cases[] = {
        {"dev-1", "aws sso login --profile dev-1"},
        {"ops+dev_1", "aws sso login --profile ops+dev_1"},
        {"Team.Prod", "aws sso login --profile Team.Prod"},
        {"me@corp", "aws sso login --profile me@corp"},
        {"my dev", "aws sso login --profile 'my dev'"},
        {"o'brien", "aws sso login --profile 'o'\\''brien'"},
        {QStringLiteral("café"), QStringLiteral("aws sso login --profile 'café'")},
        {"a$b", "aws sso login --profile 'a$b'"},
        {"a;rm -rf ~", "aws sso login --profile 'a;rm -rf ~'"},
        {"a`id`", "aws sso login --profile 'a`id`'"},
        {"a(b)", "aws sso login --profile 'a(b)'"},
        {"", "aws sso login"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Pane::signInCommand(c.name, CostError::needsSignIn(std::nullopt)), c.command) << c.name.toStdString();
    }
    // A role's source profile is the one to sign in.
    EXPECT_EQ(Pane::signInCommand("role", CostError::needsSignIn(QStringLiteral("base"))),
              "aws sso login --profile base");
}

// The chip depends on the kind alone; the source profile that a role carries doesn't show in it.
// Keys from the credentials file are the one kind with a different tooltip, as they need no
// sign-in.
TEST(AWSSettingsPaneRules, EachKindHasItsChipAndTooltip) {
    const struct {
        AWSProfiles::ProfileKind kind;
        QString chip;
        QString tooltip;
    } cases[] = {
        {Kind::sso, "SSO", "Signs in through the aws CLI"},
        {Kind::needsMFA, "MFA", "Signs in through the aws CLI"},
        {Kind::process, "Process", "Signs in through the aws CLI"},
        {AWSProfiles::ProfileKind::assumeRole(QStringLiteral("base")), "Role", "Signs in through the aws CLI"},
        {Kind::staticKeys, "Access keys", "Keys from ~/.aws/credentials"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Pane::kindChip(c.kind), std::make_pair(c.chip, c.tooltip)) << c.chip.toStdString();
    }
}

// One error has two wordings: the first for a login check that failed, the second for costs that
// couldn't be read. They differ where the reading knows more, so notEnabled is "Couldn't sign in"
// as a failed check and "Cost Explorer is off" as a failed reading. The detail inside other("x")
// appears in neither.
TEST(AWSSettingsPaneRules, FailureTextsAndProblemLabels) {
    const struct {
        CostError error;
        QString failure;
        QString problem;
    } cases[] = {
        {CostError::needsSignIn(std::nullopt), "Sign in needed", "Sign in needed"},
        {CostError::other("x"), "Couldn't sign in", "Costs couldn't be read"},
        {CostError::notConnected(), "No login in this profile", "No login in this profile"},
        {CostError::cliMissing(), "Needs the aws CLI", "Needs the aws CLI"},
        {CostError::notEnabled(), "Couldn't sign in", "Cost Explorer is off"},
        {CostError::accessDenied(), "Access denied", "Not allowed to read costs"},
        {CostError::credentialsInvalid(), "Keys not accepted", "Keys not accepted"},
        {CostError::network(), "Couldn't reach AWS", "Couldn't reach AWS"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Pane::failureText(c.error), c.failure);
        EXPECT_EQ(Pane::problemLabel(c.error), c.problem);
    }
}

// The scope picks the words and the account number is added to each, so an unknown scope still
// tells the user which account the login belongs to.
TEST(AWSSettingsPaneRules, IdentityLinesBySight) {
    EXPECT_EQ(Pane::identityLine(identity("111", AWSIdentity::Scope::allAccounts)), "Sees all accounts · 111");
    EXPECT_EQ(Pane::identityLine(identity("222", AWSIdentity::Scope::oneAccount)), "One account only · 222");
    EXPECT_EQ(Pane::identityLine(identity("333", AWSIdentity::Scope::unknown)), "Signed in · account 333");
}

// The second argument says that nothing is connected yet, and the last holds the identities of the
// logins that are. One login that sees all accounts makes the others needless, so the rule steers
// towards it and stops suggesting once such a login is connected.
TEST(AWSSettingsPaneRules, WhichConnectIsSuggested) {
    const AWSIdentity all = identity("1", AWSIdentity::Scope::allAccounts);
    const AWSIdentity one = identity("2", AWSIdentity::Scope::oneAccount);
    const AWSIdentity unknown = identity("3", AWSIdentity::Scope::unknown);
    QMap<QString, Check> onlyOne{{"member", ready(one)}};
    QMap<QString, Check> withAll{{"member", ready(one)}, {"payer", ready(all)}};
    // Nothing connected: every ready profile, but a one-account one only while no profile sees all.
    EXPECT_TRUE(Pane::isPreferredLogin(one, true, onlyOne, {}));
    // The same one-account login loses its suggestion merely because "payer" sees all: the answer
    // depends on the other profiles' checks too.
    EXPECT_FALSE(Pane::isPreferredLogin(one, true, withAll, {}));
    EXPECT_TRUE(Pane::isPreferredLogin(all, true, withAll, {}));
    EXPECT_TRUE(Pane::isPreferredLogin(unknown, true, withAll, {}));
    // Something connected: only a profile that sees all, while no connected login does.
    const QHash<AWSConnection, AWSIdentity> memberConnected{{AWSConnection::profile("member"), one}};
    const QHash<AWSConnection, AWSIdentity> payerConnected{{AWSConnection::profile("payer"), all}};
    // With just "member" connected the costs are incomplete, so adding "payer" is worth
    // suggesting. Once "payer" itself is connected, the last expectation shows that there is
    // nothing left to gain.
    EXPECT_TRUE(Pane::isPreferredLogin(all, false, withAll, memberConnected));
    EXPECT_FALSE(Pane::isPreferredLogin(one, false, withAll, memberConnected));
    EXPECT_FALSE(Pane::isPreferredLogin(unknown, false, withAll, memberConnected));
    EXPECT_FALSE(Pane::isPreferredLogin(all, false, withAll, payerConnected));
}

// The arguments are the last snapshot, whether a fetch is running, the last error and the present
// time. Passing the time in lets the five-minute rest be checked to the second with no clock to
// wait for.
TEST(AWSSettingsPaneRules, TheFiguresRow) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = march15;
    snapshot.currency = "USD";
    snapshot.month = "2026-03";

    Pane::Figures none = Pane::figuresFor(std::nullopt, false, std::nullopt, march15);
    EXPECT_EQ(none.dotColour, "good");
    EXPECT_EQ(none.status, "No figures yet");
    EXPECT_TRUE(none.refreshEnabled);
    EXPECT_EQ(none.refreshOpacity, 1.0);
    EXPECT_EQ(none.refreshHelp, "Fetch the latest figures ($0.01 on your AWS bill)");
    EXPECT_FALSE(none.error);

    // The button is disabled by the running fetch but not dimmed; the half opacity is kept for the
    // rest after a fetch.
    Pane::Figures first = Pane::figuresFor(std::nullopt, true, std::nullopt, march15);
    EXPECT_EQ(first.status, "Fetching the first figures");
    EXPECT_TRUE(first.refreshing);
    EXPECT_FALSE(first.refreshEnabled);
    EXPECT_EQ(first.refreshOpacity, 1.0);

    // One second before the five minutes are over the button still rests. The age is cut and not
    // rounded: 299 s is 4 min 59 s and reads "4m ago".
    Pane::Figures recent = Pane::figuresFor(snapshot, false, std::nullopt, march15.addSecs(299));
    EXPECT_FALSE(recent.refreshEnabled);
    EXPECT_EQ(recent.refreshOpacity, 0.5);
    EXPECT_EQ(recent.refreshHelp, "Refreshed in the last five minutes");
    EXPECT_EQ(recent.status, "Updated 4m ago");

    // The limit itself is already outside the rest: at exactly 300 s the button works again.
    Pane::Figures later = Pane::figuresFor(snapshot, false, std::nullopt, march15.addSecs(300));
    EXPECT_TRUE(later.refreshEnabled);
    EXPECT_EQ(later.refreshOpacity, 1.0);
    EXPECT_EQ(later.refreshHelp, "Fetch the latest figures ($0.01 on your AWS bill)");

    // The clock went back: the reading counts as recent until its time plus five minutes.
    EXPECT_FALSE(Pane::figuresFor(snapshot, false, std::nullopt, march15.addSecs(-600)).refreshEnabled);

    // An error changes the dot and adds its box but leaves the age of the figures alone, since
    // they are still the last ones read: 7200 s is "2h ago". A network error has no sign-in
    // command to offer.
    Pane::Figures failing = Pane::figuresFor(snapshot, false, CostError::network(), march15.addSecs(7200));
    EXPECT_EQ(failing.dotColour, "warn");
    EXPECT_EQ(failing.status, "Updated 2h ago");
    ASSERT_TRUE(failing.error);
    EXPECT_EQ(failing.error->title, "Couldn't reach AWS");
    EXPECT_FALSE(failing.error->command);
}

// Being over means strictly more than the amount: $50.00 against a limit of 50 keeps the ordinary
// colour.
TEST(AWSSettingsPaneRules, AlertRowsByAmount) {
    AccountCost named{"123456789012", QStringLiteral("Prod"), 50, 40, std::nullopt};
    const Pane::AlertRow equal = Pane::alertRowFor(named, 50, QStringLiteral("USD"));
    EXPECT_EQ(equal.limitText, "$50.00");
    EXPECT_EQ(equal.limitColour, "ink");
    EXPECT_EQ(equal.limitHelp, "Alert amount per month");
    EXPECT_EQ(equal.pillTitle, "Change");
    EXPECT_EQ(equal.pillAccessibleName, "Change the alert for Prod");
    EXPECT_EQ(equal.detail, "123456789012 · $50.00 so far");
    // The key, "account:" with the account's number, is also the one under which the monitor keeps
    // the limit.
    EXPECT_EQ(equal.key, "account:123456789012");

    // One cent more turns both the colour and the help text.
    named.thisMonth = 50.01;
    const Pane::AlertRow over = Pane::alertRowFor(named, 50, QStringLiteral("USD"));
    EXPECT_EQ(over.limitColour, "danger");
    EXPECT_EQ(over.limitHelp, "Over its alert amount this month");

    // With no name the first four digits stand in for it, followed by an ellipsis, and the full
    // number remains in the detail. A missing currency is written as dollars.
    const AccountCost unnamed{"987654321098", std::nullopt, 5, 0, std::nullopt};
    const Pane::AlertRow without = Pane::alertRowFor(unnamed, std::nullopt, std::nullopt);
    EXPECT_EQ(without.displayName, QStringLiteral("Account 9876…"));
    EXPECT_EQ(without.limitText, "No alert");
    EXPECT_EQ(without.pillTitle, "Set");
    EXPECT_EQ(without.pillAccessibleName, QStringLiteral("Set an alert for Account 9876…"));
    EXPECT_EQ(without.detail, "987654321098 · $5.00 so far");
    // A number shorter than four digits is taken whole and must not be read past its end.
    EXPECT_EQ(Pane::displayName({"12", std::nullopt, 0, 0, std::nullopt}), QStringLiteral("Account 12…"));
}

// The policy exists as two texts, one laid out for reading and one on a single line for the
// clipboard. Parsing both and comparing the results ignores white space, so a change made to one
// and forgotten in the other fails here.
TEST(AWSSettingsPaneRules, ThePolicyAsShownAndAsCopied) {
    EXPECT_EQ(Pane::prettyPolicy(), QStringLiteral("{\n"
                                                   "  \"Version\": \"2012-10-17\",\n"
                                                   "  \"Statement\": [{\n"
                                                   "    \"Effect\": \"Allow\",\n"
                                                   "    \"Action\": [\"ce:GetCostAndUsage\", "
                                                   "\"organizations:ListAccounts\"],\n"
                                                   "    \"Resource\": \"*\"\n"
                                                   "  }]\n"
                                                   "}"));
    // Eight lines with no line break at the end.
    EXPECT_EQ(Pane::prettyPolicy().count('\n'), 7);
    EXPECT_EQ(Pane::compactPolicy(),
              QStringLiteral(R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":)"
                             R"(["ce:GetCostAndUsage","organizations:ListAccounts"],"Resource":"*"}]})"));
    // Both are the same JSON.
    EXPECT_EQ(nlohmann::json::parse(Pane::prettyPolicy().toStdString()),
              nlohmann::json::parse(Pane::compactPolicy().toStdString()));
}

// ---- The page over a service ------------------------------------------------------------------------------------

namespace {

// The page over a real service, with a fake AWS, a session keyring of its own and fakes for everything the
// page reaches outside.
class AWSSettingsPaneTest : public AWSCostServiceBench<AWSKeychainSecrets> {
protected:
    // The fake AWS knows this one key id and answers for it with account 111122223333. Any other
    // id, such as the AKIABAD used below, is refused.
    AWSSettingsPaneTest() { accounts_ = {{"AKIAGOOD", {"111122223333", std::nullopt}}}; }

    // The page goes first because it holds a plain pointer to the service and callbacks into this
    // fixture. The service may still have a refresh running or waiting to run, which has to end
    // before the members it works with are destroyed. A test that never made a service has nothing
    // to wait for.
    ~AWSSettingsPaneTest() override {
        pane_.reset();
        if (service_) {
            EXPECT_TRUE(waitUntil([this] {
                return !service_->monitor().isRefreshing() && !service_->isRefreshPending();
            })) << "a refresh was still under way at the end";
        }
    }

    // The service with `connections` stored before it starts.
    AWSCostService &service(const std::vector<AWSConnection> &connections = {}) {
        // The logins are written before the service is created, as it reads them when it starts.
        // They therefore count on the first call only; later calls return the same service and
        // ignore the argument.
        if (!service_ && !connections.empty()) {
            const nlohmann::json json = connections;
            store(QByteArray::fromStdString(json.dump()));
        }
        return AWSCostServiceBench::service();
    }

    // Made on first use, so a test can first drop the keyring, fill profiles_ or store keys. As
    // with service(), the logins matter on the first call only. Each way out of the page is
    // replaced by a callback that records into the fixture, which outlives the page.
    Pane &pane(const std::vector<AWSConnection> &connections = {}) {
        if (!pane_) {
            Pane::Environment environment;
            environment.copyText = [this](const QString &text) { clipboard_ = text; };
            environment.openURL = [this](const QUrl &url) { opened_.append(url); };
            // The request is recorded before the answer is given, so a test can check the wording
            // as well as the effect of yes or no.
            environment.confirm = [this](ConfirmationPrompt::Request request) -> QCoro::Task<bool> {
                asked_.append(request);
                co_return answer_;
            };
            environment.openNotifications = [this] { ++notificationsOpened_; };
            environment.now = [this] { return clock_.now(); };
            // The asked-for duration is ignored: the sleep ends at gate_.open(), so no test waits
            // for real time to pass or depends on how long it takes.
            environment.sleep = [this](std::chrono::milliseconds) -> QCoro::Task<void> {
                co_await qCoro(&gate_, &Gate::opened);
            };
            // Read afresh at each call, so a test can change profiles_ later and see when the page
            // asks again.
            environment.profiles.list = [this] { return profiles_; };
            environment.profiles.refreshAccountNames = [this](bool force) -> QCoro::Task<void> {
                refreshes_.append(force);
                co_return;
            };
            // The check is noted but not made. Tests put the results in themselves with
            // setCheck(), which keeps each row's state in their hands.
            environment.profiles.check = [this](QString name, bool keepResult) -> QCoro::Task<void> {
                rechecks_.append({name, keepResult});
                co_return;
            };
            pane_ = std::make_unique<Pane>(&service(connections), nullptr, std::move(environment));
        }
        return *pane_;
    }

    // The rows are built anew at each call, so this gives the state of the moment. An unknown name
    // records a failure and returns an empty map; the caller goes on and its own expectations then
    // fail on empty values instead of crashing.
    QVariantMap row(const QString &name) {
        for (const QVariant &value : pane().profileRows()) {
            if (value.toMap().value("name").toString() == name) {
                return value.toMap();
            }
        }
        ADD_FAILURE() << "no row for " << name.toStdString();
        return {};
    }

    // Titles in the order in which the row offers them. Tests compare the whole list, so a button
    // too many fails as well as one missing.
    QStringList buttonTitles(const QString &name) {
        QStringList titles;
        for (const QVariant &button : row(name).value("buttons").toList()) {
            titles.append(button.toMap().value("title").toString());
        }
        return titles;
    }

    QString statusText(const QString &name) { return row(name).value("status").toMap().value("text").toString(); }

    // Waits for the keys' save started from the form.
    void waitForSave() {
        // The check of the keys comes first, and a login that was accepted then asks for a
        // refresh. Waiting for both in this order keeps that refresh from changing the page in the
        // middle of the expectations that follow.
        EXPECT_TRUE(waitUntil([this] { return !pane().checkingKeys(); }));
        EXPECT_TRUE(waitUntil([this] { return !service().isRefreshPending(); }));
    }

    // Optional so that a test can take the keyring away with reset() and see the page without one.
    // It starts with the fixture, before any page or service is made.
    std::optional<SessionKeyring> keyring_{std::in_place};
    std::unique_ptr<Pane> pane_;

    std::vector<Pane::Profile> profiles_;
    QString clipboard_;
    QList<QUrl> opened_;
    QList<ConfirmationPrompt::Request> asked_;
    // No is the default, so a removal can't go through unless a test asks for it.
    bool answer_ = false;
    int notificationsOpened_ = 0;
    Gate gate_;
    QList<bool> refreshes_;
    // The profile's name and the flag for keeping its earlier result, in the order of the calls.
    QList<std::pair<QString, bool>> rechecks_;
};

const AWSConnection keysLogin = AWSConnection::accessKeys();

} // namespace

// The empty page: no login, no profile and no keyring. It must offer the keys form and say where
// profiles are looked for, with none of this counting as an error.
TEST_F(AWSSettingsPaneTest, NothingConnectedAndNoProfiles) {
    keyring_.reset();
    Pane &page = pane();
    page.appeared();
    EXPECT_FALSE(page.connected());
    EXPECT_EQ(page.loginsTitle(), "Connect");
    EXPECT_TRUE(page.noProfiles());
    EXPECT_EQ(page.staleRowCount(), 0);
    EXPECT_EQ(page.keysRow().value("title").toString(), "Paste access keys");
    EXPECT_EQ(page.keysRow().value("note").toString(), "Saved in your keyring, not in ~/.aws");
    EXPECT_EQ(page.keysRow().value("toggleTitle").toString(), "Add keys");
    EXPECT_EQ(Pane::texts().value("noProfiles").toString(), "No AWS profiles found in ~/.aws on this computer.");
    EXPECT_FALSE(page.hasActions());
    // The start task asked for the profiles' refresh without forcing it.
    EXPECT_TRUE(waitUntil([this] { return !refreshes_.isEmpty(); }));
    // Comparing the whole list also shows that the refresh was asked for just once.
    EXPECT_EQ(refreshes_, QList<bool>{false});
}

// The first connected login changes the whole page's wording, not just its own row: the section's
// title, the other rows' buttons and the form's save button all follow, and all return when the
// last login is removed.
TEST_F(AWSSettingsPaneTest, TheFirstLoginRetitlesAndTurnsConnectIntoAdd) {
    profiles_ = {{"payer", Kind::staticKeys}, {"member", Kind::sso}};
    Pane &page = pane();
    page.appeared();
    service().setCheck("payer", ready(identity("111", AWSIdentity::Scope::allAccounts)));
    service().setCheck("member", ready(identity("222", AWSIdentity::Scope::oneAccount)));
    EXPECT_EQ(buttonTitles("payer"), QStringList{"Connect"});
    EXPECT_EQ(buttonTitles("member"), QStringList{"Connect"});
    // Both rows have a Connect button, but the one to stand out is the login that sees all
    // accounts; "member" sees one and is not suggested while "payer" is there.
    EXPECT_TRUE(row("payer").value("buttons").toList()[0].toMap().value("prominent").toBool());
    EXPECT_FALSE(row("member").value("buttons").toList()[0].toMap().value("prominent").toBool());
    EXPECT_EQ(statusText("member"), "One account only · 222");
    EXPECT_EQ(row("member").value("status").toMap().value("colour").toString(), "tertiaryText");
    EXPECT_EQ(row("payer").value("status").toMap().value("tooltip").toString(), "arn:aws:iam::111:user/u");

    page.add("member");
    EXPECT_TRUE(page.connected());
    EXPECT_EQ(page.loginsTitle(), "Logins");
    EXPECT_TRUE(row("member").value("connected").toBool());
    // A connected row has nothing left to offer but its removal, which is kept apart from the
    // buttons.
    EXPECT_TRUE(buttonTitles("member").isEmpty());
    EXPECT_EQ(row("member").value("removeName").toString(), "Remove member");
    EXPECT_EQ(buttonTitles("payer"), QStringList{"Add"});
    EXPECT_EQ(page.saveTitle(), "Add");

    page.remove("member");
    EXPECT_FALSE(page.connected());
    EXPECT_EQ(page.loginsTitle(), "Connect");
    EXPECT_EQ(buttonTitles("member"), QStringList{"Connect"});
}

// One profile for each outcome of a check, with a remedy that fits: a command to copy for a
// missing sign-in, the install guide for a missing CLI, another try for the network, and nothing
// while the check is still running.
TEST_F(AWSSettingsPaneTest, StatusLinesAndRemediesOfFailedChecks) {
    profiles_ = {{"expired", Kind::sso}, {"role", AWSProfiles::ProfileKind::assumeRole(QStringLiteral("base"))},
                 {"nocli", Kind::process}, {"net", Kind::staticKeys}, {"new", Kind::staticKeys}};
    Pane &page = pane();
    page.appeared();
    service().setCheck("expired", failed(CostError::needsSignIn(std::nullopt)));
    service().setCheck("role", failed(CostError::needsSignIn(QStringLiteral("base"))));
    service().setCheck("nocli", failed(CostError::cliMissing()));
    service().setCheck("net", failed(CostError::network()));
    service().setCheck("new", checking());

    EXPECT_EQ(statusText("expired"), "Sign in needed");
    EXPECT_EQ(buttonTitles("expired"), (QStringList{"Copy sign-in command", "Check again"}));
    EXPECT_EQ(row("expired").value("buttons").toList()[0].toMap().value("tooltip").toString(),
              "Run aws sso login --profile expired in a terminal, then check again");
    // There is no "Check again" here, as the check can't go better before the CLI is installed.
    EXPECT_EQ(buttonTitles("nocli"), QStringList{"Install the aws CLI"});
    EXPECT_EQ(buttonTitles("net"), QStringList{"Check again"});
    EXPECT_EQ(statusText("net"), "Couldn't reach AWS");
    // The row has room for the short text alone; the full explanation is in its tooltip, taken
    // from the same copy as the other error texts.
    EXPECT_EQ(row("net").value("status").toMap().value("tooltip").toString(), CostErrorCopy::info(CostError::network()).detail);
    EXPECT_EQ(row("new").value("status").toMap().value("kind").toString(), "loader");
    EXPECT_TRUE(buttonTitles("new").isEmpty());

    page.openInstallGuide();
    EXPECT_EQ(opened_, QList<QUrl>{AWSLinks::cliInstallGuide()});

    // The clipboard holds exactly the command, and "Copied" follows the row copied last.
    page.copySignInCommand("expired");
    EXPECT_EQ(clipboard_, "aws sso login --profile expired");
    EXPECT_EQ(buttonTitles("expired")[0], "Copied");
    // The "role" profile signs in through "base", so the command names "base" although the button
    // was pressed on the role's row.
    page.copySignInCommand("role");
    EXPECT_EQ(clipboard_, "aws sso login --profile base");
    EXPECT_EQ(buttonTitles("role")[0], "Copied");
    EXPECT_EQ(buttonTitles("expired")[0], "Copy sign-in command");

    page.recheck("net");
    ASSERT_EQ(rechecks_.size(), 1);
    // The flag is false for a check asked for by hand, which means that the earlier result isn't
    // to be kept.
    EXPECT_EQ(rechecks_[0], std::make_pair(QStringLiteral("net"), false));
}

// A row draws on two sources, the login's check and the last reading of its costs, and this walks
// through which of them wins. The order of the connections matters too: the earlier of two equal
// logins counts and the later is the one called covered.
TEST_F(AWSSettingsPaneTest, AReadingProblemShowsUntilTheCheckFailsAndCoverageNamesTheEarlierLogin) {
    const AWSConnection first = AWSConnection::profile("first");
    const AWSConnection second = AWSConnection::profile("second");
    profiles_ = {{"first", Kind::staticKeys}, {"second", Kind::staticKeys}};
    Pane &page = pane({first, second});
    page.appeared();
    service().setCheck("first", ready(identity("111", AWSIdentity::Scope::allAccounts)));
    service().setCheck("second", ready(identity("111", AWSIdentity::Scope::allAccounts)));

    CostSnapshot reading;
    reading.fetchedAt = march15;
    reading.currency = "USD";
    reading.month = "2026-03";
    reading.thisMonth = {{"111", 5}};
    // The first map holds the readings that worked, the second the errors of those that didn't.
    // The check of "second" is fine at this point, so its row reports the reading's problem.
    service().applyReadings({{first, reading}}, {{second, CostError::notEnabled()}});
    EXPECT_EQ(statusText("first"), "Sees all accounts · 111");
    EXPECT_EQ(statusText("second"), "Cost Explorer is off");
    // The same error now comes from the check, so the row switches to the check's wording.
    service().setCheck("second", failed(CostError::notEnabled()));
    EXPECT_EQ(statusText("second"), "Couldn't sign in");

    // Both see the same accounts: the later one is covered by the earlier.
    service().applyReadings({{first, reading}, {second, reading}}, {});
    EXPECT_EQ(statusText("first"), "Sees all accounts · 111");
    // The failed check of "second" is still set. Coverage is shown all the same, since the login
    // has just given a reading.
    EXPECT_EQ(statusText("second"), "Covered by first");
    EXPECT_EQ(row("second").value("status").toMap().value("tooltip").toString(),
              "Removing this login saves a request and changes nothing in the list");
}

// Covered doesn't mean equal: "dev" sees account 222 alone, while the keys see 111 and 222. As the
// keys have no profile name, the text describes them in words.
TEST_F(AWSSettingsPaneTest, ALoginCoveredByThePastedKeys) {
    const AWSConnection dev = AWSConnection::profile("dev");
    profiles_ = {{"dev", Kind::staticKeys}};
    Pane &page = pane({keysLogin, dev});
    page.appeared();
    CostSnapshot reading;
    reading.fetchedAt = march15;
    reading.currency = "USD";
    reading.month = "2026-03";
    reading.thisMonth = {{"111", 5}, {"222", 1}};
    CostSnapshot part = reading;
    part.thisMonth = {{"222", 1}};
    service().applyReadings({{keysLogin, reading}, {dev, part}}, {});
    EXPECT_EQ(statusText("dev"), "Covered by the pasted access keys");
}

// The page keeps the list it read when it last appeared, so rows don't change while someone is
// looking at them. The price is that a change in ~/.aws shows one showing later.
TEST_F(AWSSettingsPaneTest, ProfilesThatLeftOrCameShowAtTheNextShowing) {
    const AWSConnection gone = AWSConnection::profile("gone");
    profiles_ = {{"gone", Kind::staticKeys}};
    Pane &page = pane({gone});
    page.appeared();
    EXPECT_EQ(page.staleRowCount(), 0);
    profiles_ = {{"fresh", Kind::staticKeys}};
    EXPECT_EQ(page.profileRowCount(), 1);
    EXPECT_EQ(page.profileRows()[0].toMap().value("name").toString(), "gone");

    page.appeared();
    EXPECT_EQ(page.profileRows()[0].toMap().value("name").toString(), "fresh");
    // "gone" has left the profiles but is still stored as a login. It gets a row of its own kind,
    // because without one there would be no way left to remove it.
    ASSERT_EQ(page.staleRowCount(), 1);
    EXPECT_EQ(page.staleRows()[0].toMap().value("name").toString(), "gone");
    EXPECT_EQ(page.staleRows()[0].toMap().value("removeName").toString(), "Remove gone");
    page.remove("gone");
    EXPECT_EQ(page.staleRowCount(), 0);
    EXPECT_FALSE(page.connected());
}

// Follows good keys from the form to the keyring. Pasted text often brings a line break or spaces
// with it, and these would make valid keys fail, so both fields are trimmed before they are
// checked and stored.
TEST_F(AWSSettingsPaneTest, KeysWithTrailingWhiteSpaceAreStoredTrimmed) {
    Pane &page = pane();
    page.toggleKeysForm();
    EXPECT_TRUE(page.formShown());
    EXPECT_EQ(page.keysRow().value("toggleTitle").toString(), "Cancel");
    // The button judges the trimmed text: a field with nothing but spaces counts as empty.
    page.setKeyId("   ");
    page.setSecret("   ");
    EXPECT_FALSE(page.saveEnabled());
    EXPECT_EQ(page.saveOpacity(), 0.5);
    EXPECT_EQ(page.saveTitle(), "Connect");

    page.setKeyId("AKIAGOOD\n");
    page.setSecret("  the-secret  ");
    EXPECT_TRUE(page.saveEnabled());
    EXPECT_EQ(page.saveOpacity(), 1.0);
    page.saveKeys();
    // saveKeys() returns while the check is still on its way, and the disabled button prevents a
    // second save from starting beside it.
    EXPECT_TRUE(page.checkingKeys());
    EXPECT_FALSE(page.saveEnabled());
    waitForSave();
    EXPECT_FALSE(page.hasKeysError()) << page.keysErrorText().toStdString();
    EXPECT_TRUE(page.keysConnected());
    EXPECT_FALSE(page.addingKeys());
    // Once the keys are in the keyring the form forgets them, so the secret doesn't remain in the
    // page.
    EXPECT_TRUE(page.keyId().isEmpty());
    EXPECT_TRUE(page.secret().isEmpty());
    EXPECT_EQ(runTask(secrets_.read(AWSSecretStoring::accessKeyIdAccount)), QStringLiteral("AKIAGOOD"));
    EXPECT_EQ(runTask(secrets_.read(AWSSecretStoring::secretAccessKeyAccount)), QStringLiteral("the-secret"));
    EXPECT_EQ(page.keysRow().value("title").toString(), "Access keys");
    // The account's number is found out after the save, so the line is waited for and not expected
    // at once.
    EXPECT_TRUE(waitUntil([&] { return page.keysRow().value("detail").toString() == "Account 111122223333"; }));

    // A reading problem of the keys replaces the account line.
    service().applyReadings({}, {{keysLogin, CostError::credentialsInvalid()}});
    // The row has one line for both, and the flag tells the page to draw it as a problem.
    EXPECT_EQ(page.keysRow().value("detail").toString(), "Keys not accepted");
    EXPECT_TRUE(page.keysRow().value("detailIsProblem").toBool());
    EXPECT_EQ(page.keysRow().value("detailTooltip").toString(),
              CostErrorCopy::info(CostError::credentialsInvalid()).detail);
}

// A refusal must leave everything as it was: the form open with both fields filled for correction,
// no login added and nothing written to the keyring.
TEST_F(AWSSettingsPaneTest, RefusedKeysKeepTheFormWithTheErrorsTitleAndDetail) {
    Pane &page = pane();
    page.toggleKeysForm();
    page.setKeyId("AKIABAD");
    page.setSecret("wrong");
    page.saveKeys();
    waitForSave();
    const CostErrorCopy::Info info = CostErrorCopy::info(CostError::credentialsInvalid());
    EXPECT_EQ(page.keysErrorText(), info.title + ". " + info.detail);
    // The message comes from the error's fixed copy, so what was typed as the secret can't find
    // its way onto the screen.
    EXPECT_FALSE(page.keysErrorText().contains("wrong"));
    EXPECT_TRUE(page.formShown());
    EXPECT_EQ(page.keyId(), "AKIABAD");
    EXPECT_EQ(page.secret(), "wrong");
    EXPECT_FALSE(page.keysConnected());
    EXPECT_EQ(runTask(secrets_.read(AWSSecretStoring::accessKeyIdAccount)), std::nullopt);

    // Saving again clears the message while the check runs.
    page.setKeyId("AKIAGOOD");
    // The secret is still "wrong" here; the fake AWS goes by the key id, so correcting the id is
    // enough.
    page.saveKeys();
    // Checked before any wait, so it is the start of the save that clears the old message and not
    // its success.
    EXPECT_FALSE(page.hasKeysError());
    waitForSave();
    EXPECT_TRUE(page.keysConnected());
}

// Cancel closes the form but doesn't recall a check already sent. The save works on its own copies
// of the fields, which is why emptying them at once does no harm to it.
TEST_F(AWSSettingsPaneTest, CancelDuringTheCheckClearsAtOnceAndGoodKeysAreStillSaved) {
    Pane &page = pane();
    page.toggleKeysForm();
    page.setKeyId("AKIAGOOD");
    page.setSecret("s");
    page.saveKeys();
    page.toggleKeysForm();
    EXPECT_FALSE(page.formShown());
    EXPECT_TRUE(page.keyId().isEmpty());
    EXPECT_TRUE(page.secret().isEmpty());
    waitForSave();
    EXPECT_TRUE(page.keysConnected());
    EXPECT_EQ(runTask(secrets_.read(AWSSecretStoring::accessKeyIdAccount)), QStringLiteral("AKIAGOOD"));
}

// The keys themselves are good, so the failure lies in storing them. No login may be added then:
// it would point at keys that are nowhere to be found after a restart. The form stays open for
// another try.
TEST_F(AWSSettingsPaneTest, AKeyringThatRefusesStoresNothing) {
    keyring_.reset();
    Pane &page = pane();
    page.toggleKeysForm();
    page.setKeyId("AKIAGOOD");
    page.setSecret("s");
    page.saveKeys();
    waitForSave();
    EXPECT_EQ(page.keysErrorText(), "Couldn't save the keys in your keyring.");
    EXPECT_FALSE(page.keysConnected());
    EXPECT_TRUE(service().connections().empty());
    EXPECT_TRUE(page.formShown());
}

// The removal deletes secrets that the user may not have elsewhere, so it waits for a yes. A no
// must change neither the login nor the keyring.
TEST_F(AWSSettingsPaneTest, RemovingTheKeysAsksFirst) {
    runTask(secrets_.save("AKIAGOOD", AWSSecretStoring::accessKeyIdAccount));
    runTask(secrets_.save("s", AWSSecretStoring::secretAccessKeyAccount));
    Pane &page = pane({keysLogin});
    ASSERT_TRUE(page.keysConnected());

    answer_ = false;
    // The coroutine is run directly, so when runTask returns the question has been asked and the
    // answer dealt with.
    runTask(page.runRemoveAccessKeys());
    ASSERT_EQ(asked_.size(), 1);
    EXPECT_EQ(asked_[0],
              (ConfirmationPrompt::Request{
                  "Remove the access keys?",
                  "This deletes the keys saved on this computer, and their accounts leave the list. Your alert "
                  "amounts are kept.",
                  "Remove", "Cancel"}));
    EXPECT_TRUE(page.keysConnected());
    EXPECT_EQ(runTask(secrets_.read(AWSSecretStoring::accessKeyIdAccount)), QStringLiteral("AKIAGOOD"));

    answer_ = true;
    runTask(page.runRemoveAccessKeys());
    EXPECT_FALSE(page.keysConnected());
    EXPECT_EQ(page.keysRow().value("title").toString(), "Paste access keys");
    // The login leaves the page at once, but the keyring entries are deleted in the background.
    // Both are waited for, since a secret left behind without its id would go unnoticed.
    EXPECT_TRUE(waitUntil([this] {
        return !runTask(secrets_.read(AWSSecretStoring::accessKeyIdAccount)) &&
               !runTask(secrets_.read(AWSSecretStoring::secretAccessKeyAccount));
    }));
}

// The limits are kept by the monitor and the rows come from its snapshot, so an account shows up
// here after it has been in a reading of the present month.
TEST_F(AWSSettingsPaneTest, AlertRowsFollowTheSnapshotAndOneEditorIsOpen) {
    // A reading from last month, written to the cache file before the service starts. It is loaded
    // but yields no rows, as its month is not the clock's.
    CostSnapshot last;
    last.fetchedAt = march15.addMonths(-1);
    last.currency = "USD";
    last.month = "2026-02";
    last.thisMonth = {{"111122223333", 20}};
    QFile file(home_.file(QStringLiteral("aws-costs.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(last.toJson());
    file.close();
    runTask(secrets_.save("AKIAGOOD", AWSSecretStoring::accessKeyIdAccount));
    runTask(secrets_.save("s", AWSSecretStoring::secretAccessKeyAccount));
    Pane &page = pane({keysLogin});
    EXPECT_EQ(page.alertRowCount(), 0);
    EXPECT_EQ(Pane::texts().value("alertsEmpty").toString(), "Accounts show here after the first refresh.");

    clock_.advance(std::chrono::seconds(3600));
    // This fetch goes to the fake AWS with the stored keys and brings the current month's figures,
    // hence the one row.
    runTask(service().monitor().refreshNow());
    ASSERT_EQ(page.alertRowCount(), 1);
    QVariantMap alert = page.alertRows()[0].toMap();
    EXPECT_EQ(alert.value("limitText").toString(), "No alert");
    EXPECT_EQ(alert.value("pillTitle").toString(), "Set");
    const QString key = alert.value("key").toString();
    EXPECT_EQ(key, "account:111122223333");

    page.openEditor(key);
    EXPECT_EQ(page.editingAlert(), key);
    // The editor is a single key and not a flag on each row, so opening another one closes the
    // first by itself.
    page.openEditor("account:other");
    EXPECT_EQ(page.editingAlert(), "account:other");
    page.openEditor(key);
    // Setting an amount also closes the editor, so the row goes straight back to showing its
    // limit.
    page.setAlertLimit(key, 10.0);
    EXPECT_FALSE(page.editingAlert());
    alert = page.alertRows()[0].toMap();
    EXPECT_EQ(alert.value("limitText").toString(), "$10.00");
    EXPECT_EQ(alert.value("limitColour").toString(), "ink");
    EXPECT_EQ(alert.value("pillAccessibleName").toString(), QStringLiteral("Change the alert for Account 1111…"));
    EXPECT_EQ(service().monitor().alertLimits().value(key), 10.0);

    // An empty value means no alert. The entry is taken out of the limits and not set to 0, which
    // would count any spend as over.
    page.setAlertLimit(key, QVariant());
    alert = page.alertRows()[0].toMap();
    EXPECT_EQ(alert.value("limitText").toString(), "No alert");
    EXPECT_EQ(alert.value("pillTitle").toString(), "Set");
    EXPECT_FALSE(service().monitor().alertLimits().contains(key));

    page.openNotifications();
    EXPECT_EQ(notificationsOpened_, 1);
}

// The rest is measured from the snapshot's time on the page's clock. Moving that clock by 300 s
// ends it, with no new fetch or event needed, because the figures are worked out each time they
// are asked for.
TEST_F(AWSSettingsPaneTest, RefreshNowRestsFiveMinutesAfterAFetch) {
    Pane &page = pane({keysLogin});
    runTask(secrets_.save("AKIAGOOD", AWSSecretStoring::accessKeyIdAccount));
    runTask(secrets_.save("s", AWSSecretStoring::secretAccessKeyAccount));
    EXPECT_EQ(page.figures().value("status").toString(), "No figures yet");
    EXPECT_TRUE(page.figures().value("refreshEnabled").toBool());
    page.refreshNow();
    // Both conditions are needed: while the fetch is running the button is disabled for another
    // reason, which would hide whether the rest works.
    EXPECT_TRUE(waitUntil([&] { return service().monitor().snapshot().has_value() && !service().monitor().isRefreshing(); }));
    EXPECT_EQ(page.figures().value("status").toString(), "Updated just now");
    EXPECT_FALSE(page.figures().value("refreshEnabled").toBool());
    EXPECT_EQ(page.figures().value("refreshOpacity").toDouble(), 0.5);
    clock_.advance(std::chrono::seconds(300));
    EXPECT_TRUE(page.figures().value("refreshEnabled").toBool());
}

// The switch is on until it is turned off and is written to the preferences, so it outlasts the
// page.
TEST_F(AWSSettingsPaneTest, TheMenuBarSwitchAndThePolicy) {
    Pane &page = pane({keysLogin});
    EXPECT_TRUE(page.showsTotalInMenuBar());
    page.setShowsTotalInMenuBar(false);
    EXPECT_EQ(preferences_.boolValue("awsCostInMenuBar"), false);
    EXPECT_FALSE(page.showsTotalInMenuBar());

    page.copyPolicy();
    EXPECT_EQ(clipboard_, Pane::compactPolicy());
    EXPECT_EQ(page.copyPolicyTitle(), "Copied");
    // A second copy while "Copied" is still showing must not leave the title stuck. The gate is
    // opened after both calls, as a sleep that began later would miss the signal.
    page.copyPolicy();
    gate_.open();
    EXPECT_TRUE(waitUntil([&] { return page.copyPolicyTitle() == "Copy policy"; }));
    page.openBilling();
    EXPECT_EQ(opened_, QList<QUrl>{AWSLinks::billingConsole()});
}

// Loads the real QML over this model: how a row adapts to its width, which sections show with
// nothing connected, and the state of the keys form.
TEST_F(AWSSettingsPaneTest, ThePageLoadsOffscreenWithoutWarnings) {
    keyring_.reset();
    profiles_ = {{"dev", Kind::staticKeys}};
    Pane &page = pane();
    QmlTestEngine qml;
    QObject *object = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSSettingsPane.qml")),
                                 {{"pane", QVariant::fromValue(&page)}});
    auto *item = qobject_cast<QQuickItem *>(object);
    ASSERT_NE(item, nullptr);
    service().setCheck("dev", failed(CostError::needsSignIn(std::nullopt)));
    page.toggleKeysForm();
    qml.render(item, QSize(682, 1400));
    // Not connected, the two remedy buttons fit beside the text at 682 px.
    EXPECT_FALSE(part(item, "awsProfileRow_dev")->property("tight").toBool());
    // Connected, the row's buttons and "Remove" no longer fit beside it in the shell's settings width.
    service().add(AWSConnection::profile("dev"));
    qml.render(item, QSize(682, 1400));
    EXPECT_TRUE(part(item, "awsProfileRow_dev")->property("tight").toBool());
    // At 900 px there is room again and the row returns to one line: the layout follows the
    // present width and doesn't stay tight once it has been.
    qml.render(item, QSize(900, 1400));
    EXPECT_FALSE(part(item, "awsProfileRow_dev")->property("tight").toBool());
    // Undone so that the expectations on the sections below see a page with no login.
    service().remove(AWSConnection::profile("dev"));
    qml.render(item, QSize(682, 1400));

    QQuickItem *row = part(item, "awsProfileRow_dev");
    ASSERT_NE(row, nullptr);
    QStringList titles;
    for (const char *name : {"rowButtonTitle"}) {
        // A std::function because the lambda calls itself. It walks the visual children, parent
        // before child, so the titles come out in item order.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                // isVisible() also takes the parents into account, so a title inside a hidden
                // button isn't counted.
                if (child->objectName() == QLatin1String(name) && child->isVisible()) {
                    titles.append(child->property("text").toString());
                }
                collect(child);
            }
        };
        collect(row);
    }
    EXPECT_EQ(titles, (QStringList{"Copy sign-in command", "Check again"}));
    EXPECT_TRUE(part(item, "awsIntroCard")->isVisible());
    // Figures, menu bar, alerts and actions all need a login and are hidden together; the
    // introduction and the policy are what someone needs before connecting.
    EXPECT_FALSE(part(item, "awsFiguresCard")->isVisible());
    EXPECT_FALSE(part(item, "awsMenuBarSection")->isVisible());
    EXPECT_FALSE(part(item, "awsAlertsSection")->isVisible());
    EXPECT_FALSE(part(item, "awsActionsSection")->isVisible());
    EXPECT_TRUE(part(item, "awsLeastAccessSection")->isVisible());
    EXPECT_EQ(part(item, "awsPolicy")->property("text").toString(), Pane::prettyPolicy());

    // The secret is typed masked; the form's save button waits for both fields.
    QQuickItem *secretField = part(item, "awsSecretField");
    ASSERT_NE(secretField, nullptr);
    EXPECT_TRUE(secretField->isVisible());
    EXPECT_EQ(secretField->property("echoMode").toInt(), 2); // TextInput.Password
    // The form was opened but both fields are empty, so the button is dimmed and takes no press.
    EXPECT_EQ(part(item, "awsAddKeysButton")->opacity(), 0.5);
    EXPECT_FALSE(part(item, "awsAddKeysButton")->isEnabled());
}

namespace {

// Takes null, as the window has no focus item before the first Tab. An item without an accessible
// interface gives an empty name too, so it shows as a gap in the list of stops instead of ending
// the test.
QString accessibleNameOf(QQuickItem *item) {
    QAccessibleInterface *face = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

} // namespace

// The whole way by keyboard: each button must be a Tab stop, show its focus ring, have a name for
// screen readers and act on a key as it does on a click.
TEST_F(AWSSettingsPaneTest, TheRowButtonsAreReachedWithTabAndPressedWithSpace) {
    keyring_.reset();
    profiles_ = {{"dev", Kind::sso}};
    Pane &page = pane();
    QmlTestEngine qml;
    QObject *object = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSSettingsPane.qml")),
                                 {{"pane", QVariant::fromValue(&page)}});
    auto *item = qobject_cast<QQuickItem *>(object);
    ASSERT_NE(item, nullptr);
    service().setCheck("dev", failed(CostError::needsSignIn(std::nullopt)));
    qml.render(item, QSize(682, 1400));
    QQuickWindow *window = item->window();
    window->requestActivate();
    // Focus moves only in an active window. Without this wait the first key presses could be lost,
    // so there is no point in going on if it fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QStringList reached;
    // The number of stops before the row is left open: up to 12 Tabs are tried and the loop ends
    // at the button. The names gathered on the way go into the failure message.
    for (int i = 0; i < 12 && !reached.contains("Copy sign-in command"); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        reached.append(accessibleNameOf(window->activeFocusItem()));
    }
    ASSERT_TRUE(reached.contains("Copy sign-in command")) << reached.join(", ").toStdString();
    // Searched for inside the focused item, so a ring drawn around some other control doesn't
    // count.
    EXPECT_TRUE(part(window->activeFocusItem(), "lanternFocusRing")->isVisible());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(clipboard_, "aws sso login --profile dev");
    EXPECT_EQ(page.copiedCommand(), "aws sso login --profile dev");

    // On to "Check again", then the keys' "Add keys", which opens the form with Enter.
    QTest::keyClick(window, Qt::Key_Tab);
    // The next Tab must land on the neighbouring button, which fixes the order within the row.
    EXPECT_EQ(accessibleNameOf(window->activeFocusItem()), "Check again");
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return rechecks_.size() == 1; }));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(accessibleNameOf(window->activeFocusItem()), "Add keys");
    // Space was used for the first two buttons; this one shows that Enter presses a button as
    // well.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(page.formShown());
}

#include "AWSSettingsPaneTest.moc"
