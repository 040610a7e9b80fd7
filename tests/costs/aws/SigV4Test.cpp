// The request signer against the published Signature Version 4 suite (kept in tests/data/vectors) and its
// own rules for the requests this app sends.
#include "costs/aws/SigV4.h"
#include "costs/aws/AWSAPI.h"
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QtGlobal>

#include <map>

using namespace tarnwick;

namespace {

QString suiteDir() {
    return QStringLiteral(TARNWICK_TEST_VECTORS_DIR "/aws-sig-v4-test-suite");
}

const AWSCredentials suiteCredentials{QStringLiteral("AKIDEXAMPLE"),
                                      QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), std::nullopt,
                                      std::nullopt};
const QString suiteToken = QStringLiteral(
    "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwth"
    "Ax7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVXA"
    "kiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==");

QDateTime suiteTime() {
    return QDateTime(QDate(2015, 8, 30), QTime(12, 36), QTimeZone::utc());
}

// The cases whose expected forms follow rules this signer leaves out on purpose, with the reason.
const std::map<QString, const char *> &excludedCases() {
    static const std::map<QString, const char *> cases{
        {QStringLiteral("normalize-path/get-relative"), "the path is encoded once, never normalised"},
        {QStringLiteral("normalize-path/get-relative-relative"), "the path is encoded once, never normalised"},
        {QStringLiteral("normalize-path/get-slash"), "the path is encoded once, never normalised"},
        {QStringLiteral("normalize-path/get-slash-dot-slash"), "the path is encoded once, never normalised"},
        {QStringLiteral("normalize-path/get-slash-pointless-dot"), "the path is encoded once, never normalised"},
        {QStringLiteral("normalize-path/get-slashes"), "the path is encoded once, never normalised"},
        {QStringLiteral("get-header-key-duplicate"), "the header set is a map, one value per name"},
        {QStringLiteral("get-header-value-order"), "the header set is a map, one value per name"},
        {QStringLiteral("get-header-value-multiline"), "folded header lines are not unfolded"},
        {QStringLiteral("post-sts-token/post-sts-header-after"), "a session token is always signed"},
    };
    return cases;
}

// Cases whose own files disagree: their .sts and .authz were made from another request than their .req (no
// Content-Length, and for the second a "charset=utf8" that no file holds), so the .sts does not hash the .creq.
// Their canonical request is checked; the first one's .sreq (the request its .sts was made from) is signed too.
const std::map<QString, const char *> &inconsistentCases() {
    static const std::map<QString, const char *> cases{
        {QStringLiteral("post-x-www-form-urlencoded"), "the .sts and .authz sign the .sreq, without Content-Length"},
        {QStringLiteral("post-x-www-form-urlencoded-parameters"),
         "the .sts signs a Content-Type of charset=utf8 that no file of the case holds"},
    };
    return cases;
}

struct SuiteRequest {
    QString method;
    QUrl url;
    SigV4::Headers headers;
    QByteArray body;
};

// A .req file: the request line, "Name:value" header lines, an empty line and the body. The request target is
// percent-encoded into the URL (its path and its query separately), on the Host header's host.
SuiteRequest readRequest(const QByteArray &text) {
    SuiteRequest request;
    const qsizetype headerEnd = text.indexOf("\n\n");
    const QByteArray head = headerEnd < 0 ? text : text.left(headerEnd);
    request.body = headerEnd < 0 ? QByteArray() : text.mid(headerEnd + 2);
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.front();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    request.method = QString::fromUtf8(requestLine.left(firstSpace));
    const QByteArray target = requestLine.mid(firstSpace + 1, lastSpace - firstSpace - 1);
    QString host;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QString name = QString::fromUtf8(lines[i].left(colon));
        const QString value = QString::fromUtf8(lines[i].mid(colon + 1));
        request.headers.insert(name, value);
        if (name.toLower() == QLatin1String("host")) {
            host = value;
        }
    }
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    QByteArray encoded = path.toPercentEncoding("/");
    if (question >= 0) {
        encoded += '?' + target.mid(question + 1).toPercentEncoding("=&");
    }
    request.url = QUrl(QStringLiteral("https://") + host + QString::fromLatin1(encoded));
    return request;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Every case folder (one holding a .req of its own name), relative to the suite: "get-vanilla",
// "normalize-path/get-space", ...
QStringList suiteCases() {
    QStringList cases;
    const QDir root(suiteDir());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(root.filePath(name + QLatin1Char('/') + name + QStringLiteral(".req")))) {
            cases.append(name);
            continue;
        }
        const QDir group(root.filePath(name));
        for (const QString &inner : group.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            cases.append(name + QLatin1Char('/') + inner);
        }
    }
    cases.sort();
    return cases;
}

} // namespace

TEST(SigV4Suite, EveryCaseTheRulesCoverGivesItsCanonicalRequestStringToSignAndAuthorization) {
    const QStringList cases = suiteCases();
    ASSERT_EQ(cases.size(), 31) << "the suite was not found under " << suiteDir().toStdString();
    QSet<QString> seenExcluded;
    int passed = 0;
    for (const QString &name : cases) {
        if (excludedCases().count(name) != 0) {
            seenExcluded.insert(name);
            continue;
        }
        SCOPED_TRACE(name.toStdString());
        const QString base = suiteDir() + QLatin1Char('/') + name + QLatin1Char('/') + QFileInfo(name).fileName();
        const SuiteRequest request = readRequest(readFile(base + QStringLiteral(".req")));
        AWSCredentials credentials = suiteCredentials;
        if (name.startsWith(QLatin1String("post-sts-token/"))) {
            credentials.sessionToken = suiteToken;
        }
        const SigV4::Signature signature =
            SigV4::sign(request.method, request.url, request.headers, request.body, credentials,
                        QStringLiteral("us-east-1"), QStringLiteral("service"), suiteTime());
        const QByteArray canonical = readFile(base + QStringLiteral(".creq"));
        EXPECT_EQ(signature.canonicalRequest.toStdString(), canonical.toStdString());
        ++passed;
        if (inconsistentCases().count(name) != 0) {
            // Still so in the suite: if it is ever mended, this case belongs with the others.
            EXPECT_FALSE(
                readFile(base + QStringLiteral(".sts")).endsWith(platform::Crypto::sha256Hex(canonical).toLatin1()));
            continue;
        }
        EXPECT_EQ(signature.stringToSign.toStdString(), readFile(base + QStringLiteral(".sts")).toStdString());
        EXPECT_EQ(signature.authorization.toStdString(), readFile(base + QStringLiteral(".authz")).toStdString());
        EXPECT_EQ(signature.headers.value(QStringLiteral("Authorization")), signature.authorization);
    }
    EXPECT_EQ(seenExcluded.size(), qsizetype(excludedCases().size())) << "an excluded case is no longer in the suite";
    EXPECT_EQ(passed, 21);
}

TEST(SigV4Suite, TheFormCaseSignsTheRequestItsStringToSignWasMadeFrom) {
    const QString base = suiteDir() + QStringLiteral("/post-x-www-form-urlencoded/post-x-www-form-urlencoded");
    SuiteRequest request = readRequest(readFile(base + QStringLiteral(".sreq")));
    request.headers.remove(QStringLiteral("Authorization"));
    const SigV4::Signature signature =
        SigV4::sign(request.method, request.url, request.headers, request.body, suiteCredentials,
                    QStringLiteral("us-east-1"), QStringLiteral("service"), suiteTime());
    EXPECT_EQ(signature.stringToSign.toStdString(), readFile(base + QStringLiteral(".sts")).toStdString());
    EXPECT_EQ(signature.authorization.toStdString(), readFile(base + QStringLiteral(".authz")).toStdString());
}

namespace {

const AWSCredentials keys{QStringLiteral("AKIDEXAMPLE"), QStringLiteral("secret"), std::nullopt, std::nullopt};

SigV4::Signature signPost(const QString &url, const SigV4::Headers &headers, const AWSCredentials &credentials = keys,
                          const QByteArray &body = {}) {
    return SigV4::sign(QStringLiteral("POST"), QUrl(url), headers, body, credentials, QStringLiteral("us-east-1"),
                       QStringLiteral("ce"), suiteTime());
}

// The canonical request's signed-headers line (the one before the payload hash).
QString signedHeaders(const SigV4::Signature &signature) {
    const QStringList lines = signature.canonicalRequest.split(QLatin1Char('\n'));
    return lines.at(lines.size() - 2);
}

} // namespace

TEST(SigV4, CanonicalPathsAreEncodedOnceAndNeverEmpty) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("https://example.com/"), QStringLiteral("/")},
        {QStringLiteral("https://example.com"), QStringLiteral("/")},
        {QStringLiteral("https://example.com/a%20b/%7Ex"), QStringLiteral("/a%20b/~x")},
        {QStringLiteral("https://example.com/a%2Fb"), QStringLiteral("/a%2Fb")},
        {QStringLiteral("https://example.com/%E1%88%B4/"), QStringLiteral("/%E1%88%B4/")},
        {QStringLiteral("https://example.com//x/../y"), QStringLiteral("//x/../y")},
    };
    for (const auto &[url, expected] : cases) {
        EXPECT_EQ(SigV4::canonicalPath(QUrl(url)), expected) << url.toStdString();
    }
}

TEST(SigV4, CanonicalQueriesAreSortedByNameThenValue) {
    EXPECT_EQ(SigV4::canonicalQuery(QUrl(QStringLiteral("https://example.com/?b=2&a=&a=1"))),
              QStringLiteral("a=&a=1&b=2"));
    EXPECT_EQ(SigV4::canonicalQuery(QUrl(QStringLiteral("https://example.com/"))), QString());
    EXPECT_EQ(SigV4::canonicalQuery(QUrl(QStringLiteral("https://example.com/?k"))), QStringLiteral("k="));
    EXPECT_EQ(SigV4::canonicalQuery(QUrl(QStringLiteral("https://example.com/?a%20b=c%2Bd"))),
              QStringLiteral("a%20b=c%2Bd"));
}

TEST(SigV4, HostComesFromTheURLUnlessTheCallerGaveOne) {
    const SigV4::Signature withPort = signPost(QStringLiteral("https://example.com:99/"), {});
    EXPECT_EQ(withPort.headers.value(QStringLiteral("Host")), QStringLiteral("example.com:99"));
    EXPECT_TRUE(withPort.canonicalRequest.contains(QStringLiteral("\nhost:example.com:99\n")));

    const SigV4::Signature withoutPort = signPost(QStringLiteral("https://example.com/"), {});
    EXPECT_EQ(withoutPort.headers.value(QStringLiteral("Host")), QStringLiteral("example.com"));

    const SigV4::Signature callers =
        signPost(QStringLiteral("https://example.com/"), {{QStringLiteral("HOST"), QStringLiteral("other.example")}});
    EXPECT_FALSE(callers.headers.contains(QStringLiteral("Host")));
    EXPECT_EQ(callers.headers.value(QStringLiteral("HOST")), QStringLiteral("other.example"));
    EXPECT_TRUE(callers.canonicalRequest.contains(QStringLiteral("\nhost:other.example\n")));
    EXPECT_EQ(signedHeaders(callers), QStringLiteral("host;x-amz-date"));
}

TEST(SigV4, HeaderValuesAreSignedNormalisedAndSentRaw) {
    const SigV4::Signature signature =
        signPost(QStringLiteral("https://example.com/"), {{QStringLiteral("X-Test"), QStringLiteral("  a   b  ")}});
    EXPECT_TRUE(signature.canonicalRequest.contains(QStringLiteral("\nx-test:a b\n")));
    EXPECT_EQ(signature.headers.value(QStringLiteral("X-Test")), QStringLiteral("  a   b  "));
    EXPECT_EQ(SigV4::canonicalHeaderValue(QStringLiteral("\t a\tb \u00a0")), QStringLiteral("a\tb"));
}

TEST(SigV4, TheSessionTokenIsSentAndSignedOnlyWhenPresent) {
    const SigV4::Signature without = signPost(QStringLiteral("https://example.com/"), {});
    EXPECT_FALSE(without.headers.contains(QStringLiteral("X-Amz-Security-Token")));
    EXPECT_FALSE(without.canonicalRequest.contains(QStringLiteral("x-amz-security-token")));

    AWSCredentials temporary = keys;
    temporary.sessionToken = QStringLiteral("token-1");
    const SigV4::Signature with = signPost(QStringLiteral("https://example.com/"), {}, temporary);
    EXPECT_EQ(with.headers.value(QStringLiteral("X-Amz-Security-Token")), QStringLiteral("token-1"));
    EXPECT_EQ(signedHeaders(with), QStringLiteral("host;x-amz-date;x-amz-security-token"));
    EXPECT_NE(with.signature, without.signature);
}

TEST(SigV4, TheAppsRequestsSignTheirHeaderLists) {
    AWSCredentials temporary = keys;
    temporary.sessionToken = QStringLiteral("token-1");
    struct Case {
        SigV4::Headers headers;
        QString plain;
        QString withToken;
    };
    const QString json = QStringLiteral("content-type;host;x-amz-date;x-amz-target");
    const QString jsonWithToken = QStringLiteral("content-type;host;x-amz-date;x-amz-security-token;x-amz-target");
    const std::vector<Case> cases{
        {AWSAPI::jsonHeaders(QStringLiteral("AWSInsightsIndexService.GetCostAndUsage")), json, jsonWithToken},
        {AWSAPI::jsonHeaders(QStringLiteral("AWSOrganizationsV20161128.ListAccounts")), json, jsonWithToken},
        {AWSAPI::stsHeaders(), QStringLiteral("accept;content-type;host;x-amz-date"),
         QStringLiteral("accept;content-type;host;x-amz-date;x-amz-security-token")},
    };
    for (const Case &item : cases) {
        const SigV4::Signature plain = signPost(QStringLiteral("https://ce.us-east-1.amazonaws.com/"), item.headers);
        EXPECT_EQ(signedHeaders(plain), item.plain);
        EXPECT_TRUE(plain.authorization.contains(QStringLiteral("SignedHeaders=") + item.plain + QLatin1Char(',')));
        const SigV4::Signature withToken =
            signPost(QStringLiteral("https://ce.us-east-1.amazonaws.com/"), item.headers, temporary);
        EXPECT_EQ(signedHeaders(withToken), item.withToken);
    }
}

TEST(SigV4, TheSameInputsGiveTheSameSignatureAndTheTimeChangesIt) {
    const SigV4::Signature first = signPost(QStringLiteral("https://example.com/"), {}, keys, "{}");
    const SigV4::Signature again = signPost(QStringLiteral("https://example.com/"), {}, keys, "{}");
    EXPECT_EQ(first.authorization, again.authorization);
    const SigV4::Signature later =
        SigV4::sign(QStringLiteral("POST"), QUrl(QStringLiteral("https://example.com/")), {}, "{}", keys,
                    QStringLiteral("us-east-1"), QStringLiteral("ce"), suiteTime().addSecs(1));
    EXPECT_EQ(later.headers.value(QStringLiteral("X-Amz-Date")), QStringLiteral("20150830T123601Z"));
    EXPECT_NE(later.signature, first.signature);
}

TEST(SigV4, TheEmptyBodyHashesTheEmptyInput) {
    const SigV4::Signature signature = signPost(QStringLiteral("https://example.com/"), {});
    EXPECT_TRUE(signature.canonicalRequest.endsWith(
        QStringLiteral("\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")));
}

TEST(SigV4, TimestampsAreUTCWhateverTheMomentsZone) {
    const QDateTime local(QDate(2026, 5, 31), QTime(23, 30, 5), QTimeZone(-4 * 3600));
    EXPECT_EQ(SigV4::timestamps(local), QStringLiteral("20260601T033005Z"));
}

TEST(SigV4, PercentEncodingLeavesOnlyTheUnreservedCharacters) {
    EXPECT_EQ(SigV4::percentEncode("AZaz09-_.~"), QStringLiteral("AZaz09-_.~"));
    EXPECT_EQ(SigV4::percentEncode(" /+*=&\xc3\xa9"), QStringLiteral("%20%2F%2B%2A%3D%26%C3%A9"));
}
