// The AWS client against a fake AWS on 127.0.0.1: what each call sends, its paging, and what each kind of
// reply or failure becomes.
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"

#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSTransport.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostErrorCopy.h"
#include "costs/aws/SigV4.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QTimeZone>

#include <memory>
#include <stdexcept>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Neither optional part is set, so requests signed with these keys carry no X-Amz-Security-Token.
// A test that needs a token copies the keys and sets sessionToken on the copy.
const AWSCredentials keys{QStringLiteral("AKIDEXAMPLE"), QStringLiteral("secret-key"), std::nullopt, std::nullopt};

// With the time held still, X-Amz-Date is 20260315T100000Z and the Authorization header can be
// worked out again in a test and compared byte for byte.
QDateTime fixedNow() {
    return QDateTime(QDate(2026, 3, 15), QTime(10, 0), QTimeZone::utc());
}

// What the fake credentials source and hook saw.
struct Calls {
    // Counted when the source is called, even if it then throws. The tests use it to tell how
    // often a call asks for credentials: once per page, and not again for a retry.
    int credentials = 0;
    int rejected = 0;
};

// The arguments come by value because a coroutine copies its parameters into its own frame, while
// a lambda's captures stay in the lambda object. The hooks are therefore plain lambdas that hand
// their captures on to free coroutines such as this one.
QCoro::Task<AWSCredentials> giveCredentials(std::shared_ptr<Calls> calls, AWSCredentials credentials) {
    ++calls->credentials;
    co_return credentials;
}

QCoro::Task<AWSCredentials> failCredentials(std::shared_ptr<Calls> calls, std::exception_ptr error) {
    ++calls->credentials;
    std::rethrow_exception(error);
    // Not reached, but a co_return is what makes this function a coroutine. Without it the
    // exception would leave at the call itself instead of being stored in the task and thrown when
    // the task is awaited.
    co_return AWSCredentials{};
}

QCoro::Task<void> noteRejected(std::shared_ptr<Calls> calls) {
    ++calls->rejected;
    co_return;
}

// A retry's pause: noted with how many requests had been sent by then, and over at once.
struct Pause {
    std::chrono::milliseconds length;
    qsizetype requestsSent;
    bool operator==(const Pause &other) const = default;
};

// Completes without sleeping, so a test that goes through pauses of 1, 2 and 4 seconds doesn't
// spend those 7 seconds.
QCoro::Task<void> notePause(std::shared_ptr<std::vector<Pause>> pauses, std::chrono::milliseconds length,
                            qsizetype requestsSent) {
    Pause pause;
    pause.length = length;
    pause.requestsSent = requestsSent;
    pauses->push_back(pause);
    co_return;
}

// Points the three endpoint overrides at one fake server and hands out clients whose hooks record
// into state the fixture shares. gtest builds a new fixture for each test, so counters and
// recorded requests start empty; a test with several cases has to clear them itself.
class AWSAPIAgainstFakeAWS : public ::testing::Test {
protected:
    AWSAPIAgainstFakeAWS()
        : ce_("TARNWICK_AWS_CE_URL", server_.url().toString().toUtf8())
        , organizations_("TARNWICK_AWS_ORGANIZATIONS_URL", server_.url().toString().toUtf8())
        , sts_("TARNWICK_AWS_STS_URL", server_.url().toString().toUtf8())
        , transport_(std::make_unique<AWSTransport>(&session_)) {}

    // The counters are captured as shared pointers, but the wait hook keeps a plain pointer to
    // server_ and the transport comes from transport_. A client must therefore not be used once
    // the fixture is gone, and this method must not be called after transport_ has been reset.
    AWSAPI api(AWSCredentials credentials = keys) {
        AWSAPI client;
        client.credentials = [calls = calls_, credentials] { return giveCredentials(calls, credentials); };
        client.credentialsRejected = [calls = calls_] { return noteRejected(calls); };
        client.transport = transport_->transport();
        client.now = [] { return fixedNow(); };
        // The request count is read when the client asks for the pause, so a recorded {1s, 1}
        // proves that the second request had not been sent yet.
        client.wait = [pauses = pauses_, server = &server_](std::chrono::milliseconds length) {
            return notePause(pauses, length, server->requests().size());
        };
        return client;
    }

    // Every request goes to "/": the target header tells the operations apart.
    void answer(FakeResponse response) { server_.route("POST", QStringLiteral("/"), std::move(response)); }
    // The handler form runs once per request, for replies that change from page to page or try to
    // try. Calling either form again replaces the earlier reply, which tests with several cases in
    // a row rely on.
    void answer(FakeHttpServer::Handler handler) { server_.route("POST", QStringLiteral("/"), std::move(handler)); }

    // Gives back the error so that a test can compare it whole. Only AWSClientError is caught:
    // another exception type passes through and fails the test as itself.
    template <typename T> AWSClientError failure(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (const AWSClientError &error) {
            return error;
        }
        // Reached when the call succeeds. Throwing here keeps an unexpected success from going
        // unnoticed.
        throw std::runtime_error("the call did not fail with an AWSClientError");
    }

    // Members are built in the order they are declared, whatever the constructor's list says. The
    // server has to come before the three environment overrides, which need its URL, and session_
    // before transport_, which holds its address and is destroyed first.
    FakeHttpServer server_;
    ScopedEnvironment ce_;
    ScopedEnvironment organizations_;
    ScopedEnvironment sts_;
    QNetworkAccessManager session_;
    std::unique_ptr<AWSTransport> transport_;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
    std::shared_ptr<std::vector<Pause>> pauses_ = std::make_shared<std::vector<Pause>>();
};

// What a gateway in front of AWS sends when the service behind it is down.
const QByteArray gatewayPage = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                               "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n";

// A page with one month and one account. A null token leaves NextPageToken out, while "" writes it
// empty; the client has to treat both as the last page. The amount is a string, and no Unit is
// given.
QByteArray costPage(const char *account, const char *amount, const char *token) {
    // The JSON library reads a brace list made up only of pairs that start with a string as an
    // object, and other lists as arrays. The extra braces around the single month and the single
    // group are what make ResultsByTime and Groups arrays; dropping a pair changes the shape
    // without a compile error.
    nlohmann::json page = {
        {"ResultsByTime",
         {{{"TimePeriod", {{"Start", "2026-03-01"}, {"End", "2026-04-01"}}},
           {"Estimated", true},
           {"Groups", {{{"Keys", {account}}, {"Metrics", {{"UnblendedCost", {{"Amount", amount}}}}}}}}}}}};
    if (token != nullptr) {
        page["NextPageToken"] = token;
    }
    return QByteArray::fromStdString(page.dump());
}

} // namespace

TEST_F(AWSAPIAgainstFakeAWS, CostAndUsageSendsTheSignedRequestAndFollowsTheTokens) {
    int served = 0;
    answer([&](const RecordedRequest &) {
        ++served;
        // The first page's token asks for a second page, and the second page's empty token ends
        // the paging, so exactly two requests are expected.
        return FakeResponse::json(200, served == 1 ? costPage("111", "1.5", "page-2") : costPage("222", "2", ""));
    });
    const std::vector<AWSCostRow> rows = runTask(api().costAndUsage("2026-02-01", "2026-04-01"));
    // The month comes from the reply's TimePeriod, not from the range asked for: the request
    // starts at 2026-02-01, yet both rows say 2026-03-01. The currency is USD although the pages
    // name no unit.
    EXPECT_EQ(rows, (std::vector<AWSCostRow>{{"2026-03-01", "111", 1.5, "USD", true},
                                             {"2026-03-01", "222", 2, "USD", true}}));

    ASSERT_EQ(server_.requests().size(), 2);
    const RecordedRequest &first = server_.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.rawTarget, "/");
    EXPECT_EQ(first.body, AWSAPI::costAndUsageBody("2026-02-01", "2026-04-01", std::nullopt));
    // The check above uses the same builder as the client and would pass whatever the builder
    // wrote. This literal pins the actual bytes, including the order of the keys and the absence
    // of a token on the first page.
    EXPECT_EQ(first.body,
              QByteArray(R"({"Granularity":"MONTHLY","GroupBy":[{"Key":"LINKED_ACCOUNT","Type":"DIMENSION"}],)"
                         R"("Metrics":["UnblendedCost"],"TimePeriod":{"End":"2026-04-01","Start":"2026-02-01"}})"));
    EXPECT_EQ(server_.requests()[1].body,
              AWSAPI::costAndUsageBody("2026-02-01", "2026-04-01", QStringLiteral("page-2")));
    EXPECT_EQ(first.header("Content-Type"), "application/x-amz-json-1.1");
    EXPECT_EQ(first.header("X-Amz-Target"), "AWSInsightsIndexService.GetCostAndUsage");
    EXPECT_EQ(first.header("X-Amz-Date"), "20260315T100000Z");
    EXPECT_FALSE(first.hasHeader("X-Amz-Security-Token"));

    // The signature covers the override's host and port with Cost Explorer's region and service.
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(server_.port());
    EXPECT_EQ(first.header("Host"), host.toUtf8());
    // Signed again here from the body the server received, with the same keys, time and URL. A
    // difference in one of them, or in the signed headers, would give another signature. The slash
    // is added because the request's path is "/".
    const SigV4::Signature expected =
        SigV4::sign(QStringLiteral("POST"), QUrl(server_.url().toString() + QLatin1Char('/')),
                    AWSAPI::jsonHeaders(QStringLiteral("AWSInsightsIndexService.GetCostAndUsage")), first.body, keys,
                    QStringLiteral("us-east-1"), QStringLiteral("ce"), fixedNow());
    EXPECT_EQ(first.header("Authorization"), expected.authorization.toUtf8());
    // The comma after x-amz-target closes the list, so a further signed header behind it would
    // fail this check.
    EXPECT_TRUE(expected.authorization.contains(QStringLiteral(
        "/20260315/us-east-1/ce/aws4_request, SignedHeaders=content-type;host;x-amz-date;x-amz-target,")));
    // Two pages, two requests for credentials: they are fetched anew for each page rather than
    // once for the call.
    EXPECT_EQ(calls_->credentials, 2);
}

// The replies here never stop offering a next page, so only the client's own limit ends each call:
// 20 pages for costs and 200 for accounts. Reaching the limit is not an error; what was read so
// far is returned.
TEST_F(AWSAPIAgainstFakeAWS, PagingStopsAtEachCallsLimit) {
    answer([](const RecordedRequest &request) {
        if (request.header("X-Amz-Target") == "AWSInsightsIndexService.GetCostAndUsage") {
            return FakeResponse::json(200, costPage("111", "1", "again"));
        }
        return FakeResponse::json(200, R"({"Accounts":[{"Id":"1","Name":"one"}],"NextToken":"again"})");
    });
    EXPECT_EQ(runTask(api().costAndUsage("2026-02-01", "2026-04-01")).size(), 20U);
    EXPECT_EQ(server_.requests().size(), 20);

    // Without this the 20 cost requests would still be in the list, and the count and indexes
    // below would be off by 20.
    server_.clearRequests();
    const QMap<QString, QString> names = runTask(api().listAccounts(), 60s);
    // The 200 pages name the same account, and the result is keyed by id, so they collapse into
    // one entry. The cost rows above are appended instead, which is why 20 pages gave 20 rows.
    EXPECT_EQ(names, (QMap<QString, QString>{{"1", "one"}}));
    ASSERT_EQ(server_.requests().size(), 200);
    EXPECT_EQ(server_.requests()[0].body, "{}");
    EXPECT_EQ(server_.requests()[1].body, R"({"NextToken":"again"})");
    EXPECT_EQ(server_.requests()[0].header("X-Amz-Target"), "AWSOrganizationsV20161128.ListAccounts");
}

// Account 1 is "old" on the first page and "new" on the second, so the second replaces it; account
// 2 appears only on the first page and must survive the merge.
TEST_F(AWSAPIAgainstFakeAWS, ListAccountsMergesPagesLaterNamesWinning) {
    int served = 0;
    answer([&](const RecordedRequest &) {
        ++served;
        return FakeResponse::json(
            200, served == 1 ? R"({"Accounts":[{"Id":"1","Name":"old"},{"Id":"2","Name":"two"}],"NextToken":"n"})"
                             : R"({"Accounts":[{"Id":"1","Name":"new"}]})");
    });
    EXPECT_EQ(runTask(api().listAccounts()), (QMap<QString, QString>{{"1", "new"}, {"2", "two"}}));
}

TEST_F(AWSAPIAgainstFakeAWS, DescribeOrganizationGivesTheManagementAccountOrNone) {
    answer(FakeResponse::json(200, R"({"Organization":{"Id":"o-1","MasterAccountId":"999999999999"}})"));
    EXPECT_EQ(runTask(api().describeOrganization()), QStringLiteral("999999999999"));
    EXPECT_EQ(server_.requests()[0].header("X-Amz-Target"), "AWSOrganizationsV20161128.DescribeOrganization");
    EXPECT_EQ(server_.requests()[0].body, "{}");

    // This one refusal is an answer rather than a failure: the account belongs to no organization,
    // so the call returns nullopt instead of throwing.
    answer(FakeResponse::json(400, R"({"__type":"AWSOrganizationsNotInUseException","message":"not in use"})"));
    EXPECT_EQ(runTask(api().describeOrganization()), std::nullopt);

    // A refusal for lack of permission has the same status, 400, but must stay an error. Otherwise
    // "not allowed to ask" would look like "has no organization".
    answer(FakeResponse::json(400, R"({"__type":"AccessDeniedException","message":"no"})"));
    EXPECT_EQ(failure(api().describeOrganization()), AWSClientError::accessDenied("no"));
}

TEST_F(AWSAPIAgainstFakeAWS, CallerIdentitySendsTheFormWithATokenSigned) {
    answer(FakeResponse::json(200, R"({"GetCallerIdentityResponse":{"GetCallerIdentityResult":
        {"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/r/s","UserId":"x"}}})"));
    // A copy with a token stands for temporary credentials. The token has to be sent as a header
    // and also be covered by the signature, which the checks below look at separately.
    AWSCredentials temporary = keys;
    temporary.sessionToken = QStringLiteral("the-session-token");
    const AWSAPI::CallerIdentity identity = runTask(api(temporary).callerIdentity());
    EXPECT_EQ(identity.account, QStringLiteral("123456789012"));
    EXPECT_EQ(identity.arn, QStringLiteral("arn:aws:sts::123456789012:assumed-role/r/s"));

    const RecordedRequest &request = server_.requests()[0];
    EXPECT_EQ(request.body, "Action=GetCallerIdentity&Version=2011-06-15");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // STS gets a form whose Action field names the operation, so there is no target header. The
    // cost service's fake AWS recognises STS requests by that absence.
    EXPECT_FALSE(request.hasHeader("X-Amz-Target"));
    EXPECT_EQ(request.header("X-Amz-Security-Token"), "the-session-token");
    EXPECT_TRUE(request.header("Authorization")
                    .contains("/us-east-1/sts/aws4_request, "
                              "SignedHeaders=accept;content-type;host;x-amz-date;x-amz-security-token,"));
}

// The error code can come from the JSON __type, the XML Code element or the x-amzn-ErrorType
// header, and when none is there the HTTP status takes its place. The table goes through each
// source and notes which codes also make the client report its credentials as rejected.
TEST_F(AWSAPIAgainstFakeAWS, ErrorRepliesBecomeTheirErrorsAndRefusedCredentialsAreForgottenFirst) {
    struct Case {
        FakeResponse response;
        AWSClientError expected;
        int rejected;
    };
    // The body is an empty object, so the code can only come from the header. Everything from the
    // colon on is dropped, leaving "ThrottlingException".
    FakeResponse fromHeader = FakeResponse::json(400, "{}");
    fromHeader.headers.append(
        std::pair<QByteArray, QByteArray>("x-amzn-ErrorType", "ThrottlingException:http://internal.amazon.com/coral/"));
    // Some rows show less obvious rules. "com.amazon.coral.service#" is cut from the type. The
    // Cost Explorer message is matched whatever its case and turns AccessDenied into
    // costExplorerNotEnabled. An expired token keeps its own code and text but still counts as
    // rejected. A plain 403 gets no "Try again later.", unlike the 503.
    const std::vector<Case> cases{
        {FakeResponse::json(400, R"({"__type":"com.amazon.coral.service#UnrecognizedClientException"})"),
         AWSClientError::credentialsInvalid(), 1},
        {FakeResponse::text(403, "<ErrorResponse><Error><Code>InvalidClientTokenId</Code><Message>bad</Message>"
                                 "</Error></ErrorResponse>"),
         AWSClientError::credentialsInvalid(), 1},
        {FakeResponse::text(400, "<Error><Code>AccessDenied</Code><Message>Account NOT ENABLED FOR COST EXPLORER"
                                 "</Message></Error>"),
         AWSClientError::costExplorerNotEnabled(), 0},
        {FakeResponse::json(400, R"({"__type":"ExpiredTokenException","message":"expired"})"),
         AWSClientError::service("ExpiredTokenException", "expired"), 1},
        {FakeResponse::text(503, ""),
         AWSClientError::service("HTTP 503", "AWS answered with an error (503). Try again later."), 0},
        {FakeResponse::text(403, "Forbidden"), AWSClientError::service("HTTP 403", "AWS answered with an error (403)."),
         0},
        {fromHeader, AWSClientError::service("ThrottlingException", ""), 0},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.expected.debugText().toStdString());
        answer(item.response);
        calls_->rejected = 0;
        // Starts at a value no row expects, so a call that doesn't throw also fails the comparison
        // at the end.
        int rejectedBeforeThrow = -1;
        try {
            runTask(api().costAndUsage("2026-02-01", "2026-04-01"));
            ADD_FAILURE() << "no error";
        } catch (const AWSClientError &error) {
            // Read as soon as the error arrives, to show that the rejection hook had already run
            // by then. A caller that reacts to the error by asking for credentials again must not
            // be given the refused ones.
            rejectedBeforeThrow = calls_->rejected;
            EXPECT_EQ(error, item.expected);
        }
        EXPECT_EQ(rejectedBeforeThrow, item.rejected);
    }
}

// The status is 200, so nothing here is an AWS error; the body just isn't JSON. The message names
// the service rather than the operation, which is why both Organizations calls expect the same
// text.
TEST_F(AWSAPIAgainstFakeAWS, UnreadableSuccessfulRepliesSayWhichServiceSentThem) {
    answer(FakeResponse::text(200, "not json"));
    EXPECT_EQ(failure(api().costAndUsage("2026-02-01", "2026-04-01")),
              AWSClientError::service("UnreadableResponse", "Cost Explorer sent a response Tarnwick can't read."));
    EXPECT_EQ(failure(api().listAccounts()),
              AWSClientError::service("UnreadableResponse", "Organizations sent a response Tarnwick can't read."));
    EXPECT_EQ(failure(api().describeOrganization()),
              AWSClientError::service("UnreadableResponse", "Organizations sent a response Tarnwick can't read."));
    EXPECT_EQ(failure(api().callerIdentity()),
              AWSClientError::service("UnreadableResponse", "STS sent a response Tarnwick can't read."));
}

TEST_F(AWSAPIAgainstFakeAWS, ALaterPageFailingFailsTheWholeCall) {
    int served = 0;
    answer([&](const RecordedRequest &) {
        ++served;
        return served == 1 ? FakeResponse::json(200, costPage("111", "1", "t")) : FakeResponse::text(500, "boom");
    });
    // The first page was read successfully, but its rows are not returned: a partial total would
    // look like a complete one.
    EXPECT_EQ(failure(api().costAndUsage("2026-02-01", "2026-04-01")),
              AWSClientError::service("HTTP 500", "AWS answered with an error (500). Try again later."));
    // The first page is asked for once and the second 1 + 3 times, so with three pauses the
    // handler runs 5 times. Starting over from the first page would have given another count and
    // another reply.
    EXPECT_EQ(served, 2 + int(AWSAPI::retryPauses.size())) << "the failing page is tried again, not the first";
}

TEST_F(AWSAPIAgainstFakeAWS, AGatewayErrorIsTriedAgainAfterAPause) {
    int served = 0;
    answer([&](const RecordedRequest &) {
        ++served;
        return served == 1 ? FakeResponse::text(502, gatewayPage) : FakeResponse::json(200, costPage("111", "1", ""));
    });
    EXPECT_EQ(runTask(api().costAndUsage("2026-02-01", "2026-04-01")).size(), 1U);
    ASSERT_EQ(server_.requests().size(), 2);
    EXPECT_EQ(*pauses_, (std::vector<Pause>{{1s, 1}})) << "the second try waits for the pause";
    // The same request, signed again.
    EXPECT_EQ(server_.requests()[1].body, server_.requests()[0].body);
    // The headers match only because the clock stands still; with a running clock the retry would
    // carry a later date and another signature.
    EXPECT_EQ(server_.requests()[1].header("Authorization"), server_.requests()[0].header("Authorization"));
    // One request for credentials covers both tries of a page.
    EXPECT_EQ(calls_->credentials, 1);
}

TEST_F(AWSAPIAgainstFakeAWS, AGatewayErrorEveryTimeEndsInASentenceWithoutMarkup) {
    answer(FakeResponse::text(502, gatewayPage));
    const AWSClientError error = failure(api().costAndUsage("2026-02-01", "2026-04-01"));
    EXPECT_EQ(error, AWSClientError::service("HTTP 502", "AWS answered with an error (502). Try again later."));
    // One first try and three more.
    EXPECT_EQ(server_.requests().size(), 4);
    // The pauses double, and each is taken after one more request. Nothing follows the fourth
    // failure: the error is thrown without a last pause.
    EXPECT_EQ(*pauses_, (std::vector<Pause>{{1s, 1}, {2s, 2}, {4s, 3}}));
    // From here on the test follows the error to what is shown. The conversion drops the code
    // "HTTP 502" and keeps the sentence, so the sentence has to make sense alone.
    const CostError shown = CostError::from(error);
    EXPECT_EQ(shown, CostError::other("AWS answered with an error (502). Try again later."));
    const CostErrorCopy::Info copy = CostErrorCopy::info(shown);
    EXPECT_EQ(copy.detail, QStringLiteral("AWS answered with an error (502). Try again later."));
    EXPECT_FALSE(copy.title.contains(QLatin1Char('<')));
    // A gateway failure says nothing about the keys, so they must not be reported as rejected even
    // after four failures.
    EXPECT_EQ(calls_->rejected, 0);
}

TEST_F(AWSAPIAgainstFakeAWS, ThrottlingAndServerErrorsAreTriedAgainOtherRefusalsAreNot) {
    FakeResponse throttledByHeader = FakeResponse::json(400, "{}");
    throttledByHeader.headers.append(std::pair<QByteArray, QByteArray>("x-amzn-ErrorType", "ThrottlingException"));
    struct Case {
        const char *what;
        FakeResponse first;
        // 2 means the failure was tried again and the second reply succeeded; 1 means it was
        // final.
        int requests;
    };
    const std::vector<Case> cases = {
        {"Cost Explorer's throttling",
         FakeResponse::json(400, R"({"__type":"ThrottlingException","message":"Rate exceeded"})"), 2},
        {"throttling named in a header", throttledByHeader, 2},
        {"a call limit", FakeResponse::json(400, R"({"__type":"LimitExceededException","message":"too many"})"), 2},
        {"too many requests", FakeResponse::text(429, "Too Many Requests"), 2},
        {"an internal error", FakeResponse::json(500, R"({"__type":"InternalServerError","message":"oops"})"), 2},
        {"unavailable, no body", FakeResponse::text(503, ""), 2},
        {"access denied", FakeResponse::json(400, R"({"__type":"AccessDeniedException","message":"no"})"), 1},
        {"a bad request", FakeResponse::json(400, R"({"__type":"ValidationException","message":"bad"})"), 1},
        {"not found", FakeResponse::text(404, "<html>Not Found</html>"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by the whole loop, so the pauses of one case would otherwise count
        // towards the next.
        server_.clearRequests();
        pauses_->clear();
        int served = 0;
        // Only the first reply fails. A retried case therefore ends in success and a final one in
        // an error, which lets the outcome show whether there was a retry.
        answer([&](const RecordedRequest &) {
            ++served;
            return served == 1 ? c.first : FakeResponse::json(200, costPage("111", "1", ""));
        });
        // Both outcomes are allowed here, but each checks that it belongs to the case: success
        // only where 2 requests are expected, an error only where 1 is.
        try {
            EXPECT_EQ(runTask(api().costAndUsage("2026-02-01", "2026-04-01")).size(), 1U);
            EXPECT_EQ(c.requests, 2);
        } catch (const AWSClientError &error) {
            EXPECT_EQ(c.requests, 1) << error.debugText().toStdString();
            // Matters for the 404, whose body is HTML that must not end up in the message.
            EXPECT_FALSE(error.message().contains(QLatin1Char('<'))) << error.debugText().toStdString();
        }
        EXPECT_EQ(served, c.requests);
        // One pause lies between two tries, so there is one fewer than there are requests: 1 for a
        // retried case and 0 for a final one.
        EXPECT_EQ(pauses_->size(), std::size_t(c.requests - 1));
    }
}

// Unlike the gateway page, this reply has a code and a message of its own, and both survive the
// retries. Using listAccounts also shows that retrying is not limited to Cost Explorer.
TEST_F(AWSAPIAgainstFakeAWS, ThrottlingThatLastsEndsInAWSsOwnMessage) {
    answer(FakeResponse::json(400, R"({"__type":"ThrottlingException","message":"Rate exceeded"})"));
    EXPECT_EQ(failure(api().listAccounts()), AWSClientError::service("ThrottlingException", "Rate exceeded"));
    EXPECT_EQ(server_.requests().size(), 4);
    EXPECT_EQ(pauses_->size(), 3U);
}

TEST_F(AWSAPIAgainstFakeAWS, DatesOfTheWrongFormFailBeforeAnythingIsAskedOrSent) {
    // A good reply is in place, so if a date slipped through the check the call would succeed and
    // failure() would throw.
    answer(FakeResponse::json(200, costPage("111", "1", nullptr)));
    const AWSClientError expected = AWSClientError::service("ValidationException", "Dates must be yyyy-MM-dd.");
    EXPECT_EQ(failure(api().costAndUsage("2026-2-01", "2026-04-01")), expected);
    // The last two characters are Arabic-Indic digits. They are digits to Unicode but not to AWS,
    // so the check has to accept only 0 to 9.
    EXPECT_EQ(failure(api().costAndUsage("2026-02-01", QString::fromUtf8("2026-04-\u0660\u0661"))), expected);
    EXPECT_EQ(calls_->credentials, 0);
    EXPECT_TRUE(server_.requests().isEmpty());
}

// An AWSClientError from the credentials source already says what is wrong and is passed on
// unchanged; the runtime_error becomes notConnected. Either way there is nothing to sign with, so
// no request goes out.
TEST_F(AWSAPIAgainstFakeAWS, CredentialFailuresArePassedOnOrBecomeNotConnected) {
    answer(FakeResponse::json(200, costPage("111", "1", nullptr)));
    AWSAPI client = api();
    client.credentials = [calls = calls_] {
        return failCredentials(calls, std::make_exception_ptr(AWSClientError::needsSignIn("dev")));
    };
    EXPECT_EQ(failure(client.callerIdentity()), AWSClientError::needsSignIn("dev"));
    client.credentials = [calls = calls_] {
        return failCredentials(calls, std::make_exception_ptr(std::runtime_error("keyring locked")));
    };
    EXPECT_EQ(failure(client.callerIdentity()), AWSClientError::notConnected());
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(AWSAPIAgainstFakeAWS, AReplySlowerThanTheTimeOutIsANetworkFailure) {
    FakeResponse slow = FakeResponse::json(200, costPage("111", "1", nullptr));
    slow.delay = 10s;
    answer(slow);
    // The request itself carries a limit of 20 s, under which the reply would still arrive after
    // 10 s and the call would succeed. The transport's shorter limit has to win for this test to
    // see a failure.
    transport_->setTransferTimeout(100ms);
    EXPECT_EQ(failure(api().costAndUsage("2026-02-01", "2026-04-01")), AWSClientError::network());
}

TEST_F(AWSAPIAgainstFakeAWS, NoConnectionIsANetworkFailure) {
    answer(FakeResponse::dropConnection());
    EXPECT_EQ(failure(api().callerIdentity()), AWSClientError::network());
}

TEST_F(AWSAPIAgainstFakeAWS, StoppingTheTransportMidRequestCancelsTheCall) {
    FakeResponse slow = FakeResponse::json(200, costPage("111", "1", nullptr));
    slow.delay = 10s;
    answer(slow);
    // A QCoro task starts running when it is created, not when it is awaited, so the request is
    // already on its way before runTask is called.
    auto call = api().costAndUsage("2026-02-01", "2026-04-01");
    // Waits until the server has the request. Stopping earlier would test a call that had not been
    // sent yet.
    ASSERT_TRUE(server_.waitForRequests(1));
    transport_->stop();
    // A stop on purpose has its own exception, so callers can tell it from a network failure.
    EXPECT_THROW(runTask(std::move(call)), AWSRequestCancelled);

    // The transport still sends what comes after.
    answer(FakeResponse::json(200, costPage("111", "1", nullptr)));
    EXPECT_EQ(runTask(api().costAndUsage("2026-02-01", "2026-04-01")).size(), 1U);
}

TEST_F(AWSAPIAgainstFakeAWS, DestroyingTheTransportMidRequestCancelsTheCallAndLaterOnes) {
    FakeResponse slow = FakeResponse::json(200, costPage("111", "1", nullptr));
    slow.delay = 10s;
    answer(slow);
    // Kept for the second call below, because api() reads transport_ and can't be used after the
    // reset.
    const AWSAPI client = api();
    auto call = client.callerIdentity();
    ASSERT_TRUE(server_.waitForRequests(1));
    transport_.reset();
    EXPECT_THROW(runTask(std::move(call)), AWSRequestCancelled);
    // The function the client holds outlives the transport it came from. Calling it then must end
    // in a cancellation too, and the count below shows that nothing more was sent.
    EXPECT_THROW(runTask(client.callerIdentity()), AWSRequestCancelled);
    EXPECT_EQ(server_.requests().size(), 1);
}

namespace {

QCoro::Task<ReplyOwner::Answer> fixedAnswer(ReplyOwner::Answer answer) {
    co_return answer;
}

// As in failCredentials, the unreachable co_return makes this a coroutine, so the failure appears
// when the task is awaited.
QCoro::Task<ReplyOwner::Answer> throwingTransport() {
    throw std::runtime_error("TLS handshake failed");
    co_return {};
}

} // namespace

TEST(AWSAPI, AnAnswerThatIsNotHTTPOrATransportFailureIsANetworkFailure) {
    AWSAPI client;
    client.credentials = [] { return giveCredentials(std::make_shared<Calls>(), keys); };
    client.now = [] { return fixedNow(); };
    // The body is valid JSON, yet the answer must still be refused because its first member is
    // false: the client may not go on to read the body.
    client.transport = [](QNetworkRequest, QByteArray) { return fixedAnswer({false, 0, "{}", std::nullopt, {}}); };
    try {
        runTask(client.callerIdentity());
        ADD_FAILURE();
    } catch (const AWSClientError &error) {
        EXPECT_EQ(error, AWSClientError::network());
    }
    // An exception that is not the client's own type must not reach the caller as it is; it
    // becomes the same network error.
    client.transport = [](QNetworkRequest, QByteArray) { return throwingTransport(); };
    try {
        runTask(client.listAccounts());
        ADD_FAILURE();
    } catch (const AWSClientError &error) {
        EXPECT_EQ(error, AWSClientError::network());
    }
}

// Runs without the fixture, so no override is set here and the real address is expected. Nothing
// leaves the machine, because the transport only keeps a copy of the request and answers at once.
TEST(AWSAPI, RequestsCarryTheTimeOutAndNoHostHeaderOfTheirOwn) {
    std::optional<QNetworkRequest> seen;
    AWSAPI client;
    client.credentials = [] { return giveCredentials(std::make_shared<Calls>(), keys); };
    client.now = [] { return fixedNow(); };
    client.transport = [&seen](QNetworkRequest request, QByteArray) {
        seen = request;
        return fixedAnswer({true, 200, R"({"Organization":{"MasterAccountId":"1"}})", std::nullopt, {}});
    };
    runTask(client.describeOrganization());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->transferTimeout(), 20000);
    // The host is part of the signature, but Qt writes the header itself from the URL. The
    // signed-request test checks on the server's side that the two agree.
    EXPECT_FALSE(seen->hasRawHeader("Host"));
    EXPECT_TRUE(seen->hasRawHeader("Authorization"));
    EXPECT_EQ(seen->url(), QUrl(QStringLiteral("https://organizations.us-east-1.amazonaws.com/")));
}

TEST(AWSAPIEndpoints, OverridesMustBeHttpURLsAndKeepTheSigningNames) {
    {
        // Each block's override ends at its closing brace, so the next block doesn't inherit it.
        // Here nullopt removes the variable, which gives the built-in address even if the shell
        // running the tests had set one.
        ScopedEnvironment unset("TARNWICK_AWS_STS_URL", std::nullopt);
        EXPECT_EQ(AWSAPI::stsEndpoint().url, QUrl(QStringLiteral("https://sts.amazonaws.com/")));
        EXPECT_EQ(AWSAPI::costExplorerEndpoint().url.toString(), QStringLiteral("https://ce.us-east-1.amazonaws.com/"));
    }
    {
        // A scheme other than HTTP is passed over silently: the endpoint falls back to the
        // built-in address rather than failing.
        ScopedEnvironment bad("TARNWICK_AWS_STS_URL", QByteArray("ftp://example.com"));
        EXPECT_EQ(AWSAPI::stsEndpoint().url, QUrl(QStringLiteral("https://sts.amazonaws.com/")));
    }
    {
        ScopedEnvironment good("TARNWICK_AWS_CE_URL", QByteArray("http://127.0.0.1:8123/"));
        const AWSAPI::Endpoint endpoint = AWSAPI::costExplorerEndpoint();
        EXPECT_EQ(endpoint.url, QUrl(QStringLiteral("http://127.0.0.1:8123/")));
        // Only the URL changes. Region and service go into the signature, so they have to stay
        // those of Cost Explorer even when the host is 127.0.0.1.
        EXPECT_EQ(endpoint.region, QStringLiteral("us-east-1"));
        EXPECT_EQ(endpoint.service, QStringLiteral("ce"));
    }
}
