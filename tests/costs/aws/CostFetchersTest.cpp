// The cost fetchers: one login's reading with its names, several logins read side by side, reused and merged,
// with every outcome reported; against fake AWS clients and a fake AWS on 127.0.0.1.
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"

#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSTransport.h"
#include "costs/aws/CostFetchers.h"
#include "service/NetworkError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QTimeZone>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The fixed moment nearly every test passes as now. It lies inside March, so this month is 2026-03
// and last month 2026-02, which match the two periods in costReply.
QDateTime march15() {
    return QDateTime(QDate(2026, 3, 15), QTime(10, 0), QTimeZone::utc());
}

// Neither fake AWS checks a signature: both pick their answer by the X-Amz-Target header, so no
// result here depends on these values.
const AWSCredentials keys{QStringLiteral("AKIDEXAMPLE"), QStringLiteral("secret-key"), std::nullopt, std::nullopt};

// Holds every coroutine that awaits it (`co_await gate->passage()`) until it is opened.
class Gate {
public:
    // The awaiter refers to its gate: a coroutine awaiting a copy would never be let through.
    struct Passage {
        // Not an owner: the gate has to stay alive until open() has resumed the coroutine, whoever
        // else lets go of it meanwhile.
        Gate *gate;
        // Once the gate is open a coroutine passes without suspending, so late arrivals run
        // straight on.
        bool await_ready() const noexcept { return gate->open_; }
        // Only stores the handle, so control returns to whoever called or resumed the coroutine.
        // That is how a test gets its task back while the fetch behind it is still held.
        void await_suspend(std::coroutine_handle<> waiting) { gate->waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Passage passage() { return {this}; }
    // The flag is set before anyone is resumed: a coroutine that comes back to this gate during
    // the loop then passes through, instead of joining a list nobody will resume.
    void open() {
        open_ = true;
        // Moving the list out leaves waiting_ empty, so a second open() cannot resume a handle
        // twice, and held() turns false at once. The loop then touches only this local list,
        // whatever the resumed coroutines do.
        const std::vector<std::coroutine_handle<>> waiting = std::move(waiting_);
        for (const std::coroutine_handle<> handle : waiting) {
            handle.resume();
        }
    }
    // False before the first arrival as well as after open(), so a true answer proves that a
    // coroutine is suspended here right now.
    bool held() const { return !waiting_.empty(); }

private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

// The amount is text, as in Cost Explorer's replies. In these braces nlohmann reads a list of
// pairs that start with a string as an object, and the single item under Keys as an array.
nlohmann::json costGroup(const char *account, const char *amount) {
    return {{"Keys", {account}}, {"Metrics", {{"UnblendedCost", {{"Amount", amount}, {"Unit", "USD"}}}}}};
}

// Two monthly periods: February has 30 for account 111 and is final, March has 12.5 for 111 and 4
// for 222 and is estimated. Tests expect thisMonth {111: 12.5, 222: 4}, lastMonth {111: 30} and
// estimated set.
QByteArray costReply() {
    const nlohmann::json reply = {{"ResultsByTime",
                                   {{{"TimePeriod", {{"Start", "2026-02-01"}, {"End", "2026-03-01"}}},
                                     {"Estimated", false},
                                     {"Groups", {costGroup("111", "30")}}},
                                    {{"TimePeriod", {{"Start", "2026-03-01"}, {"End", "2026-04-01"}}},
                                     {"Estimated", true},
                                     {"Groups", {costGroup("111", "12.5"), costGroup("222", "4")}}}}}};
    return QByteArray::fromStdString(reply.dump());
}

// Carries no NextToken, so the list is complete in one page and a successful fetch makes exactly
// two requests: one for the costs, one for the names.
QByteArray accountsReply(const nlohmann::json &accounts) {
    return QByteArray::fromStdString(nlohmann::json{{"Accounts", accounts}}.dump());
}

// Callers send each of these with status 400, so the type and the message alone tell the failures
// apart. An AccessDeniedException is expected as accessDenied for the message "no", but as
// notEnabled when the message speaks of cost explorer access.
QByteArray errorReply(const char *type, const char *message) {
    return QByteArray::fromStdString(nlohmann::json{{"__type", type}, {"message", message}}.dump());
}

// A fake AWS behind the client's transport closure: one answer per operation, the requests kept, and an
// optional gate every request waits at.
struct FakeAWS {
    // By default both operations succeed and the account list is empty, so a test replaces only
    // the answer it is about.
    ReplyOwner::Answer costs{true, 200, costReply(), std::nullopt, {}};
    ReplyOwner::Answer accounts{true, 200, accountsReply(nlohmann::json::array()), std::nullopt, {}};
    // When set, every request throws this instead of answering, whatever its target, but only
    // after it has been recorded and has passed the gate.
    std::exception_ptr transportFailure;
    std::vector<std::pair<QByteArray, QByteArray>> requests; // target, body
    std::shared_ptr<Gate> gate;
    int inFlight = 0;
    // The high-water mark of inFlight: it stays at 1 when requests run one after another and
    // reaches 2 when two logins wait at the gate together.
    int mostInFlight = 0;
};

// The parameters are taken by value because a coroutine keeps them in its own frame: the fake and
// the request stay valid while the send is held, even after the client that started it is gone.
QCoro::Task<ReplyOwner::Answer> fakeSend(std::shared_ptr<FakeAWS> aws, QNetworkRequest request, QByteArray body) {
    const QByteArray target = request.rawHeader("X-Amz-Target");
    // Recorded before the gate and before a failure, so held and failed requests count too.
    aws->requests.emplace_back(target, body);
    ++aws->inFlight;
    aws->mostInFlight = std::max(aws->mostInFlight, aws->inFlight);
    // The gate is looked up for each request, so a test that resets it lets later requests through
    // while the earlier ones still wait.
    if (aws->gate) {
        co_await aws->gate->passage();
    }
    // Lowered before the failure is thrown, so a failed request does not stay counted as in
    // flight.
    --aws->inFlight;
    if (aws->transportFailure) {
        std::rethrow_exception(aws->transportFailure);
    }
    // A copy: GCC 12 moves from what co_return names, which would empty the canned answer for a second request.
    ReplyOwner::Answer answer = target.contains("Organizations") ? aws->accounts : aws->costs;
    co_return answer;
}

QCoro::Task<AWSCredentials> giveKeys() {
    co_return keys;
}

// A retry's pause, over at once.
QCoro::Task<void> noPause(std::chrono::milliseconds) {
    co_return;
}

// Clients made from the same fake share its request list and in-flight count, which is what lets a
// test observe two logins together.
AWSAPI fakeClient(std::shared_ptr<FakeAWS> aws) {
    AWSAPI api;
    api.credentials = [] { return giveKeys(); };
    // A plain closure that hands its capture to a coroutine function. Were the lambda itself the
    // coroutine, aws would live in the closure and not in the coroutine's frame, and a held
    // request could outlast it.
    api.transport = [aws](QNetworkRequest request, QByteArray body) {
        return fakeSend(aws, std::move(request), std::move(body));
    };
    api.now = [] { return march15(); };
    api.wait = noPause;
    return api;
}

// Runs the task to its end and turns the expected failure into a value that EXPECT_EQ can compare.
// An exception of another type passes through, and a fetch that succeeds throws too, so neither
// can be mistaken for the expected error.
template <typename T> CostError costFailure(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const CostError &error) {
        return error;
    }
    throw std::runtime_error("the fetch did not fail with a CostError");
}

// The month stays 2026-03 whatever fetchedAt says, so a reading can be made a day old and still
// count as this month's. A test that needs another month sets it afterwards.
CostSnapshot readingOf(QMap<QString, double> thisMonth, QDateTime fetchedAt = march15()) {
    CostSnapshot snapshot = CostSnapshot::fromRows({}, fetchedAt);
    snapshot.fetchedAt = fetchedAt;
    snapshot.month = QStringLiteral("2026-03");
    snapshot.thisMonth = std::move(thisMonth);
    return snapshot;
}

// A fetcher that counts its calls and answers with a given snapshot or error, after a gate when it has one.
class ScriptedFetcher : public CostFetching {
public:
    // Kept outside the fetcher because fetch() is const, and shared so that the test can still
    // read the calls after handing the fetcher over.
    struct Script {
        std::optional<CostSnapshot> snapshot;
        // Wins over the snapshot when both are set. One of the two must be set, since fetch()
        // dereferences the snapshot when there is no error.
        std::optional<CostError> error;
        std::shared_ptr<Gate> gate;
        int calls = 0;
        std::vector<QDateTime> asked;
    };
    explicit ScriptedFetcher(std::shared_ptr<Script> script)
        : script_(std::move(script)) {}

    QCoro::Task<CostSnapshot> fetch(QDateTime now) const override {
        // The lambda captures nothing and gets the script as a parameter, so the coroutine's frame
        // owns it. After this call nothing reads the fetcher itself, which may be destroyed while
        // the fetch waits.
        return [](std::shared_ptr<Script> script, QDateTime moment) -> QCoro::Task<CostSnapshot> {
            // Counted before the gate, so a fetch that is still held already shows up as a call.
            ++script->calls;
            script->asked.push_back(moment);
            if (script->gate) {
                co_await script->gate->passage();
            }
            if (script->error) {
                throw *script->error;
            }
            co_return *script->snapshot;
        }(script_, std::move(now));
    }

private:
    std::shared_ptr<Script> script_;
};

using Combined = CombinedCostFetcher<QString>;

// What the report closure was given.
struct Reports {
    // Tells an empty report from no report: a fetch without parts makes one call with two empty
    // maps, a stopped fetch makes none.
    int calls = 0;
    Combined::Readings readings;
    Combined::Problems problems;
};

QCoro::Task<void> noteReport(std::shared_ptr<Reports> reports, Combined::Readings readings,
                             Combined::Problems problems) {
    ++reports->calls;
    reports->readings = std::move(readings);
    reports->problems = std::move(problems);
    co_return;
}

// The closure shares ownership of the reports, so a fetch that outlives the test's combined
// fetcher still has somewhere to write.
Combined::Report reportInto(std::shared_ptr<Reports> reports) {
    return [reports](Combined::Readings readings, Combined::Problems problems) {
        return noteReport(reports, std::move(readings), std::move(problems));
    };
}

std::shared_ptr<ScriptedFetcher::Script> succeeding(CostSnapshot snapshot, std::shared_ptr<Gate> gate = {}) {
    auto script = std::make_shared<ScriptedFetcher::Script>();
    script->snapshot = std::move(snapshot);
    script->gate = std::move(gate);
    return script;
}

std::shared_ptr<ScriptedFetcher::Script> failing(CostError error, std::shared_ptr<Gate> gate = {}) {
    auto script = std::make_shared<ScriptedFetcher::Script>();
    script->error = std::move(error);
    script->gate = std::move(gate);
    return script;
}

// Without a reading to reuse, the part's fetcher is called. With one, its month and its age
// decide, and atAnyAge lifts only the age limit, not the one on the month.
Combined::Part part(const char *key, std::shared_ptr<ScriptedFetcher::Script> script,
                    std::optional<CostSnapshot> reuse = std::nullopt, bool atAnyAge = false) {
    return {QString::fromLatin1(key), std::make_shared<ScriptedFetcher>(std::move(script)), std::move(reuse), atAnyAge};
}

} // namespace

TEST(AWSCostFetcher, AsksForLastMonthAndThisMonthAndAddsTheNames) {
    auto aws = std::make_shared<FakeAWS>();
    // The outer braces are the list, the next ones an account object, the innermost its fields.
    // Only 111 gets a name, so 222 must turn up in the costs and be missing from the names.
    aws->accounts.body = accountsReply({{{"Id", "111"}, {"Name", "Prod"}}});
    const CostSnapshot snapshot = runTask(AWSCostFetcher(fakeClient(aws)).fetch(march15()));

    // Fatal on a mismatch, because the lines below index into the requests.
    ASSERT_EQ(aws->requests.size(), 2u);
    const nlohmann::json asked = nlohmann::json::parse(aws->requests[0].second.toStdString());
    // Cost Explorer treats End as exclusive, so 2026-04-01 takes in all of March.
    EXPECT_EQ(asked["TimePeriod"], (nlohmann::json{{"Start", "2026-02-01"}, {"End", "2026-04-01"}}));
    EXPECT_TRUE(aws->requests[1].first.contains("ListAccounts"));

    EXPECT_EQ(snapshot.month, "2026-03");
    EXPECT_EQ(snapshot.fetchedAt, march15());
    EXPECT_EQ(snapshot.thisMonth, (QMap<QString, double>{{"111", 12.5}, {"222", 4}}));
    EXPECT_EQ(snapshot.lastMonth, (QMap<QString, double>{{"111", 30}}));
    EXPECT_TRUE(snapshot.estimated);
    EXPECT_EQ(snapshot.accountNames, (QMap<QString, QString>{{"111", "Prod"}}));
}

// The names are an extra: whatever happens to that request, the amounts read before it are still
// returned. The optional stays unset in all four cases, even for a successful reply with an empty
// list.
TEST(AWSCostFetcher, KeepsTheCostsWhenTheNamesAreMissing) {
    struct Case {
        const char *what;
        ReplyOwner::Answer accounts;
    };
    const std::vector<Case> cases = {
        {"refused", {true, 400, errorReply("AccessDeniedException", "not a management account"), std::nullopt, {}}},
        {"no organization", {true, 400, errorReply("AWSOrganizationsNotInUseException", "none"), std::nullopt, {}}},
        {"empty", {true, 200, accountsReply(nlohmann::json::array()), std::nullopt, {}}},
        {"unreadable", {true, 200, "not json", std::nullopt, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto aws = std::make_shared<FakeAWS>();
        aws->accounts = c.accounts;
        const CostSnapshot snapshot = runTask(AWSCostFetcher(fakeClient(aws)).fetch(march15()));
        EXPECT_EQ(snapshot.thisMonth.value("111"), 12.5);
        EXPECT_FALSE(snapshot.accountNames);
    }
}

TEST(AWSCostFetcher, ThrowsTheCostErrorOfAFailedCostRequest) {
    struct Case {
        const char *what;
        ReplyOwner::Answer costs;
        CostError expected;
        // How many cost requests are expected in all: the first one plus one for each pause in
        // retryPauses when the error is retried, otherwise just 1.
        std::size_t tries;
    };
    const std::vector<Case> cases = {
        {"expired token",
         {true, 400, errorReply("ExpiredTokenException", "expired"), std::nullopt, {}},
         CostError::needsSignIn(std::nullopt),
         1},
        {"explorer off",
         {true,
          400,
          errorReply("AccessDeniedException", "User not enabled for cost explorer access"),
          std::nullopt,
          {}},
         CostError::notEnabled(),
         1},
        // Throttling is tried again, and only its last answer counts.
        {"throttled",
         {true, 400, errorReply("ThrottlingException", "Rate exceeded"), std::nullopt, {}},
         CostError::other("Rate exceeded"),
         1 + AWSAPI::retryPauses.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto aws = std::make_shared<FakeAWS>();
        aws->costs = c.costs;
        EXPECT_EQ(costFailure(AWSCostFetcher(fakeClient(aws)).fetch(march15())), c.expected);
        EXPECT_EQ(aws->requests.size(), c.tries) << "no names are asked after a failed cost request";
        // The count alone could hide a names request among the retries, so each target is checked
        // as well.
        for (const auto &[target, body] : aws->requests) {
            EXPECT_EQ(target, "AWSInsightsIndexService.GetCostAndUsage");
        }
    }

    // A failure below HTTP, with no answer at all: the transport's NetworkError has to come out as
    // the fetcher's own network error.
    auto offline = std::make_shared<FakeAWS>();
    offline->transportFailure =
        std::make_exception_ptr(NetworkError(QNetworkReply::HostNotFoundError, QStringLiteral("Host not found")));
    EXPECT_EQ(costFailure(AWSCostFetcher(fakeClient(offline)).fetch(march15())), CostError::network());
}

// AWS's reply does not say which profile was used, so the fetcher puts its own into needsSignIn.
// The name is carried unchanged, without quoting or escaping for a space or a quote, and other
// errors are not touched by it.
TEST(AWSCostFetcher, AnEndedSignInNamesTheLoginsProfile) {
    struct Case {
        const char *what;
        std::optional<QString> profile;
        ReplyOwner::Answer costs;
        CostError expected;
    };
    const ReplyOwner::Answer expired{true, 400, errorReply("ExpiredTokenException", "expired"), std::nullopt, {}};
    const ReplyOwner::Answer refused{true, 400, errorReply("AccessDeniedException", "no"), std::nullopt, {}};
    const std::vector<Case> cases = {
        {"a profile", QString("dev"), expired, CostError::needsSignIn(QString("dev"))},
        {"a profile with a space", QString("dev team"), expired, CostError::needsSignIn(QString("dev team"))},
        {"a profile with a quote", QString("o'neil"), expired, CostError::needsSignIn(QString("o'neil"))},
        {"the pasted keys", std::nullopt, expired, CostError::needsSignIn(std::nullopt)},
        {"another failure stays as it is", QString("dev"), refused, CostError::accessDenied()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto aws = std::make_shared<FakeAWS>();
        aws->costs = c.costs;
        EXPECT_EQ(costFailure(AWSCostFetcher(fakeClient(aws), c.profile).fetch(march15())), c.expected);
    }
}

// A cancellation keeps its own type through both fetchers. The combined one does not file it as
// the part's problem, as it does with a CostError, but ends the whole fetch.
TEST(AWSCostFetcher, EndsWithoutAFailureWhenItsRequestsAreStopped) {
    auto aws = std::make_shared<FakeAWS>();
    aws->transportFailure = std::make_exception_ptr(AWSRequestCancelled());
    EXPECT_THROW(runTask(AWSCostFetcher(fakeClient(aws)).fetch(march15())), AWSRequestCancelled);
    auto combinedReports = std::make_shared<Reports>();
    const Combined combined(
        {{QStringLiteral("a"), std::make_shared<AWSCostFetcher>(fakeClient(aws)), std::nullopt, false}},
        reportInto(combinedReports));
    EXPECT_THROW(runTask(combined.fetch(march15())), AWSRequestCancelled);
    EXPECT_EQ(combinedReports->calls, 0) << "a stopped fetch has nothing to report";
}

TEST(AWSCostFetcher, AgainstAFakeAWS) {
    FakeHttpServer server;
    // Both services point at the same server, so the route has to tell them apart by the target
    // header. The variables are set before the fetch and hold until the end of the test.
    const ScopedEnvironment ce("TARNWICK_AWS_CE_URL", server.url().toString().toUtf8());
    const ScopedEnvironment organizations("TARNWICK_AWS_ORGANIZATIONS_URL", server.url().toString().toUtf8());
    // Declared before the transport that points to it, so it is destroyed after it.
    QNetworkAccessManager session;
    AWSTransport transport(&session);
    server.route("POST", QStringLiteral("/"), [](const RecordedRequest &request) {
        if (request.header("X-Amz-Target").contains("Organizations")) {
            return FakeResponse::json(400, errorReply("AccessDeniedException", "member account"));
        }
        return FakeResponse::json(200, costReply());
    });
    AWSAPI api;
    api.credentials = [] { return giveKeys(); };
    api.transport = transport.transport();
    api.now = [] { return march15(); };

    const CostSnapshot snapshot = runTask(AWSCostFetcher(api).fetch(march15()));
    EXPECT_EQ(snapshot.thisMonth, (QMap<QString, double>{{"111", 12.5}, {"222", 4}}));
    EXPECT_FALSE(snapshot.accountNames);
    // Also fixes the order: the costs are asked first, and the refused names request is not tried
    // again.
    ASSERT_EQ(server.requests().size(), 2);
    const nlohmann::json asked = nlohmann::json::parse(server.requests()[0].body.toStdString());
    EXPECT_EQ(asked["TimePeriod"], (nlohmann::json{{"Start", "2026-02-01"}, {"End", "2026-04-01"}}));
}

TEST(FailedCostFetcher, ThrowsItsError) {
    EXPECT_EQ(costFailure(FailedCostFetcher(CostError::cliMissing()).fetch(march15())), CostError::cliMissing());
}

// The fetch fails, yet the report is still made once, with nothing in it.
TEST(CombinedCostFetcher, WithoutPartsReportsNothingAndIsNotConnected) {
    auto reports = std::make_shared<Reports>();
    EXPECT_EQ(costFailure(Combined({}, reportInto(reports)).fetch(march15())), CostError::notConnected());
    EXPECT_EQ(reports->calls, 1);
    EXPECT_TRUE(reports->readings.isEmpty());
    EXPECT_TRUE(reports->problems.isEmpty());
}

TEST(CombinedCostFetcher, AFailedLoginLeavesTheOthersSnapshotAndIsReported) {
    auto reports = std::make_shared<Reports>();
    const CostSnapshot good = readingOf({{"222", 5}});
    const Combined combined({part("a", failing(CostError::needsSignIn(QString("a")))), part("b", succeeding(good))},
                            reportInto(reports));
    // With one good reading left, the merge gives it back unchanged.
    EXPECT_EQ(runTask(combined.fetch(march15())), good);
    EXPECT_EQ(reports->calls, 1);
    EXPECT_EQ(reports->readings, (Combined::Readings{{"b", good}}));
    EXPECT_EQ(reports->problems, (Combined::Problems{{"a", CostError::needsSignIn(QString("a"))}}));
}

TEST(CombinedCostFetcher, RunsThePartsSideBySideAndThrowsTheFirstPartsProblem) {
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    auto reports = std::make_shared<Reports>();
    const Combined combined(
        {part("a", failing(CostError::network(), first)), part("b", failing(CostError::accessDenied(), second))},
        reportInto(reports));
    // The task starts running inside this call and returns at the first suspension, so both gates
    // can be checked before any event loop has run.
    QCoro::Task<CostSnapshot> fetching = combined.fetch(march15());
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(second->held()) << "the second part started while the first was still waiting";
    // The second part finishes first.
    QTimer::singleShot(0, [&] {
        // Opened in reverse, so b's error is the first to occur. The fetch must still throw a's:
        // the order of the parts decides, not the order in which they finish.
        second->open();
        first->open();
    });
    EXPECT_EQ(costFailure(std::move(fetching)), CostError::network());
    // Only one error can be thrown, but the report holds them all.
    EXPECT_EQ(reports->problems, (Combined::Problems{{"a", CostError::network()}, {"b", CostError::accessDenied()}}));
}

TEST(CombinedCostFetcher, TheRequestsOfAllLoginsAreInFlightTogether) {
    auto aws = std::make_shared<FakeAWS>();
    aws->gate = std::make_shared<Gate>();
    const Combined combined(
        {{QStringLiteral("a"), std::make_shared<AWSCostFetcher>(fakeClient(aws)), std::nullopt, false},
         {QStringLiteral("b"), std::make_shared<AWSCostFetcher>(fakeClient(aws)), std::nullopt, false}},
        reportInto(std::make_shared<Reports>()));
    QCoro::Task<CostSnapshot> fetching = combined.fetch(march15());
    // The fake's own pointer is dropped before the gate is opened, and the waiting awaiters hold
    // only a raw one. This copy keeps the gate alive until they are resumed.
    const std::shared_ptr<Gate> gate = aws->gate;
    QTimer::singleShot(0, [&] {
        aws->gate.reset(); // the names requests that follow go straight through
        gate->open();
    });
    const CostSnapshot merged = runTask(std::move(fetching));
    EXPECT_EQ(aws->mostInFlight, 2);
    // Both logins report 12.5 for the same account, and the merge counts it once instead of adding
    // up to 25.
    EXPECT_EQ(merged.thisMonth.value("111"), 12.5);
}

TEST(CombinedCostFetcher, ReusesARecentReadingOfThisMonthOnly) {
    const QDateTime now = march15();
    // Only ten seconds old, so its age would allow reuse and the month alone rules it out.
    CostSnapshot lastMonth = readingOf({{"111", 1}}, now.addSecs(-10));
    lastMonth.month = QStringLiteral("2026-02");
    const CostSnapshot fresh = readingOf({{"111", 9}});
    struct Case {
        const char *what;
        CostSnapshot reuse;
        bool atAnyAge;
        bool fetched;
    };
    // The limit is exclusive: 3599 s is still reused, 3600 s is fetched again. The last case shows
    // that atAnyAge does not rescue a reading from another month.
    const std::vector<Case> cases = {
        {"3599 s old", readingOf({{"111", 1}}, now.addSecs(-3599)), false, false},
        {"3600 s old", readingOf({{"111", 1}}, now.addSecs(-3600)), false, true},
        {"a day old at any age", readingOf({{"111", 1}}, now.addDays(-1)), true, false},
        {"last month's", lastMonth, false, true},
        {"last month's at any age", lastMonth, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto script = succeeding(fresh);
        auto reports = std::make_shared<Reports>();
        const Combined combined({part("a", script, c.reuse, c.atAnyAge)}, reportInto(reports));
        const CostSnapshot result = runTask(combined.fetch(now));
        EXPECT_EQ(script->calls, c.fetched ? 1 : 0);
        EXPECT_EQ(result, c.fetched ? fresh : c.reuse);
        // A reused reading is reported just like a fetched one.
        EXPECT_EQ(reports->readings.value("a"), result);
        if (c.fetched) {
            EXPECT_EQ(script->asked, (std::vector<QDateTime>{now}));
        }
    }
}

TEST(CombinedCostFetcher, MergesInPartOrder) {
    const QDateTime now = march15();
    CostSnapshot first = readingOf({{"111", 10}}, now);
    first.currency = QStringLiteral("EUR");
    first.lastMonth = {{"111", 1}};
    // Ten minutes older than the first and overlapping it on 111, so that both the earliest time
    // and the winner of a clash show in the result.
    CostSnapshot second = readingOf({{"111", 99}, {"222", 2}}, now.addSecs(-600));
    second.lastMonth = {{"111", 50}, {"333", 3}};
    second.estimated = true;
    second.accountNames = QMap<QString, QString>{{"111", "Later name"}, {"222", "Two"}};
    CostSnapshot third = readingOf({{"444", 4}}, now.addSecs(-60));
    third.accountNames = QMap<QString, QString>{{"222", "Another"}};

    const CostSnapshot merged = costfetch::merge({first, second, third});
    EXPECT_EQ(merged.fetchedAt, now.addSecs(-600)) << "the earliest reading";
    EXPECT_EQ(merged.currency, "EUR");
    EXPECT_EQ(merged.month, "2026-03");
    // For each account the first reading that has it wins: 111 is 10, neither 99 nor the sum 109,
    // while 222 and 444 come from the only readings that hold them.
    EXPECT_EQ(merged.thisMonth, (QMap<QString, double>{{"111", 10}, {"222", 2}, {"444", 4}}));
    EXPECT_EQ(merged.lastMonth, (QMap<QString, double>{{"111", 1}, {"333", 3}}));
    EXPECT_TRUE(merged.estimated);
    // Names follow the same rule one by one: the first reading has none, so 111 takes the
    // second's, and 222 keeps "Two" over the third's "Another".
    EXPECT_EQ(merged.accountNames, (QMap<QString, QString>{{"111", "Later name"}, {"222", "Two"}}));

    EXPECT_FALSE(costfetch::merge({first, readingOf({{"9", 1}})}).accountNames) << "no names: absent, not empty";
    // A map that is present but empty counts as no names too.
    CostSnapshot emptyNames = first;
    emptyNames.accountNames = QMap<QString, QString>{};
    EXPECT_FALSE(costfetch::merge({emptyNames}).accountNames);

    // Through a whole fetch: the first login's amount wins for an account both see.
    const Combined combined({part("a", succeeding(first)), part("b", succeeding(second))},
                            reportInto(std::make_shared<Reports>()));
    EXPECT_EQ(runTask(combined.fetch(now)).thisMonth.value("111"), 10);
}

TEST(CombinedCostFetcher, AFetchOutlivesItsFetchers) {
    auto gate = std::make_shared<Gate>();
    auto aws = std::make_shared<FakeAWS>();
    aws->gate = gate;
    auto reports = std::make_shared<Reports>();
    // Declared outside the block so that the task survives it, and optional so that it can be
    // filled inside.
    std::optional<QCoro::Task<CostSnapshot>> fetching;
    {
        const auto fetcher = std::make_shared<AWSCostFetcher>(fakeClient(aws));
        const Combined combined(
            {{QStringLiteral("a"), fetcher, std::nullopt, false},
             {QStringLiteral("b"), std::make_shared<ScriptedFetcher>(succeeding(readingOf({{"9", 1}}))), std::nullopt,
              false}},
            reportInto(reports));
        fetching.emplace(combined.fetch(march15()));
    }
    // Proves that login a's request was still under way when the block destroyed both fetchers and
    // the combined one. Everything it needs from here on must belong to the fetch itself.
    ASSERT_TRUE(gate->held());
    QTimer::singleShot(0, [&] {
        aws->gate.reset();
        gate->open();
    });
    const CostSnapshot merged = runTask(std::move(*fetching));
    EXPECT_EQ(merged.thisMonth.value("111"), 12.5);
    EXPECT_EQ(merged.thisMonth.value("9"), 1);
    EXPECT_EQ(reports->readings.size(), 2);
}
