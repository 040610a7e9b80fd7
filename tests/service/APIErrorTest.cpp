/*
 * Pins down the wording and equality of three error types, so that a change to a user-visible
 * sentence or to a comparison fails here. The two table-driven tests build one error per row and
 * compare both userText() and what() with the same literal, which keeps the two accessors in step.
 * The equality tests change one part at a time, so each part is shown to count by itself. The
 * tests share no state and can run in any order.
 */
#include "service/APIError.h"
#include "service/CommunityAPIError.h"
#include "service/NetworkError.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tarnwick::APIError;
using tarnwick::CommunityAPIError;
using tarnwick::NetworkError;

namespace {

struct ReasonCase {
    int status;
    const char *text;
};

// Only 401, 403, 404 and 429 have a reason of their own, and 500 to 599 share "Server Error". Any
// other status in the table repeats its number as the reason, so 418 gives "418 HTTP 418 on ...".
// The pairs 499/500 and 599/600 fix both edges of the server range, while 0 and -1 show that
// values outside HTTP are still printed as they are.
TEST(APIError, TheTextNamesTheStatusItsReasonAndThePath) {
    const std::vector<ReasonCase> cases = {
        {0, "0 HTTP 0 on /v1/usage/quota"},           {200, "200 HTTP 200 on /v1/usage/quota"},
        {300, "300 HTTP 300 on /v1/usage/quota"},     {400, "400 HTTP 400 on /v1/usage/quota"},
        {401, "401 Unauthorized on /v1/usage/quota"}, {402, "402 HTTP 402 on /v1/usage/quota"},
        {403, "403 Forbidden on /v1/usage/quota"},    {404, "404 Not Found on /v1/usage/quota"},
        {418, "418 HTTP 418 on /v1/usage/quota"},     {429, "429 Rate Limited on /v1/usage/quota"},
        {499, "499 HTTP 499 on /v1/usage/quota"},     {500, "500 Server Error on /v1/usage/quota"},
        {503, "503 Server Error on /v1/usage/quota"}, {599, "599 Server Error on /v1/usage/quota"},
        {600, "600 HTTP 600 on /v1/usage/quota"},     {-1, "-1 HTTP -1 on /v1/usage/quota"},
    };
    for (const ReasonCase &entry : cases) {
        // EXPECT failures do not stop the loop, so the trace is what ties a failure to its row.
        SCOPED_TRACE(entry.status);
        const APIError error = APIError::httpError(entry.status, QStringLiteral("/v1/usage/quota"));
        EXPECT_EQ(error.kind(), APIError::Kind::httpError);
        EXPECT_EQ(error.statusCode(), entry.status);
        EXPECT_EQ(error.path(), "/v1/usage/quota");
        EXPECT_EQ(error.userText(), entry.text);
        EXPECT_STREQ(error.what(), entry.text);
    }
}

TEST(APIError, UserNotFoundHasItsOwnText) {
    const APIError error = APIError::userNotFound();
    EXPECT_EQ(error.kind(), APIError::Kind::userNotFound);
    EXPECT_EQ(error.userText(), "User not found");
    EXPECT_STREQ(error.what(), "User not found");
}

TEST(APIError, EqualWhenKindStatusAndPathAreEqual) {
    const QString path = QStringLiteral("/v1/api-keys");
    EXPECT_EQ(APIError::httpError(404, path), APIError::httpError(404, path));
    EXPECT_NE(APIError::httpError(404, path), APIError::httpError(403, path));
    EXPECT_NE(APIError::httpError(404, path), APIError::httpError(404, QStringLiteral("/v1/usage/quota")));
    EXPECT_NE(APIError::httpError(404, path), APIError::userNotFound());
    EXPECT_EQ(APIError::userNotFound(), APIError::userNotFound());
}

struct RefusalTextCase {
    int status;
    // nullopt means no message was given, which is a different input from a message that is
    // present but empty.
    std::optional<QString> message;
    const char *text;
};

// A non-empty message replaces the status text entirely, even for status 0. An empty one does not:
// 409 with QString() reads the same as 409 with nullopt.
TEST(CommunityAPIError, TheServicesMessageWinsOverTheTextOfTheStatus) {
    const std::vector<RefusalTextCase> cases = {
        {401, std::nullopt, "Sign in to Tarnwick again, then try once more."},
        {403, std::nullopt, "That library agent isn't yours to update."},
        {409, std::nullopt, "That name is taken, or you already have 3 waiting for review."},
        {409, QString(), "That name is taken, or you already have 3 waiting for review."},
        {409, QStringLiteral("Pick another name"), "Pick another name"},
        {429, std::nullopt, "That's 5 submissions in a day. Try again tomorrow."},
        {500, std::nullopt, "Tarnwick didn't take it (HTTP 500). Try again in a moment."},
        {0, std::nullopt, "Tarnwick didn't take it (HTTP 0). Try again in a moment."},
        {0, QStringLiteral("Sign in to Tarnwick first."), "Sign in to Tarnwick first."},
    };
    for (const RefusalTextCase &entry : cases) {
        SCOPED_TRACE(entry.status);
        const CommunityAPIError error(entry.status, entry.message);
        EXPECT_EQ(error.userText(), entry.text);
        EXPECT_STREQ(error.what(), entry.text);
    }
}

TEST(CommunityAPIError, EqualWhenEveryMemberIsEqual) {
    EXPECT_EQ(CommunityAPIError(409, QString("x"), QString("name")),
              CommunityAPIError(409, QString("x"), QString("name")));
    EXPECT_NE(CommunityAPIError(409, QString("x"), QString("name")), CommunityAPIError(409, QString("x")));
    // An absent message and an empty one compare unequal, although both produce the same 409 text
    // above. Equality looks at the stored members, not at the resulting sentence.
    EXPECT_NE(CommunityAPIError(409), CommunityAPIError(409, QString()));
    EXPECT_NE(CommunityAPIError(409), CommunityAPIError(429));
    const CommunityAPIError error(409, std::nullopt, QString("job"));
    EXPECT_EQ(error.status(), 409);
    EXPECT_FALSE(error.message());
    EXPECT_EQ(error.field(), QString("job"));
}

// invalidRequest() puts a fixed prefix before the reason in userText(), whereas an error built
// from a Qt reply code returns its text from what() unchanged.
TEST(NetworkError, ARefusedRequestSaysSo) {
    const NetworkError refused = NetworkError::invalidRequest(QStringLiteral("the key id is not usable"));
    EXPECT_TRUE(refused.isInvalidRequest());
    EXPECT_EQ(refused.userText(), "The request could not be made: the key id is not usable");
    const NetworkError lost(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
    EXPECT_FALSE(lost.isInvalidRequest());
    EXPECT_EQ(lost.code(), QNetworkReply::RemoteHostClosedError);
    EXPECT_STREQ(lost.what(), "Connection closed");
}

} // namespace
