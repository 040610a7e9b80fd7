// The cost service bringing failed logins back: the SSO sign-in through a fake `aws`, the re-check of failing
// logins and its gate, the reaction to the sign-in cache, the settings page's profiles and the Infra page note.
#include "AWSCostServiceFixture.h"
#include "ProcessTestSupport.h"

#include <QDir>

#include <csignal>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using SignIn = AWSCostService::SignIn;
using Note = AWSCostService::PageNote;
using Check = AWSCostService::LoginCheck;

const AWSConnection dev = AWSConnection::profile(QStringLiteral("dev"));
const AWSConnection prod = AWSConnection::profile(QStringLiteral("prod"));
const AWSConnection solo = AWSConnection::profile(QStringLiteral("solo"));

// dev and prod share the SSO session corp; solo carries its own start URL.
const QByteArray ssoConfig = R"([profile dev]
sso_session = corp
sso_account_id = 111111111111
sso_role_name = Reader
[profile prod]
sso_session = corp
sso_account_id = 222222222222
sso_role_name = Reader
[profile staging]
sso_session = corp
sso_account_id = 444444444444
sso_role_name = Reader
[sso-session corp]
sso_start_url = https://corp.example.com/start
sso_region = us-east-1
[profile solo]
sso_start_url = https://solo.example.com/start
sso_region = us-east-1
sso_account_id = 333333333333
sso_role_name = Reader
)";

// What the AWS CLI 2.9 prints for --no-browser while it waits for the approval.
const QByteArray devicePrompt = "Browser will not be automatically opened.\n"
                                "Please visit the following URL:\n"
                                "\n"
                                "https://device.sso.us-east-1.amazonaws.com/\n"
                                "\n"
                                "Then enter the code:\n"
                                "\n"
                                "ABCD-EFGH\n"
                                "\n"
                                "Alternatively, you may visit the following URL which will autofill the code upon "
                                "loading:\n"
                                "https://device.sso.us-east-1.amazonaws.com/?user_code=ABCD-EFGH\n";
const QUrl devicePage(QStringLiteral("https://device.sso.us-east-1.amazonaws.com/"));
const QUrl coded(QStringLiteral("https://device.sso.us-east-1.amazonaws.com/?user_code=ABCD-EFGH"));

// The prompt with every address replaced by `address`.
QByteArray promptWith(const QByteArray &address) {
    QByteArray prompt = devicePrompt;
    return prompt.replace("https://device.sso.us-east-1.amazonaws.com/?user_code=ABCD-EFGH", address)
        .replace("https://device.sso.us-east-1.amazonaws.com/", address);
}

// An older CLI's prompt: the address and the code, no address that carries the code.
const QByteArray codePrompt = devicePrompt.left(devicePrompt.indexOf("\nAlternatively"));

QByteArray profilesJSON(const QStringList &names) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString &name : names) {
        list.push_back({{"profile", {{"name", name.toStdString()}}}});
    }
    return QByteArray::fromStdString(list.dump());
}

class AWSLoginChecksTest : public AWSCostServiceTest {
protected:
    AWSLoginChecksTest() { home_.write(QStringLiteral(".aws/config"), ssoConfig); }

    void failWith(const FetchPlan::Problems &problems) { service().applyReadings({}, problems); }

    void waitForSignIn() {
        const bool ended = QTest::qWaitFor(
            [this] { return service().signIn().kind != SignIn::Kind::waiting && !service().isRetrying; }, 30000);
        ASSERT_TRUE(ended) << "the sign-in did not end";
    }

    void waitForRecheck() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !service().isRetrying; }, 10000));
    }

    // The pid a run of the fake `aws` wrote to bin/`name`.
    qint64 pidIn(const QString &name) const { return home_.read(QStringLiteral("bin/") + name).trimmed().toLongLong(); }

    static Check ready(const QString &account, AWSIdentity::Scope scope) {
        return Check{Check::Kind::ready, AWSIdentity{account, QStringLiteral("arn"), scope}, std::nullopt};
    }
};

// ---- the sign-in --------------------------------------------------------------------------------------------

TEST_F(AWSLoginChecksTest, ProfilesSharingASessionSignInOnceAndAProfileOfItsOwnByName) {
    installFakeCLI();
    store(profilesJSON({"dev", "prod", "solo"}));
    failWith({{dev, CostError::needsSignIn(QStringLiteral("dev"))},
              {prod, CostError::needsSignIn(QStringLiteral("prod"))},
              {solo, CostError::needsSignIn(QStringLiteral("solo"))}});
    ASSERT_EQ(service().signInTargets().size(), 3);

    service().startSignIn();
    EXPECT_EQ(service().signIn().kind, SignIn::Kind::waiting);
    EXPECT_EQ(service().signInAttempt(), 1);
    waitForSignIn();
    EXPECT_EQ(cliLines(QStringLiteral("logins")),
              (QStringList{QStringLiteral("sso login --no-browser --sso-session corp"),
                           QStringLiteral("sso login --no-browser --profile solo")}));
    EXPECT_EQ(service().signIn(), SignIn{}) << "every target went through, though the logins still fail";
}

TEST_F(AWSLoginChecksTest, WithoutASignInTargetNothingRunsAndTheStateStays) {
    installFakeCLI();
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    store(profilesJSON({"billing"}));
    failWith({{billing, CostError::needsSignIn(QStringLiteral("billing"))}});
    service().setSignIn({SignIn::Kind::failed, AWSCostService::signInRefusedText});

    service().startSignIn();
    EXPECT_EQ(service().signIn(), (SignIn{SignIn::Kind::failed, AWSCostService::signInRefusedText}));
    EXPECT_EQ(service().signInAttempt(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cliLines(QStringLiteral("logins")).isEmpty());
}

TEST_F(AWSLoginChecksTest, PressingSignInWhileWaitingDoesNothing) {
    installFakeCLI();
    touch(QStringLiteral("hold"));
    store(profilesJSON({"solo"}));
    failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});
    service().startSignIn();
    service().startSignIn();
    EXPECT_EQ(service().signInAttempt(), 1);
    touch(QStringLiteral("release-1"));
    waitForSignIn();
    EXPECT_EQ(cliLines(QStringLiteral("logins")).size(), 1);
}

struct OutcomeCase {
    const char *name;
    std::function<void(AWSLoginChecksTest &)> setUp;
    QString message;
};

class AWSSignInOutcomeTest : public AWSLoginChecksTest {
public:
    void noCLI() { cliPath_.reset(); }
    void unstartable() { cliPath_ = home_.file(QStringLiteral("bin/nowhere/aws")); }
    void exitsWith(int code) { home_.write(QStringLiteral("bin/exit-1"), QByteArray::number(code)); }
    void neverAnswers() {
        touch(QStringLiteral("hang-1"));
        signInTimeout_ = 0.3;
    }
};

TEST_F(AWSSignInOutcomeTest, EachWayOfFailingHasItsMessageAndKeepsTheSignInOffered) {
    const std::vector<OutcomeCase> cases = {
        {"no CLI", [](AWSLoginChecksTest &t) { static_cast<AWSSignInOutcomeTest &>(t).noCLI(); },
         QStringLiteral("The aws CLI isn't installed on this computer.")},
        {"cannot start", [](AWSLoginChecksTest &t) { static_cast<AWSSignInOutcomeTest &>(t).unstartable(); },
         QStringLiteral("The aws CLI couldn't be started.")},
        {"exit 1", [](AWSLoginChecksTest &t) { static_cast<AWSSignInOutcomeTest &>(t).exitsWith(1); },
         QStringLiteral("The sign-in didn't go through.")},
        {"never answers", [](AWSLoginChecksTest &t) { static_cast<AWSSignInOutcomeTest &>(t).neverAnswers(); },
         QStringLiteral("The sign-in wasn't approved in time.")},
    };
    for (const OutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        service_.reset();
        QDir(home_.file(QStringLiteral("bin"))).removeRecursively();
        signInTimeout_ = AWSCostService::defaultSignInTimeout;
        installFakeCLI();
        c.setUp(*this);
        store(profilesJSON({"solo"}));
        failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});

        service().startSignIn();
        waitForSignIn();
        EXPECT_EQ(service().signIn(), (SignIn{SignIn::Kind::failed, c.message}));
        const std::optional<Note> note = service().pageNote();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text, c.message + QStringLiteral(" Solo needs you to sign in again, so its accounts are "
                                                         "missing from the total."));
        EXPECT_EQ(note->action, Note::Action::signIn);
    }
}

TEST_F(AWSLoginChecksTest, ATimeOutSkipsTheLaterTargetsButTheLoginsAreStillChecked) {
    installFakeCLI();
    providerUsesCLI_ = true;
    touch(QStringLiteral("hang-1"));
    signInTimeout_ = 0.3;
    store(profilesJSON({"dev", "solo"}));
    failWith({{dev, CostError::needsSignIn(QStringLiteral("dev"))},
              {solo, CostError::needsSignIn(QStringLiteral("solo"))}});
    service().startSignIn();
    waitForSignIn();
    EXPECT_EQ(cliLines(QStringLiteral("logins")),
              QStringList{QStringLiteral("sso login --no-browser --sso-session corp")});
    EXPECT_EQ(cliLines(QStringLiteral("exports")).size(), 2) << "both logins were asked again";
    EXPECT_EQ(service().signIn(), (SignIn{SignIn::Kind::failed, AWSCostService::signInTimedOutText}));
}

TEST_F(AWSLoginChecksTest, AFailedSignInThatLeftNothingToSignInEndsIdle) {
    installFakeCLI();
    providerUsesCLI_ = true;
    home_.write(QStringLiteral("bin/exit-1"), "1");
    touch(QStringLiteral("signed-in")); // the tokens came back some other way meanwhile
    accounts_["AKIASOLO"] = {QStringLiteral("333333333333")};
    store(profilesJSON({"solo"}));
    failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});
    service().startSignIn();
    waitForSignIn();
    EXPECT_EQ(service().signIn(), SignIn{});
    EXPECT_TRUE(service().fetchProblems().isEmpty());
    EXPECT_TRUE(service().signInTargets().isEmpty());
    EXPECT_EQ(costRequests("AKIASOLO"), 1);
    EXPECT_EQ(service().pageNote(), std::nullopt);
}

TEST_F(AWSLoginChecksTest, ASignInThatWentThroughWhileTheLoginStillFailsEndsIdleAndOffersItAgain) {
    installFakeCLI();
    providerUsesCLI_ = true;
    store(profilesJSON({"solo"}));
    failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});
    service().startSignIn();
    waitForSignIn();
    EXPECT_EQ(service().signIn(), SignIn{});
    EXPECT_EQ(cliLines(QStringLiteral("exports")), QStringList{QStringLiteral("solo")});
    ASSERT_TRUE(service().pageNote());
    EXPECT_EQ(service().pageNote()->action, Note::Action::signIn);
}

TEST_F(AWSLoginChecksTest, AnAbandonedSignInLeavesTheNextOneAlone) {
    installFakeCLI();
    providerUsesCLI_ = true;
    touch(QStringLiteral("hold"));
    home_.write(QStringLiteral("bin/exit-1"), "1");
    store(profilesJSON({"solo"}));
    failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});

    service().startSignIn();
    service().cancelSignIn();
    EXPECT_EQ(service().signIn(), SignIn{});
    EXPECT_EQ(service().signInAttempt(), 2);
    service().cancelSignIn();
    EXPECT_EQ(service().signInAttempt(), 2) << "cancelling when nothing waits changes nothing";
    ASSERT_TRUE(QTest::qWaitFor([this] { return cliLines(QStringLiteral("logins")).size() == 1; }, 10000));
    service().startSignIn();
    EXPECT_EQ(service().signInAttempt(), 3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return cliLines(QStringLiteral("logins")).size() == 2; }, 10000));

    touch(QStringLiteral("release-1"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cliLines(QStringLiteral("exports")).isEmpty(); }, 10000));
    waitForRecheck();
    EXPECT_EQ(service().signIn().kind, SignIn::Kind::waiting) << "the first run's failure is not shown";

    touch(QStringLiteral("release-2"));
    waitForSignIn();
    EXPECT_EQ(service().signIn(), SignIn{});
}

// ---- the sign-in page ---------------------------------------------------------------------------------------

TEST_F(AWSLoginChecksTest, EachRunsPageOpensOnceWhileItWaitsAndWhatTheRunStartedEndsWithIt) {
    installFakeCLI();
    touch(QStringLiteral("hold"));
    touch(QStringLiteral("browser"));
    home_.write(QStringLiteral("bin/prompt-1"), codePrompt);
    home_.write(QStringLiteral("bin/prompt-2"), devicePrompt);
    store(profilesJSON({"dev", "solo"}));
    failWith(
        {{dev, CostError::needsSignIn(QStringLiteral("dev"))}, {solo, CostError::needsSignIn(QStringLiteral("solo"))}});

    service().startSignIn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !opened_.isEmpty(); }, 10000));
    EXPECT_EQ(opened_, QList<QUrl>{devicePage});
    EXPECT_TRUE(processRuns(pidIn(QStringLiteral("pid-1")))) << "opened while the CLI waits";
    EXPECT_EQ(cliLines(QStringLiteral("logins")),
              QStringList{QStringLiteral("sso login --no-browser --sso-session corp")});
    EXPECT_EQ(service().signIn().kind, SignIn::Kind::waiting);
    EXPECT_EQ(service().signInCode(), QStringLiteral("ABCD-EFGH"));
    EXPECT_EQ(service().pageNote(),
              (Note{QStringLiteral("Waiting for you to approve in the browser with the code ABCD-EFGH"),
                    Note::Action::waiting}));
    const qint64 firstChild = pidIn(QStringLiteral("browser-1"));
    EXPECT_TRUE(processRuns(firstChild));

    touch(QStringLiteral("release-1"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return opened_.size() == 2; }, 10000));
    EXPECT_EQ(opened_, (QList<QUrl>{devicePage, coded})) << "the address that carries the code";
    EXPECT_TRUE(processRuns(pidIn(QStringLiteral("pid-2"))));
    EXPECT_EQ(service().pageNote(),
              (Note{QStringLiteral("Waiting for you to approve in the browser"), Note::Action::waiting}))
        << "the first run's code is spent";
    EXPECT_TRUE(QTest::qWaitFor([firstChild] { return !processRuns(firstChild); }, 10000))
        << "the first run's child outlived it";

    touch(QStringLiteral("release-2"));
    waitForSignIn();
    EXPECT_EQ(opened_.size(), 2);
    EXPECT_EQ(cliLines(QStringLiteral("logins")),
              (QStringList{QStringLiteral("sso login --no-browser --sso-session corp"),
                           QStringLiteral("sso login --no-browser --profile solo")}));
    const qint64 secondChild = pidIn(QStringLiteral("browser-2"));
    EXPECT_TRUE(QTest::qWaitFor([secondChild] { return !processRuns(secondChild); }, 10000))
        << "the second run's child outlived it";
    for (const qint64 child : {firstChild, secondChild}) {
        if (child > 0 && processRuns(child)) {
            ::kill(pid_t(child), SIGKILL);
        }
    }
}

struct PromptCase {
    const char *name;
    QByteArray prompt;
    std::optional<QUrl> opened;
    QString code;
};

TEST_F(AWSLoginChecksTest, OnlyAnHttpsPageTheCLIPrintsIsOpened) {
    const std::vector<PromptCase> cases = {
        {"the address that carries the code", devicePrompt, coded, {}},
        {"an address and a code", codePrompt, devicePage, "ABCD-EFGH"},
        {"a page that needs no code",
         "Browser will not be automatically opened.\nPlease visit the following URL:\n\n"
         "https://oidc.us-east-1.amazonaws.com/authorize?response_type=code&state=s1\n",
         QUrl(QStringLiteral("https://oidc.us-east-1.amazonaws.com/authorize?response_type=code&state=s1")),
         {}},
        {"plain http", promptWith("http://device.sso.us-east-1.amazonaws.com/?user_code=ABCD-EFGH"), std::nullopt, {}},
        {"a file", promptWith("file:///etc/passwd"), std::nullopt, {}},
        {"the app's own scheme", promptWith("tarnwick://auth/callback?code=x"), std::nullopt, {}},
        {"no host", promptWith("https:///?user_code=ABCD-EFGH"), std::nullopt, {}},
        {"more than the address", promptWith("https://device.sso.us-east-1.amazonaws.com/ now"), std::nullopt, {}},
        {"nothing printed", {}, std::nullopt, {}},
    };
    for (const PromptCase &c : cases) {
        SCOPED_TRACE(c.name);
        service_.reset();
        opened_.clear();
        QDir(home_.file(QStringLiteral("bin"))).removeRecursively();
        installFakeCLI();
        touch(QStringLiteral("hold"));
        home_.write(QStringLiteral("bin/prompt-1"), c.prompt);
        if (!c.opened) {
            touch(QStringLiteral("release-1")); // the whole output is read before the run ends
        }
        store(profilesJSON({"solo"}));
        failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});

        service().startSignIn();
        if (c.opened) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !opened_.isEmpty(); }, 10000));
            EXPECT_EQ(service().signInCode(), c.code);
            touch(QStringLiteral("release-1"));
        }
        waitForSignIn();
        EXPECT_EQ(opened_, c.opened ? QList<QUrl>{*c.opened} : QList<QUrl>{});
        EXPECT_EQ(service().signIn(), SignIn{});
        EXPECT_EQ(service().signInCode(), QString());
    }
}

TEST_F(AWSLoginChecksTest, ASignInGivenUpOnOpensNoPage) {
    installFakeCLI();
    providerUsesCLI_ = true;
    touch(QStringLiteral("hold"));
    home_.write(QStringLiteral("bin/prompt-1"), devicePrompt);
    store(profilesJSON({"solo"}));
    failWith({{solo, CostError::needsSignIn(QStringLiteral("solo"))}});

    service().startSignIn();
    service().cancelSignIn(); // before the event loop reads what the CLI prints
    touch(QStringLiteral("release-1"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !cliLines(QStringLiteral("exports")).isEmpty(); }, 10000));
    waitForRecheck();
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(service().signIn(), SignIn{});
}

// ---- the re-check -------------------------------------------------------------------------------------------

TEST_F(AWSLoginChecksTest, ProblemsNoSecondTryCuresAreNeverRechecked) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    const AWSConnection b = AWSConnection::profile(QStringLiteral("b"));
    const AWSConnection c = AWSConnection::profile(QStringLiteral("c"));
    for (const char *name : {"a", "b", "c"}) {
        addProfileAccount(QString::fromLatin1(name), {QStringLiteral("111111111111")});
    }
    store(profilesJSON({"a", "b", "c"}));
    failWith({{a, CostError::accessDenied()}, {b, CostError::notEnabled()}, {c, CostError::other("x")}});
    runTask(service().recheckLogins());
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_EQ(service().fetchProblems().size(), 3);
}

TEST_F(AWSLoginChecksTest, OnlyTheLoginsThatPassAreReadAgain) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    const AWSConnection b = AWSConnection::profile(QStringLiteral("b"));
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    accounts_.erase("AKIAA"); // its keys are refused
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    store(profilesJSON({"a", "b"}));
    failWith({{a, CostError::needsSignIn(QStringLiteral("a"))}, {b, CostError::network()}});
    runTask(service().recheckLogins());
    EXPECT_EQ(costRequests("AKIAB"), 1);
    EXPECT_EQ(costRequests("AKIAA"), 0);
    EXPECT_EQ(service().fetchProblems().size(), 1);
    ASSERT_TRUE(service().fetchProblems().contains(a));
    EXPECT_EQ(*service().fetchProblems().constFind(a), CostError::needsSignIn(QStringLiteral("a")));
    EXPECT_EQ(service().monitor().snapshot()->thisMonth.keys(), QStringList{QStringLiteral("222222222222")});
    EXPECT_FALSE(service().plan().hasRetry());
}

TEST_F(AWSLoginChecksTest, ALoginRemovedWhileItIsCheckedIsNotRead) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    const AWSConnection b = AWSConnection::profile(QStringLiteral("b"));
    FakeAccount removedMeanwhile{QStringLiteral("111111111111")};
    removedMeanwhile.onIdentity = [this, a] { service().remove(a); };
    addProfileAccount(QStringLiteral("a"), removedMeanwhile);
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    store(profilesJSON({"a", "b"}));
    failWith({{a, CostError::network()}, {b, CostError::accessDenied()}});
    runTask(service().recheckLogins());
    settle();
    EXPECT_EQ(costRequests("AKIAA"), 0);
    EXPECT_EQ(stsRequests("AKIAA"), 1);
}

TEST_F(AWSLoginChecksTest, AReadingUnderWayIsWaitedForAndWhatItCuredIsNotReadAgain) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    FakeAccount slow{QStringLiteral("111111111111")};
    slow.costDelay = 200ms; // the identity check tends to end first; either way the outcome is the same
    addProfileAccount(QStringLiteral("a"), slow);
    store(profilesJSON({"a"}));
    failWith({{a, CostError::network()}});
    QCoro::Task<void> reading = service().monitor().refreshNow();
    ASSERT_TRUE(service().monitor().isRefreshing());
    QCoro::Task<void> checking = service().recheckLogins();
    runTask(std::move(checking));
    runTask(std::move(reading));
    EXPECT_EQ(costRequests("AKIAA"), 1);
    EXPECT_TRUE(service().fetchProblems().isEmpty());
}

TEST_F(AWSLoginChecksTest, TheGateFoldsRequestsIntoOneMoreRun) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    accounts_.erase("AKIAA");
    store(profilesJSON({"a"}));
    failWith({{a, CostError::network()}});
    QCoro::Task<void> first = service().recheckLogins();
    EXPECT_TRUE(service().isRetrying);
    runTask(service().recheckLogins()); // folded: returns at once
    runTask(service().recheckLogins());
    EXPECT_TRUE(service().retryWanted);
    runTask(std::move(first));
    EXPECT_FALSE(service().isRetrying);
    EXPECT_FALSE(service().retryWanted);
    EXPECT_EQ(stsRequests("AKIAA"), 2) << "the run under way and one more";
}

// ---- the sign-in cache --------------------------------------------------------------------------------------

class AWSSignInCacheTest : public AWSLoginChecksTest {
protected:
    AWSSignInCacheTest() {
        addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
        accounts_.erase("AKIAA"); // every check fails, so the login keeps needing a sign-in
        store(profilesJSON({"a"}));
    }
    void failing() {
        failWith({{AWSConnection::profile(QStringLiteral("a")), CostError::needsSignIn(QStringLiteral("a"))}});
        ASSERT_TRUE(service().isWatching());
    }
    // Moves the clock and waits until the pause under way has looked at it twice (its loop's test and its next
    // step), so the pause has seen the new time before the caller checks what it did.
    void advanceWithinThePause(std::chrono::milliseconds by) {
        clock_.advance(by);
        const int reads = clock_.bootReads();
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock_.bootReads() >= reads + 2; }, 10000))
            << "the pause does not look at the clock";
    }
    void waitForChecks(int count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return stsRequests() == count && !service().isRetrying; }, 10000))
            << stsRequests();
    }
};

TEST_F(AWSSignInCacheTest, ABurstIsCheckedAtOnceThenOnceMoreAfterThePause) {
    failing();
    service().signInCacheChanged();
    service().signInCacheChanged();
    service().signInCacheChanged();
    waitForChecks(1);
    EXPECT_TRUE(service().isReactingToSignInCache());

    advanceWithinThePause(4900ms);
    EXPECT_EQ(stsRequests(), 1) << "the pause is not over";
    EXPECT_FALSE(service().isRetrying) << "no check started before the pause is over";
    clock_.advance(100ms);
    waitForChecks(2);

    advanceWithinThePause(4900ms);
    EXPECT_TRUE(service().isReactingToSignInCache());
    EXPECT_FALSE(service().isRetrying);
    clock_.advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service().isReactingToSignInCache(); }, 10000));
    EXPECT_EQ(stsRequests(), 2) << "no change came during the second pause";

    service().signInCacheChanged();
    waitForChecks(3);
    EXPECT_TRUE(service().isReactingToSignInCache()) << "a later change starts a new reaction";
}

TEST_F(AWSSignInCacheTest, TheReactionEndsAtOnceWhenTheWatcherStops) {
    failing();
    service().signInCacheChanged();
    waitForChecks(1);
    service().signInCacheChanged();
    service().applyReadings({}, {}); // nothing needs a sign-in any more
    EXPECT_FALSE(service().isWatching());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service().isReactingToSignInCache(); }, 10000));
    EXPECT_EQ(stsRequests(), 1);
}

// ---- the settings page's profiles ---------------------------------------------------------------------------

class AWSProfilesPageTest : public AWSCostServiceTest {
protected:
    QStringList listed() {
        QStringList names;
        for (const AWSCostService::Profile &profile : service().profiles()) {
            names.append(profile.name);
        }
        return names;
    }
};

TEST_F(AWSProfilesPageTest, OnlyNamesTheCLICanBeHandedWithCredentialsAreListedOnce) {
    const QString long65(65, QLatin1Char('a'));
    for (const QString &name : {QStringLiteral("default"), QStringLiteral("dev"), QStringLiteral("-bad"),
                                QStringLiteral("with space"), QStringLiteral("café"), long65}) {
        addProfileAccount(name, {QStringLiteral("111111111111")});
    }
    home_.write(QStringLiteral(".aws/config"),
                "[profile regional]\nregion = eu-west-1\n[profile dev]\nregion = eu-west-1\n"
                "[profile roles]\nrole_arn = arn:aws:iam::222222222222:role/r\nsource_profile = dev\n");
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("default"), QStringLiteral("dev"), QStringLiteral("roles")}));
    const std::vector<AWSCostService::Profile> profiles = service().profiles();
    EXPECT_EQ(profiles[1].kind.kind(), AWSProfiles::ProfileKind::Kind::staticKeys);
    EXPECT_EQ(profiles[2].kind, AWSProfiles::ProfileKind::assumeRole(QStringLiteral("dev")));
}

TEST_F(AWSProfilesPageTest, ASecondOpeningWithinTenMinutesChecksNothing) {
    addProfileAccount(QStringLiteral("dev"), {QStringLiteral("111111111111")});
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_EQ(stsRequests(), 1);
    EXPECT_EQ(service().checks().value(QStringLiteral("dev")),
              (Check{Check::Kind::ready, AWSIdentity{"111111111111", "arn:aws:iam::111111111111:user/u",
                                                     AWSIdentity::Scope::allAccounts},
                     std::nullopt}));
    clock_.advance(599s);
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_EQ(stsRequests(), 1);
    runTask(service().refreshProfileAccountNames(true));
    EXPECT_EQ(stsRequests(), 2) << "forced";
    clock_.advance(600s);
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_EQ(stsRequests(), 3);
}

TEST_F(AWSProfilesPageTest, NineProfilesAreCheckedFourAtATimeEachBatchAfterTheLast) {
    QStringList names;
    for (int i = 1; i <= 9; ++i) {
        names.append(QStringLiteral("p%1").arg(i));
        addProfileAccount(names.back(), {QStringLiteral("11111111111%1").arg(i)});
    }
    runTask(service().refreshProfileAccountNames(false));
    QList<int> batchOfRequest;
    for (const RecordedRequest &request : server_.requests()) {
        const int number = keyIdOf(request).mid(5).toInt(); // "AKIAP3" → 3
        batchOfRequest.append((number - 1) / 4);
    }
    ASSERT_EQ(batchOfRequest.size(), 18) << "STS and Organizations for each";
    EXPECT_TRUE(std::is_sorted(batchOfRequest.cbegin(), batchOfRequest.cend()))
        << "a batch starts once the previous one has ended";
    EXPECT_EQ(batchOfRequest.count(0), 8);
    EXPECT_EQ(batchOfRequest.count(2), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(server_.requests()[i].header("X-Amz-Target").isEmpty()) << "the first four ask STS together";
    }
    EXPECT_EQ(service().checks().size(), 9);
}

TEST_F(AWSProfilesPageTest, AKnownResultStaysWhileRecheckedAndANewProfileShowsChecking) {
    addProfileAccount(QStringLiteral("dev"), {QStringLiteral("111111111111")});
    runTask(service().refreshProfileAccountNames(false));
    const Check before = service().checks().value(QStringLiteral("dev"));
    ASSERT_EQ(before.kind, Check::Kind::ready);

    addProfileAccount(QStringLiteral("new"), {QStringLiteral("222222222222")});
    clock_.advance(600s);
    QCoro::Task<void> refreshing = service().refreshProfileAccountNames(false);
    EXPECT_EQ(service().checks().value(QStringLiteral("dev")), before);
    EXPECT_EQ(service().checks().value(QStringLiteral("new")).kind, Check::Kind::checking);
    runTask(std::move(refreshing));
    EXPECT_EQ(service().checks().value(QStringLiteral("new")).kind, Check::Kind::ready);

    QCoro::Task<void> alone = service().checkProfile(QStringLiteral("dev"), false);
    EXPECT_EQ(service().checks().value(QStringLiteral("dev")).kind, Check::Kind::checking)
        << "checked alone, the old result goes at once";
    runTask(std::move(alone));
    EXPECT_EQ(service().checks().value(QStringLiteral("dev")), before);
}

TEST_F(AWSProfilesPageTest, ADeletedProfileGoesAtTheNextRefreshThatDoesItsWork) {
    addProfileAccount(QStringLiteral("dev"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("ops"), {QStringLiteral("222222222222")});
    runTask(service().refreshProfileAccountNames(false));
    ASSERT_EQ(service().checks().size(), 2);
    home_.write(QStringLiteral(".aws/credentials"), "[ops]\naws_access_key_id = AKIAOPS\naws_secret_access_key = s\n");
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_TRUE(service().checks().contains(QStringLiteral("dev")));
    clock_.advance(600s);
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_EQ(service().checks().keys(), QStringList{QStringLiteral("ops")});
}

TEST_F(AWSProfilesPageTest, AStoredProfilesCheckFillsItsIdentityAndAFailureIsKept) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111"), QString("999999999999")});
    addProfileAccount(QStringLiteral("gone"), {QStringLiteral("222222222222")});
    accounts_.erase("AKIAGONE");
    home_.write(QStringLiteral(".aws/config"), "[profile billing]\nsso_account_id = 111111111111\n");
    store(profilesJSON({"billing"}));
    runTask(service().refreshProfileAccountNames(false));
    EXPECT_EQ(service().identities().value(billing).scope, AWSIdentity::Scope::oneAccount);
    EXPECT_EQ(service().checks().value(QStringLiteral("gone")).kind, Check::Kind::failed);
    EXPECT_EQ(service().profileAccountNames().value(QStringLiteral("111111111111")), QStringLiteral("billing"));
}

// ---- the Infra page note ------------------------------------------------------------------------------------

struct NoteCase {
    const char *name;
    QStringList logins; // profile names; "keys" stands for the pasted access keys
    std::vector<std::pair<QString, CostError>> problems;
    SignIn signIn;
    QString text;
    Note::Action action;
};

AWSConnection loginNamed(const QString &name) {
    return name == QStringLiteral("keys") ? AWSConnection::accessKeys() : AWSConnection::profile(name);
}

TEST_F(AWSLoginChecksTest, TheNoteNamesTheFailingLoginsAndOffersTheOneRemedy) {
    const CostError expired = CostError::needsSignIn(std::nullopt);
    const SignIn idle;
    const std::vector<NoteCase> cases = {
        {"one needs a sign-in", {"prod"}, {{"prod", expired}}, idle,
         "Prod needs you to sign in again, so its accounts are missing from the total.", Note::Action::signIn},
        {"two need a sign-in", {"dev", "prod"}, {{"dev", expired}, {"prod", expired}}, idle,
         "Dev and prod need you to sign in again, so their accounts are missing from the total.",
         Note::Action::signIn},
        {"a mix", {"dev", "prod", "staging"}, {{"dev", expired}, {"prod", CostError::network()}, {"staging", expired}},
         idle, "Dev, prod and staging couldn't be read, so their accounts are missing from the total.",
         Note::Action::openSettings},
        {"the pasted keys", {"keys"}, {{"keys", CostError::credentialsInvalid()}}, idle,
         "The pasted access keys couldn't be read, so its accounts are missing from the total.",
         Note::Action::openSettings},
        {"five", {"p1", "p2", "p3", "p4", "p5"},
         {{"p1", expired}, {"p2", expired}, {"p3", expired}, {"p4", expired}, {"p5", expired}}, idle,
         "5 logins need you to sign in again, so their accounts are missing from the total.",
         Note::Action::openSettings},
        {"four of mixed kinds", {"dev", "prod", "staging", "keys"},
         {{"dev", expired}, {"prod", expired}, {"staging", expired}, {"keys", CostError::network()}}, idle,
         "4 logins couldn't be read, so their accounts are missing from the total.", Note::Action::openSettings},
        {"no sign-in target", {"plain"}, {{"plain", expired}}, idle,
         "Plain needs you to sign in again, so its accounts are missing from the total.",
         Note::Action::openSettings},
        {"a sign-in and a refusal", {"dev", "plain"}, {{"dev", expired}, {"plain", CostError::accessDenied()}}, idle,
         "Dev and plain couldn't be read, so their accounts are missing from the total.", Note::Action::openSettings},
        {"a failed sign-in", {"prod"}, {{"prod", expired}}, {SignIn::Kind::failed, "The sign-in didn't go through."},
         "The sign-in didn't go through. Prod needs you to sign in again, so its accounts are missing from the total.",
         Note::Action::signIn},
        {"waiting", {"prod", "plain"}, {{"plain", CostError::accessDenied()}}, {SignIn::Kind::waiting, {}},
         "Waiting for you to approve in the browser", Note::Action::waiting},
        {"stored order, not failing order", {"staging", "dev"}, {{"dev", expired}, {"staging", expired}}, idle,
         "Staging and dev need you to sign in again, so their accounts are missing from the total.",
         Note::Action::signIn},
    };
    for (const NoteCase &c : cases) {
        SCOPED_TRACE(c.name);
        service_.reset();
        store(profilesJSON(c.logins));
        if (c.logins.contains(QStringLiteral("keys"))) {
            nlohmann::json list = nlohmann::json::parse(profilesJSON(c.logins).toStdString());
            for (auto &entry : list) {
                if (entry["profile"]["name"] == "keys") {
                    entry = {{"accessKeys", nlohmann::json::object()}};
                }
            }
            store(QByteArray::fromStdString(list.dump()));
        }
        FetchPlan::Problems problems;
        for (const auto &[name, problem] : c.problems) {
            problems.insert(loginNamed(name), problem);
        }
        failWith(problems);
        service().setSignIn(c.signIn);
        const std::optional<Note> note = service().pageNote();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text, c.text);
        EXPECT_EQ(note->action, c.action);
    }
}

TEST_F(AWSLoginChecksTest, ALoneLoginThatSeesOneAccountPointsToOneThatSeesThemAll) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111"), QString("999999999999")});
    store(profilesJSON({"billing"}));
    EXPECT_EQ(service().pageNote(), std::nullopt) << "no identity yet";
    runTask(service().checkIdentity(billing));
    ASSERT_EQ(service().identities().value(billing).scope, AWSIdentity::Scope::oneAccount);

    const Note together{"This login sees one AWS account. Add your other logins to see them together.",
                        Note::Action::openSettings};
    EXPECT_EQ(service().pageNote(), together);
    service().setCheck(QStringLiteral("member"), ready("3", AWSIdentity::Scope::oneAccount));
    service().setCheck(QStringLiteral("unsure"), ready("4", AWSIdentity::Scope::unknown));
    service().setCheck(QStringLiteral("asking"), Check{});
    EXPECT_EQ(service().pageNote(), together);

    service().setCheck(QStringLiteral("zeta"), ready("5", AWSIdentity::Scope::allAccounts));
    service().setCheck(QStringLiteral("alpha"), ready("6", AWSIdentity::Scope::allAccounts));
    EXPECT_EQ(service().pageNote()->text, QStringLiteral("This login sees one AWS account. Add alpha to see them all."));
    service().setCheck(QStringLiteral("Zeta"), ready("7", AWSIdentity::Scope::allAccounts));
    EXPECT_EQ(service().pageNote()->text, QStringLiteral("This login sees one AWS account. Add Zeta to see them all."));

    service().setSignIn({SignIn::Kind::waiting, {}});
    EXPECT_EQ(service().pageNote()->action, Note::Action::openSettings) << "nothing fails, so nothing waits";
    service().setSignIn({SignIn::Kind::failed, AWSCostService::signInRefusedText});
    EXPECT_FALSE(service().pageNote()->text.contains(AWSCostService::signInRefusedText));
}

TEST_F(AWSLoginChecksTest, SoundLoginsGetNoNote) {
    EXPECT_EQ(service().pageNote(), std::nullopt) << "no login";
    struct ScopeCase {
        const char *name;
        FakeAccount account;
    };
    const std::vector<ScopeCase> cases = {
        {"all accounts", {"111111111111", std::nullopt}},
        {"unknown", {"111111111111", std::nullopt, true}},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        service_.reset();
        credentialsText_.clear();
        addProfileAccount(QStringLiteral("billing"), c.account);
        store(profilesJSON({"billing"}));
        runTask(service().checkIdentity(billing));
        ASSERT_TRUE(service().identities().contains(billing));
        EXPECT_EQ(service().pageNote(), std::nullopt);
    }

    service_.reset();
    credentialsText_.clear();
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111"), QString("999999999999")});
    addProfileAccount(QStringLiteral("ops"), {QStringLiteral("222222222222")});
    store(profilesJSON({"billing", "ops"}));
    runTask(service().checkIdentity(billing));
    runTask(service().checkIdentity(AWSConnection::profile(QStringLiteral("ops"))));
    EXPECT_EQ(service().pageNote(), std::nullopt) << "two sound logins, one of them seeing one account";
}

TEST(AWSProblemsText, OnlyTheFirstCharacterOfTheSubjectIsRaised) {
    EXPECT_EQ(AWSCostService::problemsText({"dev", "prod"}, false),
              QStringLiteral("Dev and prod couldn't be read, so their accounts are missing from the total."));
    EXPECT_EQ(AWSCostService::problemsText({"café"}, true),
              QStringLiteral("Café needs you to sign in again, so its accounts are missing from the total."));
}

} // namespace
