// The AWS cost service against a fake AWS on 127.0.0.1: the stored list of logins, the pasted keys, who each
// login is, which login covers which, and what each combined reading asks of AWS.
#include "AWSCostServiceFixture.h"

#include "costs/aws/CostErrorCopy.h"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// ---- the stored list ----------------------------------------------------------------------------------------

TEST_F(AWSCostServiceTest, StoresProfilesThenKeysInOrder) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    service().add(billing);
    service().add(keys);
    // Both sides are parsed first, so spacing and the order of members don't matter while the
    // order of the array does. The keys login is stored as an empty `accessKeys` object: the
    // preferences say that there is one, never what the keys are.
    EXPECT_EQ(nlohmann::json::parse(stored(AWSCostService::connectionsKey).toStdString()),
              nlohmann::json::parse(R"([{"profile":{"name":"billing"}},{"accessKeys":{}}])"));
    // `add` starts a reading, so the work still under way is let finish before the test ends.
    settle();
}

TEST_F(AWSCostServiceTest, TheOlderKeyIsReadUntilTheNextSave) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("ops"), {QStringLiteral("222222222222")});
    // The older key holds a single login object, not an array, and must load as a list of one.
    preferences_.setValue(AWSCostService::olderConnectionKey, QByteArray(R"({"profile":{"name":"billing"}})"));
    EXPECT_EQ(service().connections(), std::vector<AWSConnection>{billing});
    EXPECT_FALSE(preferences_.contains(AWSCostService::connectionsKey)) << "loading never writes";

    // The first save writes the whole list under the newer key, with the login that came from the
    // older one in front, and drops the older key. If both stayed, a later load would have two
    // answers.
    service().add(AWSConnection::profile(QStringLiteral("ops")));
    EXPECT_FALSE(preferences_.contains(AWSCostService::olderConnectionKey));
    // Loaded straight from the preferences, so this checks what was written and not what the
    // service holds in memory.
    EXPECT_EQ(AWSCostService::loadConnections(preferences_),
              (std::vector<AWSConnection>{billing, AWSConnection::profile(QStringLiteral("ops"))}));
    settle();
}

TEST_F(AWSCostServiceTest, AnEmptyNewerListWinsOverTheOlderKey) {
    // An empty array is a stored answer, not a missing one. If `[]` were taken for "nothing
    // stored", the older key would bring the keys login back after the user had removed it.
    preferences_.setValue(AWSCostService::connectionsKey, QByteArray("[]"));
    preferences_.setValue(AWSCostService::olderConnectionKey, QByteArray(R"({"accessKeys":{}})"));
    EXPECT_TRUE(service().connections().empty());
    EXPECT_FALSE(AWSCostService::hasConnections(preferences_));
}

TEST_F(AWSCostServiceTest, AddingAListedLoginChangesAndReadsNothing) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    service().add(billing);
    waitForReading();
    // Counted once the first reading has ended, so that a higher number later can only come from
    // the second `add`.
    const qsizetype asked = server_.requests().size();
    const QByteArray before = stored(AWSCostService::connectionsKey);

    service().add(billing);
    // No reading should begin, so there is none to wait for. Settling gives a wrongly started one
    // the time to show up in the count.
    settle();
    EXPECT_EQ(server_.requests().size(), asked);
    EXPECT_EQ(stored(AWSCostService::connectionsKey), before);
}

TEST_F(AWSCostServiceTest, RemovingTheLastLoginClearsEverythingAndReadsNothing) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    service().add(billing);
    waitForReading();
    // Shows that the reading did write the file. Without this, the check below that it is gone
    // would pass even if nothing had ever been saved.
    ASSERT_TRUE(home_.exists(QStringLiteral("aws-costs.json")));
    const qsizetype asked = server_.requests().size();

    service().remove(billing);
    settle();
    // With no login left the key itself goes, rather than an empty array being stored under it.
    EXPECT_FALSE(preferences_.contains(AWSCostService::connectionsKey));
    EXPECT_FALSE(service().monitor().snapshot());
    EXPECT_FALSE(home_.exists(QStringLiteral("aws-costs.json")));
    EXPECT_EQ(server_.requests().size(), asked);
}

// ---- pasted keys --------------------------------------------------------------------------------------------

TEST_F(AWSCostServiceTest, RemovingTheKeysLoginDeletesBothItemsAProfileLeavesThem) {
    accounts_["AKIAPASTED"] = {QStringLiteral("333333333333")};
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    // The pasted texts carry a space and a newline in front and behind. They are trimmed before
    // they are stored, since a stray newline would make the key ID a different one. Saving also
    // puts the keys login on the list.
    runTask(service().saveAccessKeys(QStringLiteral(" AKIAPASTED\n"), QStringLiteral("secret ")));
    EXPECT_EQ(secrets_.items.value(AWSSecretStoring::accessKeyIdAccount), QStringLiteral("AKIAPASTED"));
    EXPECT_EQ(secrets_.items.value(AWSSecretStoring::secretAccessKeyAccount), QStringLiteral("secret"));
    service().add(billing);
    settle();

    service().remove(billing);
    settle();
    // The two items are the key ID and the secret. They belong to the keys login alone, so
    // removing a profile must leave both.
    EXPECT_EQ(secrets_.items.size(), 2);
    service().remove(keys);
    settle();
    EXPECT_TRUE(secrets_.items.isEmpty());
}

TEST_F(AWSCostServiceTest, BlankKeysAreRefusedWritingNothing) {
    // Three spaces are blank once trimmed. The key ID is a good one here, so an empty store shows
    // that both texts are checked before either is written.
    EXPECT_THROW(runTask(service().saveAccessKeys(QStringLiteral("AKIAX"), QStringLiteral("   "))), AWSKeysError);
    EXPECT_TRUE(secrets_.items.isEmpty());
    EXPECT_FALSE(preferences_.contains(AWSCostService::connectionsKey));
}

TEST_F(AWSCostServiceTest, AFailedStoreLeavesNoHalfPair) {
    // Only the secret's save fails. Whichever item is written first, no key ID may stay behind
    // without its secret, and the login may not be listed.
    secrets_.failSaving = AWSSecretStoring::secretAccessKeyAccount;
    EXPECT_THROW(runTask(service().saveAccessKeys(QStringLiteral("AKIAX"), QStringLiteral("s"))), AWSKeychainError);
    EXPECT_TRUE(secrets_.items.isEmpty());
    EXPECT_TRUE(service().connections().empty());
}

TEST_F(AWSCostServiceTest, NewKeysMoveTheLoginLastAndForgetWhatWasKnown) {
    accounts_["AKIAOLD"] = {QStringLiteral("333333333333")};
    accounts_["AKIANEW"] = {QStringLiteral("444444444444")};
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    runTask(service().saveAccessKeys(QStringLiteral("AKIAOLD"), QStringLiteral("s")));
    service().add(billing);
    // Fills in the identity that the new keys must later wipe. The two asserts below make sure
    // there is something to forget.
    runTask(service().checkMissingIdentities());
    settle();
    ASSERT_EQ(service().identities().value(keys).account, QStringLiteral("333333333333"));
    ASSERT_TRUE(service().plan().readings().contains(keys));

    // The new pair may belong to another account, here 444444444444 instead of 333333333333, so
    // identity, coverage and kept reading of the old pair no longer hold. The login was first on
    // the list and goes behind `billing`, as if newly added.
    runTask(service().saveAccessKeys(QStringLiteral("AKIANEW"), QStringLiteral("s")));
    EXPECT_EQ(service().connections(), (std::vector<AWSConnection>{billing, keys}));
    // Checked before `settle()`, since a reading with the new keys may fill these in again.
    EXPECT_FALSE(service().identities().contains(keys));
    EXPECT_FALSE(service().coverage().contains(keys));
    EXPECT_FALSE(service().plan().readings().contains(keys));
    settle();
}

TEST_F(AWSCostServiceTest, ADraftWithABlankIdIsRefusedWithoutARequest) {
    AWSCostService::Draft draft;
    draft.kind = AWSCostService::Draft::Kind::accessKeys;
    // Not an empty string, but blank once trimmed. A draft's refusal comes back as a value in the
    // result, where `saveAccessKeys` throws.
    draft.id = QStringLiteral("\n");
    draft.secret = QStringLiteral("secret");
    const AWSCostService::IdentityResult result = runTask(service().check(draft));
    ASSERT_TRUE(std::holds_alternative<CostError>(result));
    EXPECT_EQ(std::get<CostError>(result).text(),
              QStringLiteral("Paste both the access key ID and the secret access key."));
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(AWSCostServiceTest, DisconnectingWithNoLoginsStillDeletesBothItemsAndResetsTheMonitor) {
    // The items are planted without any login on the list. Deleting them can't depend on finding
    // the keys login there, or keys left behind by an earlier state would stay for good.
    secrets_.items.insert(AWSSecretStoring::accessKeyIdAccount, QStringLiteral("AKIAX"));
    secrets_.items.insert(AWSSecretStoring::secretAccessKeyAccount, QStringLiteral("s"));
    // Only the file's existence counts here, so its content can be an empty object.
    home_.write(QStringLiteral("aws-costs.json"), "{}");
    service().disconnectAll();
    settle();
    EXPECT_TRUE(secrets_.items.isEmpty());
    EXPECT_FALSE(home_.exists(QStringLiteral("aws-costs.json")));
}

// ---- identity and coverage ----------------------------------------------------------------------------------

struct ScopeCase {
    const char *name;
    FakeAccount account;
    AWSIdentity::Scope scope;
};

TEST_F(AWSCostServiceTest, TheScopeFollowsTheOrganization) {
    // The second value is the account that manages the organization. If it is the login's own
    // account, or there is no organization, the login sees all accounts; if it is another one
    // (999999999999), it sees just its own. A refused lookup leaves the scope unknown but doesn't
    // fail the check: the account is still returned.
    const std::vector<ScopeCase> cases = {
        {"management", {"111111111111", QString("111111111111")}, AWSIdentity::Scope::allAccounts},
        {"standalone", {"111111111111", std::nullopt}, AWSIdentity::Scope::allAccounts},
        {"member", {"111111111111", QString("999999999999")}, AWSIdentity::Scope::oneAccount},
        {"refused", {"111111111111", std::nullopt, true}, AWSIdentity::Scope::unknown},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets up the same profile name, so the text of the previous case has to go
        // first.
        credentialsText_.clear();
        addProfileAccount(QStringLiteral("billing"), c.account);
        AWSCostService::Draft draft;
        // The kind is left at its default, which checks the draft as a profile.
        draft.name = QStringLiteral("billing");
        const AWSCostService::IdentityResult result = runTask(service().check(draft));
        ASSERT_TRUE(std::holds_alternative<AWSIdentity>(result));
        EXPECT_EQ(std::get<AWSIdentity>(result).account, QStringLiteral("111111111111"));
        EXPECT_EQ(std::get<AWSIdentity>(result).scope, c.scope);
        // What the provider kept for `billing` must not reach the next case.
        service().provider().forgetAll();
    }
}

TEST_F(AWSCostServiceTest, ACheckEndingAfterItsLoginWentStoresNothing) {
    addProfileAccount(QStringLiteral("billing"), {QStringLiteral("111111111111")});
    // Written straight to the preferences, because `add` would start a reading of its own beside
    // the check.
    preferences_.setValue(AWSCostService::connectionsKey, QByteArray(R"([{"profile":{"name":"billing"}}])"));
    // A `QCoro::Task` starts running when it is called, up to its first suspension. The login is
    // therefore removed while its check is under way.
    QCoro::Task<AWSCostService::IdentityResult> checking = service().checkIdentity(billing);
    service().remove(billing);
    const AWSCostService::IdentityResult result = runTask(std::move(checking));
    // The caller still gets the identity. Only the storing is skipped, or the map would keep an
    // entry for a login that is no longer listed.
    EXPECT_TRUE(std::holds_alternative<AWSIdentity>(result));
    EXPECT_TRUE(service().identities().isEmpty());
}

TEST_F(AWSCostServiceTest, CoverageTellsWhichLoginCoversWhich) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    const AWSConnection b = AWSConnection::profile(QStringLiteral("b"));
    const AWSConnection c = AWSConnection::profile(QStringLiteral("c"));
    // `c` stands first on purpose: it shows that a smaller login is covered by a larger one even
    // when it comes earlier. Between equals the order decides, and there `a` precedes `b`.
    preferences_.setValue(AWSCostService::connectionsKey,
                          QByteArray(R"([{"profile":{"name":"c"}},{"profile":{"name":"a"}},{"profile":{"name":"b"}}])"));
    CostSnapshot both;
    both.month = QStringLiteral("2026-03");
    both.thisMonth = {{"1", 1}, {"2", 2}};
    CostSnapshot one = both;
    one.thisMonth = {{"1", 1}};
    // Readings are handed in directly, without a request. `a` and `b` both see accounts 1 and 2,
    // `c` sees only 1. `c` is a subset of both, yet `a` is named, since `b` is itself covered.
    service().applyReadings({{a, both}, {b, both}, {c, one}}, {});
    EXPECT_EQ(service().coveringLogin(b), a) << "equal coverage: the later login is covered by the earlier";
    EXPECT_EQ(service().coveringLogin(a), std::nullopt);
    EXPECT_EQ(service().coveringLogin(c), a) << "a strict subset, wherever it stands";
}

// ---- the fetch plan, counting Cost Explorer requests --------------------------------------------------------

TEST_F(AWSCostServiceTest, AddingALoginReadsOnlyThatLogin) {
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    service().add(AWSConnection::profile(QStringLiteral("a")));
    waitForReading();
    ASSERT_EQ(costRequests("AKIAA"), 1);

    // Ten minutes is well under the hour for which a reading is reused, so `a` isn't asked again.
    clock_.advance(10min);
    service().add(AWSConnection::profile(QStringLiteral("b")));
    waitForReading();
    EXPECT_EQ(costRequests("AKIAA"), 1);
    EXPECT_EQ(costRequests("AKIAB"), 1);
    EXPECT_EQ(service().coverage().size(), 2) << "both logins are reported";
    // The total joins the kept reading of `a` with the fresh one of `b`. A fetch that returned
    // only what it had just read would lose the first amount.
    EXPECT_EQ(service().monitor().thisMonthTotal(), 20);
}

TEST_F(AWSCostServiceTest, AReadingAnHourOldIsReadAgain) {
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    service().add(AWSConnection::profile(QStringLiteral("a")));
    waitForReading();
    // This is the limit itself: at 3600 s a reading is already too old, so adding `b` reads `a` a
    // second time.
    clock_.advance(3600s);
    service().add(AWSConnection::profile(QStringLiteral("b")));
    waitForReading();
    EXPECT_EQ(costRequests("AKIAA"), 2);
}

TEST_F(AWSCostServiceTest, RemovingOneOfTwoAsksNothing) {
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    service().add(AWSConnection::profile(QStringLiteral("a")));
    service().add(AWSConnection::profile(QStringLiteral("b")));
    waitForReading();
    // `b` is added while the reading for `a` may still run, which can cause another one. The count
    // is taken only when both are over.
    settle();
    const int asked = costRequests();
    clock_.advance(10min);
    service().remove(AWSConnection::profile(QStringLiteral("b")));
    settle();
    EXPECT_EQ(costRequests(), asked);
    // The snapshot is put together again from the kept readings, so the account of `b` disappears
    // without asking AWS.
    EXPECT_EQ(service().monitor().snapshot()->thisMonth.keys(), QStringList{QStringLiteral("111111111111")});
}

TEST_F(AWSCostServiceTest, ARetryReadsOnlyWhatItNamesAndRepeatsStandingProblems) {
    const AWSConnection a = AWSConnection::profile(QStringLiteral("a"));
    const AWSConnection b = AWSConnection::profile(QStringLiteral("b"));
    const AWSConnection c = AWSConnection::profile(QStringLiteral("c"));
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222")});
    addProfileAccount(QStringLiteral("c"), {QStringLiteral("333333333333")});
    preferences_.setValue(AWSCostService::connectionsKey,
                          QByteArray(R"([{"profile":{"name":"a"}},{"profile":{"name":"b"}},{"profile":{"name":"c"}}])"));
    CostSnapshot old;
    // Three days old and so far past the hour, but of the same month. A retry that doesn't name
    // `c` still uses it.
    old.fetchedAt = march15.addDays(-3);
    old.currency = QStringLiteral("USD");
    old.month = QStringLiteral("2026-03");
    old.thisMonth = {{"333333333333", 7}};
    service().plan().record({{c, old}}, {});

    // The first argument names the logins to read, the second the problems that still stand. `a`
    // is read, `b` is reported again with its old problem, and `c`, in neither, is answered from
    // the recorded reading, whose amount of 7 shows up below.
    service().plan().setRetry({a}, {{b, CostError::needsSignIn(QStringLiteral("b"))}});
    runTask(service().monitor().retry());
    EXPECT_EQ(costRequests("AKIAA"), 1);
    EXPECT_EQ(costRequests("AKIAB"), 0);
    EXPECT_EQ(costRequests("AKIAC"), 0);
    ASSERT_TRUE(service().fetchProblems().contains(b));
    EXPECT_EQ(*service().fetchProblems().constFind(b), CostError::needsSignIn(QStringLiteral("b")));
    EXPECT_EQ(service().monitor().snapshot()->thisMonth.value("333333333333"), 7);
    EXPECT_EQ(watcher_.starts, 1) << "a login needing a sign-in starts the watch";
}

TEST_F(AWSCostServiceTest, LastMonthsReadingIsNeverReused) {
    const AWSConnection c = AWSConnection::profile(QStringLiteral("c"));
    addProfileAccount(QStringLiteral("c"), {QStringLiteral("333333333333")});
    preferences_.setValue(AWSCostService::connectionsKey, QByteArray(R"([{"profile":{"name":"c"}}])"));
    CostSnapshot old;
    // Twenty days back falls in February, while the reading asked for is March's.
    old.fetchedAt = march15.addDays(-20);
    old.month = QStringLiteral("2026-02");
    service().plan().record({{c, old}}, {});
    // The retry names nobody, so by the rule of the test above `c` would be answered from its
    // recorded reading. Only the month differs, and it must force a request: February's amounts
    // would otherwise appear as March's.
    service().plan().setRetry({}, {});
    runTask(service().monitor().retry());
    EXPECT_EQ(costRequests("AKIAC"), 1);
}

TEST_F(AWSCostServiceTest, DisconnectingDropsAPendingRetry) {
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111")});
    preferences_.setValue(AWSCostService::connectionsKey, QByteArray(R"([{"profile":{"name":"a"}}])"));
    service().plan().setRetry({AWSConnection::profile(QStringLiteral("a"))}, {});
    service().disconnectAll();
    EXPECT_FALSE(service().plan().hasRetry());
    bool reported = false;
    // Stands in for whoever listens to the plan, to show that not even an empty result is reported
    // when there are no logins.
    service().plan().setOnResults([&reported](const FetchPlan::Readings &, const FetchPlan::Problems &) {
        reported = true;
    });
    try {
        // The error is thrown by the call itself, not by a fetcher that is run later.
        service().makeFetcher();
        ADD_FAILURE() << "no logins: no fetcher";
    } catch (const CostError &error) {
        EXPECT_EQ(error, CostError::notConnected());
    }
    EXPECT_FALSE(reported);
    settle();
}

TEST_F(AWSCostServiceTest, WhenAllFailCoverageEmptiesWithOneProblemEach) {
    addProfileAccount(QStringLiteral("a"), {QStringLiteral("111111111111"), std::nullopt, false, 1,
                                            QByteArray("AccessDeniedException")});
    addProfileAccount(QStringLiteral("b"), {QStringLiteral("222222222222"), std::nullopt, false, 1,
                                            QByteArray("AccessDeniedException")});
    preferences_.setValue(AWSCostService::connectionsKey,
                          QByteArray(R"([{"profile":{"name":"a"}},{"profile":{"name":"b"}}])"));
    runTask(service().monitor().refreshNow());
    EXPECT_TRUE(service().coverage().isEmpty());
    EXPECT_EQ(service().fetchProblems().size(), 2);
    // Both logins fail with the same error, and the monitor shows it once while `fetchProblems`
    // keeps one entry per login.
    EXPECT_EQ(service().monitor().error(), CostError::accessDenied());
}

TEST_F(AWSCostServiceTest, AnEndedSignInOfAProfileNamesItInTheSignInCommand) {
    // Temporary keys in ~/.aws whose session AWS has ended: the CLI is never asked, AWS itself says so.
    addProfileAccount(QStringLiteral("billing"),
                      {QStringLiteral("111111111111"), std::nullopt, false, 1, QByteArray("ExpiredTokenException")});
    store(QByteArray(R"([{"profile":{"name":"billing"}}])"));
    runTask(service().monitor().refreshNow());
    const CostError expected = CostError::needsSignIn(QStringLiteral("billing"));
    ASSERT_EQ(service().monitor().error(), expected);
    // The fallback is a different error on purpose, so a missing entry fails the comparison
    // instead of passing it.
    EXPECT_EQ(service().fetchProblems().value(billing, CostError::network()), expected);
    EXPECT_EQ(CostErrorCopy::info(*service().monitor().error()).command,
              std::optional<QString>(QStringLiteral("aws sso login --profile billing")));
    settle();
}

// ---- the service ----------------------------------------------------------------------------------------------

TEST_F(AWSCostServiceTest, ThreeAdditionsDuringAReadingCauseOneMore) {
    for (const char *name : {"a", "b", "c", "d"}) {
        // Each login gets an account of its own, so that none covers another by chance.
        addProfileAccount(QString::fromLatin1(name), {QStringLiteral("1111111111") + QString::fromLatin1(name)});
    }
    int fetches = 0;
    QObject::connect(&service().monitor(), &CostMonitor::isRefreshingChanged, [this, &fetches] {
        // The signal comes both when a reading starts and when it ends. Only the change to true is
        // counted.
        fetches += service().monitor().isRefreshing() ? 1 : 0;
    });
    service().add(AWSConnection::profile(QStringLiteral("a")));
    // `add` starts the reading before it returns, so the next three additions are sure to fall
    // into it.
    ASSERT_TRUE(service().monitor().isRefreshing());
    service().add(AWSConnection::profile(QStringLiteral("b")));
    service().add(AWSConnection::profile(QStringLiteral("c")));
    service().add(AWSConnection::profile(QStringLiteral("d")));
    settle();
    // One reading for `a` and one for `b`, `c` and `d` together. The second reuses the fresh
    // reading of `a`, which is why `a` is asked only once.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(costRequests("AKIAA"), 1);
    EXPECT_EQ(costRequests("AKIAD"), 1);
    EXPECT_EQ(service().coverage().size(), 4);
}

TEST_F(AWSCostServiceTest, ASignInProblemOnTheKeysLoginWatchesWithoutATarget) {
    preferences_.setValue(AWSCostService::connectionsKey, QByteArray(R"([{"accessKeys":{}}])"));
    // Pasted keys have no profile to name. The watch still has to start, but there is no target
    // that a sign-in command could be made for.
    service().applyReadings({}, {{keys, CostError::needsSignIn(std::nullopt)}});
    EXPECT_EQ(watcher_.starts, 1);
    EXPECT_TRUE(service().signInTargets().isEmpty());
    // An empty result clears the problem, and with it the reason to watch.
    service().applyReadings({}, {});
    EXPECT_EQ(watcher_.stops, 1);
    EXPECT_FALSE(service().isWatching());
}

TEST_F(AWSCostServiceTest, TheMenuBarSwitchReadsTrueUnlessStoredFalse) {
    EXPECT_TRUE(service().showsTotalInMenuBar());
    // The next call to `service()` then works with a new service, which has to read the preference
    // afresh.
    service_.reset();
    // `QVariant::toBool` turns the text "false" into false, so the stored type has to be checked
    // before the value is used.
    preferences_.setValue(AWSCostService::costInMenuBarKey, QStringLiteral("false"));
    EXPECT_TRUE(service().showsTotalInMenuBar()) << "a text is not a Boolean";
    service().setShowsTotalInMenuBar(false);
    EXPECT_EQ(preferences_.value(AWSCostService::costInMenuBarKey), QVariant(false));
    service_.reset();
    EXPECT_FALSE(service().showsTotalInMenuBar());
}

} // namespace
