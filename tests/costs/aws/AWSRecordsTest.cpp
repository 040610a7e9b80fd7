// The AWS login, credentials and error records, the UTC day key, and the readers of AWS's replies.
#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSClientError.h"
#include "costs/aws/AWSConnection.h"
#include "costs/aws/AWSCredentials.h"
#include "costs/aws/CostDates.h"
#include "service/WireJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDebug>
#include <QTimeZone>

#include <sstream>

using namespace tarnwick;
using Kind = AWSClientError::Kind;

namespace {

// Syntax and shape are checked in two steps: the text is parsed first, then read as a record,
// which is where the DecodingErrors expected below arise.
AWSConnection decode(const char *text) {
    return wire::record<AWSConnection>(wire::parse(text));
}

} // namespace

TEST(AWSConnectionJson, ReadsEachKindIgnoringUnknownMembersAtBothLevels) {
    // The region inside the profile and the member beside it are both passed over, so the result
    // equals a login made from the name alone.
    EXPECT_EQ(decode(R"({"profile":{"name":"dev","region":"eu-west-1"},"extra":1})"), AWSConnection::profile("dev"));
    EXPECT_EQ(decode(R"({"accessKeys":{"id":"x"},"other":[]})"), AWSConnection::accessKeys());
    // An empty name is still read as a profile; this reader does not judge names.
    EXPECT_EQ(decode(R"({"profile":{"name":""}})"), AWSConnection::profile(""));
}

TEST(AWSConnectionJson, RefusesObjectsWithoutExactlyOneKindAndValuesOfTheWrongShape) {
    // No kind, two kinds, and a member that is no kind. Unknown members are not counted, so the
    // last has zero kinds although the object has one key.
    for (const char *text : {"{}", R"({"profile":{"name":"dev"},"accessKeys":{}})", R"({"other":{}})"}) {
        try {
            decode(text);
            // Reached only when decode returns, so a missing exception fails the test instead of
            // passing unseen.
            ADD_FAILURE() << text << " decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::wrongType) << text;
            EXPECT_EQ(error.detail(), QStringLiteral("Invalid number of keys found, expected one.")) << text;
        }
    }
    // Here the kind is right but its value is not: a bool or text instead of an object, a name
    // that is missing or a number, and a list at the top.
    for (const char *text :
         {R"({"accessKeys":true})", R"({"profile":"dev"})", R"({"profile":{}})", R"({"profile":{"name":3}})", "[]"}) {
        EXPECT_THROW(decode(text), DecodingError) << text;
    }
}

TEST(AWSConnectionJson, WritesTheListInOrderAndReadsItBack) {
    const std::vector<AWSConnection> logins{AWSConnection::profile("billing"), AWSConnection::accessKeys()};
    const nlohmann::json json = logins;
    // A login by access keys has nothing to store, yet it is written with an empty object so that
    // both kinds have the same form. The reader insists on it too, as it refuses true in that
    // place.
    EXPECT_EQ(json.dump(), R"([{"profile":{"name":"billing"}},{"accessKeys":{}}])");
    EXPECT_EQ(wire::listOf<AWSConnection>(json), logins);
}

TEST(AWSConnection, ProfilesAreComparedExactlyAndKeyLookups) {
    EXPECT_NE(AWSConnection::profile("Dev"), AWSConnection::profile("dev"));
    // The kind takes part in the comparison, so a profile with an empty name does not pass for the
    // access keys.
    EXPECT_NE(AWSConnection::profile(""), AWSConnection::accessKeys());
    // A default-made login is the access-key one, so code that leaves the value unset gets that
    // kind.
    EXPECT_EQ(AWSConnection::accessKeys(), AWSConnection());
    // Two names that differ in case alone must stay two keys. This needs the hash and the
    // comparison to agree on what is equal.
    QHash<AWSConnection, int> byLogin{{AWSConnection::profile("Dev"), 1}, {AWSConnection::profile("dev"), 2}};
    EXPECT_EQ(byLogin.value(AWSConnection::profile("dev")), 2);
    // QHash and the standard containers use different hash functions, so the standard one is
    // checked on its own: equal values, made separately, must hash alike.
    EXPECT_EQ(std::hash<AWSConnection>()(AWSConnection::profile("a")),
              std::hash<AWSConnection>()(AWSConnection::profile("a")));
}

TEST(AWSCredentials, PrintOnlyTheRedactedTextEverywhere) {
    // Four characters of the key id are shown, enough to tell keys apart; nothing of the secret
    // appears, not even its length.
    const AWSCredentials longLived{"AKIAEXAMPLEKEY", "very-secret-value", std::nullopt, std::nullopt};
    EXPECT_EQ(longLived.description(), QStringLiteral("AWSCredentials(AKIA…, secret redacted)"));

    // An id shorter than four characters is shown as far as it goes, with the same ellipsis.
    const AWSCredentials shortId{"AKI", "very-secret-value", std::nullopt, std::nullopt};
    EXPECT_EQ(shortId.description(), QStringLiteral("AWSCredentials(AKI…, secret redacted)"));

    // The expiry is given one hour ahead of UTC, so 19:00 has to print as 18:00 +0000.
    const AWSCredentials temporary{"ASIAEXAMPLE", "very-secret-value", QStringLiteral("session-token-value"),
                                   QDateTime(QDate(2026, 3, 1), QTime(19, 0), QTimeZone(3600))};
    const QString expected =
        QStringLiteral("AWSCredentials(ASIA…, secret redacted, token redacted expires 2026-03-01 18:00:00 +0000)");
    EXPECT_EQ(temporary.description(), expected);

    std::ostringstream streamed;
    // Streams, QDebug and GoogleTest each reach the value by a path of their own, and any of them
    // could print the fields if it lacked the redacting form.
    streamed << temporary;
    QString debugged;
    // The QDebug is a temporary, so its text is complete once this statement ends; nospace keeps
    // separators out of it.
    QDebug(&debugged).nospace() << temporary;
    // This is the text GoogleTest puts into the message of a failed comparison, which often ends
    // up in build logs.
    const std::string printed = testing::PrintToString(temporary);
    for (const std::string &text : {streamed.str(), debugged.toStdString(), printed}) {
        EXPECT_EQ(text, expected.toStdString());
        // Follows from the exact match above as long as the expected text is right. It stays as a
        // guard should somebody change that text.
        EXPECT_EQ(text.find("very-secret-value"), std::string::npos);
        EXPECT_EQ(text.find("session-token-value"), std::string::npos);
    }
}

TEST(AWSClientError, CodesMapToTheirErrors) {
    struct Case {
        const char *code;
        const char *message;
        AWSClientError expected;
    };
    // Codes are matched with their case, so "accessdenied" falls through to a plain service error
    // that keeps code and message. The wording of an AccessDenied message is searched without
    // regard to case, and if it speaks of Cost Explorer not being enabled, that error wins over
    // the denial.
    const std::vector<Case> cases{
        {"AccessDeniedException", "User is not authorized", AWSClientError::accessDenied("User is not authorized")},
        {"AccessDenied", "This account is Not Enabled For Cost Explorer yet", AWSClientError::costExplorerNotEnabled()},
        {"DataUnavailableException", "", AWSClientError::costExplorerNotEnabled()},
        {"UnrecognizedClientException", "", AWSClientError::credentialsInvalid()},
        {"InvalidClientTokenId", "", AWSClientError::credentialsInvalid()},
        {"SignatureDoesNotMatch", "", AWSClientError::credentialsInvalid()},
        {"InvalidSignatureException", "", AWSClientError::credentialsInvalid()},
        // An expired session token asks for a new sign-in, not for new keys.
        {"ExpiredToken", "The security token included in the request is expired",
         AWSClientError::service("ExpiredToken", "The security token included in the request is expired")},
        {"ExpiredTokenException", "gone", AWSClientError::service("ExpiredTokenException", "gone")},
        {"accessdenied", "m", AWSClientError::service("accessdenied", "m")},
        {"ThrottlingException", "Rate exceeded", AWSClientError::service("ThrottlingException", "Rate exceeded")},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(AWSClientError::fromCode(item.code, item.message), item.expected) << item.code;
    }
}

TEST(AWSClientError, RejectedCredentialsAreTheRefusedKeysAndExpiredTokens) {
    EXPECT_TRUE(AWSClientError::rejectsCredentials(AWSClientError::credentialsInvalid()));
    // fromCode leaves expired tokens as service errors, so they have to be recognised by their
    // code here.
    EXPECT_TRUE(AWSClientError::rejectsCredentials(AWSClientError::service("ExpiredToken", "")));
    EXPECT_TRUE(AWSClientError::rejectsCredentials(AWSClientError::service("ExpiredTokenException", "")));
    EXPECT_FALSE(AWSClientError::rejectsCredentials(AWSClientError::service("ThrottlingException", "")));
    // The word stands in the message of a denial, not in a code, so it must not count.
    EXPECT_FALSE(AWSClientError::rejectsCredentials(AWSClientError::accessDenied("ExpiredToken")));
    EXPECT_FALSE(AWSClientError::rejectsCredentials(AWSClientError::network()));
}

TEST(CostDates, DayKeysAreTakenInUTC) {
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 5, 4), QTime(0, 0), QTimeZone::utc())), QStringLiteral("2026-05-04"));
    // 23:30 on 31 May four hours behind UTC is already June in UTC.
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 5, 31), QTime(23, 30), QTimeZone(-4 * 3600))), QStringLiteral("2026-06-01"));
    // Years are padded to four digits, which keeps the keys equally long and their text order the
    // same as their date order.
    EXPECT_EQ(dayKey(QDateTime(QDate(999, 1, 2), QTime(0, 0), QTimeZone::utc())), QStringLiteral("0999-01-02"));
    const UtcCalendar::Parts parts =
        utcCalendar().parts(QDateTime(QDate(2026, 1, 3), QTime(1, 2, 3), QTimeZone(2 * 3600)));
    // 01:02:03 on 3 January, two hours ahead of UTC, is 23:02:03 on the 2nd, so the day changes
    // along with the hour.
    EXPECT_EQ(std::vector<int>({parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second}),
              std::vector<int>({2026, 1, 2, 23, 2, 3}));
    // 2028 is a leap year, hence 29. A month that does not exist gives 0 instead of being carried
    // into the next year.
    EXPECT_EQ(utcCalendar().daysInMonth(2028, 2), 29);
    EXPECT_EQ(utcCalendar().daysInMonth(2026, 13), 0);
    EXPECT_EQ(utcCalendar().startOfDay(2026, 2, 1), QDateTime(QDate(2026, 2, 1), QTime(0, 0), QTimeZone::utc()));
    // 30 February gives an invalid time and is not rolled over into March.
    EXPECT_FALSE(utcCalendar().startOfDay(2026, 2, 30).isValid());
}

TEST(AWSAPIRules, DayTextsHaveTheFormOnly) {
    // Four, two and two digits with dashes between are enough. Month 13 and day 40 pass, so a
    // caller cannot conclude from this check that the date exists.
    for (const char *text : {"2026-05-01", "2026-13-40", "0000-00-00"}) {
        EXPECT_TRUE(AWSAPI::isDayText(text)) << text;
    }
    // The Arabic-Indic digits are digits to Unicode, but just 0 to 9 are accepted. The other texts
    // miss a digit or a dash, or have one too many.
    for (const char *text : {"2026-5-01", "2026-05-01-", "20260501", "", "2026-05-0a", "2026-05-\u0661\u0662",
                             "2026--05-01", " 2026-05-01"}) {
        EXPECT_FALSE(AWSAPI::isDayText(QString::fromUtf8(text))) << text;
    }
}

TEST(AWSAPIRules, AmountsAreWholeFiniteNumbers) {
    // The whole text has to be the number, without spaces around it. The spellings of infinity and
    // NaN are refused, and so is 1e999, which is beyond the largest double (about 1.8e308).
    const std::vector<std::pair<const char *, std::optional<double>>> cases{
        {"12.5", 12.5},
        {"0", 0.0},
        {"-3", -3.0},
        {"1e3", 1000.0},
        {"+2.5", 2.5},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"+-1", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        // Compared as optionals, so that "0" has to give a real zero and not the missing value.
        EXPECT_EQ(AWSAPI::amountValue(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(AWSAPIRules, ErrorCodesAreNormalisedToTheirBareName) {
    // What remains is the part after the last # and before the first colon, trimmed:
    // "a#b#Name:x:y" leaves "Name". An empty code stays empty.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"com.amazon.coral.service#UnrecognizedClientException", "UnrecognizedClientException"},
        {"ThrottlingException:http://internal.amazon.com/coral/", "ThrottlingException"},
        {"a#b#Name:x:y", "Name"},
        {" \tName\t ", "Name"},
        {"", ""},
    };
    for (const auto &[code, expected] : cases) {
        EXPECT_EQ(AWSAPI::normalizeErrorCode(code), QString::fromUtf8(expected)) << code;
    }
}

TEST(AWSAPIRules, XmlValuesAreTheTextBetweenTheFirstTags) {
    EXPECT_EQ(AWSAPI::xmlValue("Code", "<Error><Code>\n  InvalidClientTokenId \n</Code></Error>"),
              QStringLiteral("InvalidClientTokenId"));
    // With two elements of one name the first counts.
    EXPECT_EQ(AWSAPI::xmlValue("Code", "<Code>a</Code><Code>b</Code>"), QStringLiteral("a"));
    // The opening tag is matched literally, so one with attributes is not found.
    EXPECT_EQ(AWSAPI::xmlValue("Code", "<Code a=\"1\">x</Code>"), std::nullopt);
    // A closing tag counts only behind the opening one; here none follows.
    EXPECT_EQ(AWSAPI::xmlValue("Code", "</Code><Code>x"), std::nullopt);
    // An empty element is found and gives empty text, which differs from the missing value of a
    // tag that is not there.
    EXPECT_EQ(AWSAPI::xmlValue("Code", "<Code></Code>"), QString());
}

TEST(AWSAPIRules, ErrorRepliesAreRead) {
    struct Case {
        int status;
        // The error type sent beside the body, or nullopt when the reply had none.
        std::optional<QByteArray> errorType;
        QByteArray body;
        AWSClientError expected;
    };
    // The code is looked for in the body first, as JSON at the top level, inside "Error", or as
    // XML, and then in errorType; FromBody over FromHeader fixes that order. "message" goes before
    // "Message". A message without a code is kept under the status, as with "Internal server
    // error", while a code without a message leaves the message empty. "Try again later" is added
    // for 429 and the 5xx replies, not for 400 or 403.
    const std::vector<Case> cases{
        {400, std::nullopt, R"({"__type":"com.amazon.coral.service#UnrecognizedClientException","message":"bad"})",
         AWSClientError::credentialsInvalid()},
        {403, std::nullopt,
         "<ErrorResponse><Error><Type>Sender</Type><Code>InvalidClientTokenId</Code><Message>The security token "
         "included in the request is invalid.</Message></Error></ErrorResponse>",
         AWSClientError::credentialsInvalid()},
        {400, std::nullopt,
         "<Error><Code>AccessDenied</Code><Message>User not enabled for cost explorer access</Message></Error>",
         AWSClientError::costExplorerNotEnabled()},
        {400, std::nullopt, R"({"__type":"AccessDeniedException","Message":"no"})", AWSClientError::accessDenied("no")},
        {400, std::nullopt, R"({"Error":{"Code":"Throttling","Message":"slow down"}})",
         AWSClientError::service("Throttling", "slow down")},
        {400, std::nullopt, R"({"code":"LimitExceededException","message":"lower","Message":"upper"})",
         AWSClientError::service("LimitExceededException", "lower")},
        // Without AWS's own code or message the body is a proxy's, never shown: a sentence names the status.
        {503, std::nullopt, "",
         AWSClientError::service("HTTP 503", "AWS answered with an error (503). Try again later.")},
        {403, std::nullopt, "Forbidden", AWSClientError::service("HTTP 403", "AWS answered with an error (403).")},
        {500, std::nullopt, QByteArray(400, 'x'),
         AWSClientError::service("HTTP 500", "AWS answered with an error (500). Try again later.")},
        {502, std::nullopt, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
         AWSClientError::service("HTTP 502", "AWS answered with an error (502). Try again later.")},
        {429, std::nullopt, "{}",
         AWSClientError::service("HTTP 429", "AWS answered with an error (429). Try again later.")},
        {502, std::nullopt, R"({"message":"Internal server error"})",
         AWSClientError::service("HTTP 502", "Internal server error")},
        {400, QByteArray("ThrottlingException:http://internal.amazon.com/coral/com.amazon.coral.service/"), "{}",
         AWSClientError::service("ThrottlingException", "")},
        {400, QByteArray("FromHeader"), R"({"__type":"FromBody"})", AWSClientError::service("FromBody", "")},
        {400, std::nullopt, R"({"__type":"ExpiredTokenException","message":"expired"})",
         AWSClientError::service("ExpiredTokenException", "expired")},
        {400, std::nullopt, "[1,2]", AWSClientError::service("HTTP 400", "AWS answered with an error (400).")},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(AWSAPI::readError(item.status, item.errorType, item.body), item.expected) << item.body.toStdString();
    }
}

TEST(AWSAPIRules, ServerErrorsAndThrottlingAreWorthASecondTry) {
    struct Case {
        int status;
        AWSClientError error;
        bool retried;
    };
    // Either the status or the code can earn a retry: 429 and 500 to 599 do so whatever the code,
    // as 503 with a named code shows, while a 400 needs one of the throttling codes. 499 and 600
    // lie just outside the range. Expired tokens and refused keys are not retried, since the same
    // request would fail again.
    const std::vector<Case> cases{
        {500, AWSClientError::service("HTTP 500", ""), true},
        {502, AWSClientError::service("HTTP 502", ""), true},
        {599, AWSClientError::service("HTTP 599", ""), true},
        {503, AWSClientError::service("ServiceUnavailableException", "busy"), true},
        {429, AWSClientError::service("HTTP 429", ""), true},
        {400, AWSClientError::service("ThrottlingException", "Rate exceeded"), true},
        {400, AWSClientError::service("Throttling", "Rate exceeded"), true},
        {400, AWSClientError::service("TooManyRequestsException", ""), true},
        {400, AWSClientError::service("LimitExceededException", ""), true},
        {400, AWSClientError::service("RequestLimitExceeded", ""), true},
        {400, AWSClientError::service("ValidationException", ""), false},
        {400, AWSClientError::service("ExpiredTokenException", ""), false},
        {400, AWSClientError::accessDenied("no"), false},
        {403, AWSClientError::credentialsInvalid(), false},
        {404, AWSClientError::service("HTTP 404", ""), false},
        {499, AWSClientError::service("HTTP 499", ""), false},
        {600, AWSClientError::service("HTTP 600", ""), false},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(AWSAPI::isRetryable(item.status, item.error), item.retried)
            << item.status << " " << item.error.debugText().toStdString();
    }
    // Three pauses, each twice the one before, add up to seven seconds of waiting at most.
    EXPECT_EQ(AWSAPI::retryPauses, (std::array<std::chrono::milliseconds, 3>{
                                       std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}));
}

TEST(AWSAPIReaders, CostRowsSkipIncompleteGroupsAndDefaultTheirFields) {
    // The groups are broken in different ways to separate two outcomes. A group without a first
    // key or without UnblendedCost gives no row; one whose amount cannot be read, be it text, NaN,
    // too large or a bare number instead of text, keeps its row with amount 0.
    const QByteArray body = R"({
      "ResultsByTime": [
        {"TimePeriod": {"Start": "2026-04-01", "End": "2026-05-01"}, "Estimated": false, "Groups": [
          {"Keys": ["111111111111"], "Metrics": {"UnblendedCost": {"Amount": "12.5", "Unit": "EUR"}}},
          {"Metrics": {"UnblendedCost": {"Amount": "1"}}},
          {"Keys": [], "Metrics": {"UnblendedCost": {"Amount": "1"}}},
          {"Keys": ["222222222222"], "Metrics": {"BlendedCost": {"Amount": "1"}}},
          {"Keys": ["333333333333"], "Metrics": {"UnblendedCost": {"Amount": "lots"}}},
          {"Keys": ["444444444444"], "Metrics": {"UnblendedCost": {"Amount": "NaN"}}},
          {"Keys": ["555555555555"], "Metrics": {"UnblendedCost": {"Amount": "1e999"}}},
          {"Keys": ["666666666666"], "Metrics": {"UnblendedCost": {"Amount": 4}}}
        ]},
        {"Estimated": true, "Groups": [
          {"Keys": ["777777777777", "x"], "Metrics": {"UnblendedCost": {"Amount": "Infinity"}}}
        ]},
        "not an object",
        {"TimePeriod": {"Start": "2026-06-01"}}
      ],
      "NextPageToken": ""
    })";
    const AWSAPI::CostPage page = AWSAPI::readCostRows(body);
    // Of the eight groups in the first period three are dropped, which leaves five rows, and the
    // second period adds one. A missing unit becomes USD and a missing start empty text; of two
    // keys the first is the account. The entry that is no object and the period without groups add
    // nothing.
    const std::vector<AWSCostRow> expected{
        {"2026-04-01", "111111111111", 12.5, "EUR", false}, {"2026-04-01", "333333333333", 0, "USD", false},
        {"2026-04-01", "444444444444", 0, "USD", false},    {"2026-04-01", "555555555555", 0, "USD", false},
        {"2026-04-01", "666666666666", 0, "USD", false},    {"", "777777777777", 0, "USD", true},
    };
    EXPECT_EQ(page.rows, expected);
    // An empty token means that there is no further page. Passed on as a token, it would ask for
    // one more.
    EXPECT_EQ(page.nextPageToken, std::nullopt);
    EXPECT_EQ(AWSAPI::readCostRows(R"({"NextPageToken":"t2"})").nextPageToken, QStringLiteral("t2"));
    // A list of the wrong type reads as no rows; only a body that is no object at all is an error.
    EXPECT_TRUE(AWSAPI::readCostRows(R"({"ResultsByTime":{}})").rows.empty());
}

TEST(AWSAPIReaders, RepliesThatAreNoObjectAreUnreadable) {
    // The code is the same for the three services, and the sentence names the one that answered,
    // so a reader that reports the wrong service fails here.
    const AWSClientError costs =
        AWSClientError::service("UnreadableResponse", "Cost Explorer sent a response Tarnwick can't read.");
    const AWSClientError organizations =
        AWSClientError::service("UnreadableResponse", "Organizations sent a response Tarnwick can't read.");
    const AWSClientError sts =
        AWSClientError::service("UnreadableResponse", "STS sent a response Tarnwick can't read.");
    // No body, a list, XML, and JSON that breaks off in the middle.
    for (const QByteArray &body : {QByteArray(), QByteArray("[]"), QByteArray("<x/>"), QByteArray("{\"a\":")}) {
        try {
            AWSAPI::readCostRows(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const AWSClientError &error) {
            EXPECT_EQ(error, costs);
        }
        try {
            AWSAPI::readAccounts(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const AWSClientError &error) {
            EXPECT_EQ(error, organizations);
        }
    }
    // This reader is stricter than the two above: even a proper object is refused when the account
    // id is missing, empty or not text, because there is nothing else to return.
    for (const QByteArray &body : {QByteArray("{}"), QByteArray(R"({"Organization":{"MasterAccountId":""}})"),
                                   QByteArray(R"({"Organization":{"MasterAccountId":1}})"), QByteArray("x")}) {
        try {
            AWSAPI::readOrganization(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const AWSClientError &error) {
            EXPECT_EQ(error, organizations);
        }
    }
    // Both the account and the ARN are required. The second and third bodies carry an account
    // alone, once as JSON and once as XML.
    for (const QByteArray &body :
         {QByteArray("{}"), QByteArray(R"({"GetCallerIdentityResponse":{"GetCallerIdentityResult":{"Account":"1"}}})"),
          QByteArray("<Account>1</Account>"), QByteArray()}) {
        try {
            AWSAPI::readCallerIdentity(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const AWSClientError &error) {
            EXPECT_EQ(error, sts);
        }
    }
}

TEST(AWSAPIReaders, AccountsOrganizationAndIdentityAreRead) {
    // An entry counts only when id and name are both text, which drops the second, third and
    // fifth. The id "1" comes twice, and the later name, "uno", replaces the first.
    const AWSAPI::AccountsPage page = AWSAPI::readAccounts(R"({"Accounts":[
        {"Id":"1","Name":"one"},{"Id":"2"},{"Name":"x"},{"Id":"1","Name":"uno"},{"Id":3,"Name":"three"}],
        "NextToken":"n"})");
    EXPECT_EQ(page.names, (QMap<QString, QString>{{"1", "uno"}}));
    EXPECT_EQ(page.nextToken, QStringLiteral("n"));
    // A reply without an account list is still a valid page, and its empty token ends the paging
    // as it does for the costs.
    EXPECT_EQ(AWSAPI::readAccounts(R"({"NextToken":""})").nextToken, std::nullopt);

    EXPECT_EQ(AWSAPI::readOrganization(R"({"Organization":{"MasterAccountId":"999"}})"), QStringLiteral("999"));

    const AWSAPI::CallerIdentity expected{"123456789012", "arn:aws:iam::123456789012:user/me"};
    EXPECT_EQ(AWSAPI::readCallerIdentity(R"({"GetCallerIdentityResponse":{"GetCallerIdentityResult":
        {"Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"}}})"),
              expected);
    // The same identity as XML, with the ARN ahead of the account: values are found by tag, so
    // their order does not matter.
    EXPECT_EQ(AWSAPI::readCallerIdentity("<GetCallerIdentityResponse><GetCallerIdentityResult><Arn>"
                                         "arn:aws:iam::123456789012:user/me</Arn><Account>123456789012</Account>"
                                         "</GetCallerIdentityResult></GetCallerIdentityResponse>"),
              expected);
}

TEST(AWSAPIRules, TheCostAndUsageBodyIsCompactAndSorted) {
    // The comparison is byte for byte, so spaces or another member order would fail it. Members
    // are sorted by name at each level, which is why End stands before Start.
    EXPECT_EQ(AWSAPI::costAndUsageBody("2026-04-01", "2026-06-01", std::nullopt),
              QByteArray(R"({"Granularity":"MONTHLY","GroupBy":[{"Key":"LINKED_ACCOUNT","Type":"DIMENSION"}],)"
                         R"("Metrics":["UnblendedCost"],"TimePeriod":{"End":"2026-06-01","Start":"2026-04-01"}})"));
    // The token takes its sorted place between Metrics and TimePeriod. Without one the member is
    // left out altogether, as above, and not sent as null.
    EXPECT_EQ(AWSAPI::costAndUsageBody("2026-04-01", "2026-06-01", QStringLiteral("tok")),
              QByteArray(R"({"Granularity":"MONTHLY","GroupBy":[{"Key":"LINKED_ACCOUNT","Type":"DIMENSION"}],)"
                         R"("Metrics":["UnblendedCost"],"NextPageToken":"tok",)"
                         R"("TimePeriod":{"End":"2026-06-01","Start":"2026-04-01"}})"));
}
