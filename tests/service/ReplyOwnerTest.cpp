// The one wait every HTTP client makes for its answers: what a whole answer is, and the bounds of the
// exchange besides the transfer time-out (which only bounds silence).
#include "service/ReplyOwner.h"

#include "service/DecodingError.h"
#include "service/NetworkError.h"

#include "FakeHttpServer.h"
#include "QtMessageGuard.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace std::chrono_literals;
using tarnwick::DecodingError;
using tarnwick::NetworkError;
using tarnwick::ReplyOwner;
using namespace tarnwick::test;

namespace {

class ReplyOwnerTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    QNetworkAccessManager network;
    ReplyOwner owner;

    // GET /reply answered with `response`, waited for within `limits`.
    ReplyOwner::Answer fetch(FakeResponse response, ReplyOwner::Limits limits = {60s}) {
        server.route("GET", QStringLiteral("/reply"), std::move(response));
        QNetworkRequest request(QUrl(server.url().toString() + QStringLiteral("/reply")));
        // The silence time-out stays far off: only the bounds under test may end an exchange here.
        request.setTransferTimeout(int(std::chrono::milliseconds(60s).count()));
        return runTask(owner.answer(network.get(request), limits), 60s);
    }
};

FakeResponse trickled(QByteArray body, std::chrono::milliseconds interval) {
    FakeResponse response = FakeResponse::json(200, std::move(body));
    response.trickle = interval;
    return response;
}

TEST_F(ReplyOwnerTest, ABodyCutShortIsTheTransportErrorWhateverTheStatus) {
    for (const int status : {200, 201, 404, 500}) {
        SCOPED_TRACE(status);
        FakeResponse cut = FakeResponse::json(status, R"({"id_token":"idtok-secret-part","refresh_token":"rt-x"})");
        cut.cutBodyAfter = 20;
        try {
            const ReplyOwner::Answer taken = fetch(cut);
            ADD_FAILURE() << "a cut-off body was taken as an answer: " << taken.status << " " << taken.body.size();
        } catch (const NetworkError &error) {
            EXPECT_EQ(error.code(), QNetworkReply::RemoteHostClosedError) << error.userText().toStdString();
            EXPECT_FALSE(error.userText().contains(QStringLiteral("idtok")));
        }
    }
    // The same reply whole is an answer.
    const ReplyOwner::Answer whole = fetch(FakeResponse::json(200, R"({"id_token":"i"})"));
    EXPECT_TRUE(whole.http);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, R"({"id_token":"i"})");
}

TEST_F(ReplyOwnerTest, TheDeadlineEndsAReplyThatKeepsTricklingIn) {
    // A byte every 20 ms never lets the silence time-out fire; 2,000 of them would take 40 s.
    try {
        fetch(trickled(QByteArray(2000, 'x'), 20ms), {300ms});
        ADD_FAILURE() << "the trickle was waited out";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::TimeoutError);
        EXPECT_EQ(error.userText(), QStringLiteral("The request did not finish within 0.3 s."));
    }
    // A failure answer is bounded the same way.
    {
        const ScopedQtMessageAllowance secondError(
            QStringLiteral("^QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once"));
        FakeResponse failing = trickled(QByteArray(2000, 'x'), 20ms);
        failing.status = 503;
        try {
            fetch(failing, {300ms});
            ADD_FAILURE() << "the trickle was waited out";
        } catch (const NetworkError &error) {
            EXPECT_EQ(error.code(), QNetworkReply::TimeoutError);
        }
    }
    // A slow reply that ends within the deadline is an answer.
    EXPECT_EQ(fetch(trickled("{\"a\":1}", 5ms), {60s}).body, "{\"a\":1}");
}

TEST_F(ReplyOwnerTest, TheDeadlineAlsoBoundsAPeerThatNeverAnswers) {
    FakeResponse never = FakeResponse::json(200, "{}");
    never.delay = 24h;
    try {
        fetch(never, {200ms});
        ADD_FAILURE() << "an answer came";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::TimeoutError);
    }
}

TEST_F(ReplyOwnerTest, ABodyPastTheLimitIsADecodingErrorAndTheTransferStops) {
    const ReplyOwner::Limits limits{60s, 1000};
    EXPECT_EQ(fetch(FakeResponse::json(200, QByteArray(1000, 'a')), limits).body.size(), 1000);
    for (const qsizetype size : {qsizetype(1001), qsizetype(4 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        try {
            fetch(FakeResponse::json(200, QByteArray(size, 'a')), limits);
            ADD_FAILURE() << "an oversized body was taken";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::tooLarge);
            EXPECT_EQ(error.userText(), QStringLiteral("The reply is too large: more than 1000 bytes"));
        }
    }
    // The limit holds for failure bodies too, and for one that trickles in: it stops as soon as it is passed
    // (waiting for the whole of it would take far longer than the run is given).
    try {
        fetch(trickled(QByteArray(100000, 'b'), 1ms), {60s, 10});
        ADD_FAILURE() << "an oversized body was taken";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::tooLarge);
    }
    {
        // Qt 6.4 reports a failure status as an error of its own, from its network thread; when the abort
        // comes first, it refuses that second error with this warning. Nothing else follows from it.
        const ScopedQtMessageAllowance secondError(
            QStringLiteral("^QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once"));
        EXPECT_THROW(fetch(FakeResponse::json(500, QByteArray(2000, 'c')), limits), DecodingError);
    }
}

TEST(ReplyOwnerLimits, SixteenMebibytesAndTheClientsDeadlineByDefault) {
    EXPECT_EQ(ReplyOwner::defaultMaxBodyBytes, 16 * 1024 * 1024);
    EXPECT_EQ(ReplyOwner::Limits{1s}.maxBodyBytes, ReplyOwner::defaultMaxBodyBytes);
}

} // namespace

TEST_F(ReplyOwnerTest, AnHTTPAnswerCarriesItsHeadersLookedUpInAnyCase) {
    FakeResponse response = FakeResponse::json(400, "{}");
    response.headers.append(std::pair<QByteArray, QByteArray>("x-amzn-ErrorType", "ThrottlingException:detail"));
    const ReplyOwner::Answer answer = fetch(response);
    EXPECT_EQ(answer.header("X-Amzn-ErrorType"), QByteArray("ThrottlingException:detail"));
    EXPECT_EQ(answer.header("content-length"), QByteArray("2"));
    EXPECT_EQ(answer.header("Retry-After"), std::nullopt);
}

// The owner going while a reply it holds is finishing with an HTTP error status (Qt sets the error just before it
// finishes the reply, and the owner's going aborts the reply, which closes it): the wait ends as cancelled and
// reads nothing from the closed reply.
TEST(ReplyOwnerGone, AReplyFinishingWithAnErrorStatusWhenItsOwnerGoesIsCancelled) {
    for (const int status : {401, 404, 500}) {
        SCOPED_TRACE(status);
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/reply"), FakeResponse::json(status, R"({"message":"no"})"));
        QNetworkAccessManager network;
        auto owner = std::make_unique<ReplyOwner>();
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.url().toString() + QStringLiteral("/reply"))));
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [&owner] { owner.reset(); });
        try {
            const ReplyOwner::Answer taken = runTask(owner->answer(reply, {60s}), 60s);
            ADD_FAILURE() << "an answer was taken from a reply its owner aborted: " << taken.status;
        } catch (const NetworkError &error) {
            EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError) << error.userText().toStdString();
        }
    }
}
