// The web sign-in's steps and token requests, against a scripted web session and a fake token endpoint.
#include "service/AuthService.h"
#include "app/AppIdentity.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/DecodingError.h"
#include "service/ErrorText.h"
#include "service/NetworkError.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using tarnwick::AuthError;
using tarnwick::AuthService;
using tarnwick::CallbackResult;
using tarnwick::DecodingError;
using tarnwick::NetworkError;
using tarnwick::WebAuthSession;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The value has 26 lowercase letters and digits, the form the endpoint test below demands of the
// built-in ID. Nothing in it needs escaping, so tests can join it unchanged into both the login
// URL and a form body.
const QString clientID = QStringLiteral("q8w2e4r6t1y3u5i7o9p0a2s4d6");

// A web session whose "browser" answers at once: with the URL `answer` makes from the login URL, or
// with `error`.
class ScriptedSession : public WebAuthSession {
public:
    // Receives the login URL so that a test can copy the attempt's state into the callback. While
    // it is unset, authenticate() finishes with an empty QUrl.
    std::function<QUrl(const QUrl &)> answer;
    // Takes precedence over `answer`: while it is set, `answer` is not called. A test that goes on
    // to use `answer` has to put this back to nullptr first.
    std::exception_ptr error;
    // One entry per authenticate() call, at the same index as in `schemes`. Both are filled before
    // `error` is looked at, so failed attempts are recorded too.
    QList<QUrl> opened;
    QStringList schemes;
    int cancels = 0;

    // The co_return makes this a coroutine, so an exception rethrown inside it is stored in the
    // task and reaches the caller when the task is awaited, as with a real session that fails
    // later. The parameters are taken by value because a coroutine's frame copies values but would
    // keep only a reference to the caller's temporaries.
    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override {
        opened.append(url);
        schemes.append(callbackScheme);
        if (error) {
            std::rethrow_exception(error);
        }
        co_return answer ? answer(url) : QUrl();
    }
    void cancel() override { ++cancels; }
};

// Each sign-in sends its own state, so a scripted callback can't use a fixed one and has to read
// it from the login URL. Full decoding gives the plain text, which the callbacks below append as
// it stands.
QString stateOf(const QUrl &loginURL) {
    return QUrlQuery(loginURL).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

// The id token's payload is only read, never verified: any header and signature do.
QString idTokenWith(const QByteArray &payload) {
    // The pieces are joined by dots, and the payload uses the URL-safe alphabet without trailing
    // equals signs, as a JSON Web Token does. A test can therefore choose the exact payload bytes,
    // including ones that are not JSON.
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// Builds the JSON by joining text with no escaping, so a token passed in must hold no quote or
// backslash. nullopt leaves the refresh_token key out altogether, whereas an empty QString writes
// the key with the value "". The tests use both forms.
QByteArray tokenReply(const QString &idToken, std::optional<QString> refreshToken) {
    QByteArray body = "{\"id_token\":\"" + idToken.toUtf8() + "\",\"access_token\":\"access-1\",";
    if (refreshToken) {
        body += "\"refresh_token\":\"" + refreshToken->toUtf8() + "\",";
    }
    body += "\"expires_in\":3600,\"token_type\":\"Bearer\"}";
    return body;
}

// Headers the network layer adds on its own to every request; everything else was set by the app.
const QSet<QByteArray> transportHeaders{
    "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};

// Joins the service under test to the local server and the scripted session. Tests set `session`
// and the server's routes after construction, and `auth` sees those changes because it works with
// the same objects.
class AuthServiceTest : public ::testing::Test {
protected:
    TempHome home;
    FakeHttpServer server;
    QNetworkAccessManager network;
    ScriptedSession session;
    // Has to stay the last data member: its initialiser calls endpoints(), which reads the
    // server's URL, and it is handed `network` and `session`. Members are built in the order of
    // declaration, so moving it up would use objects that don't exist yet.
    AuthService auth{network, session, endpoints()};

    // Both addresses lie on the fake server, so a request to the login page would show up in its
    // records as well. Tests use that when they check that server.requests() is empty or holds a
    // single entry.
    AuthService::Endpoints endpoints() const {
        return {QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                QUrl(server.url().toString() + QStringLiteral("/oauth2/token")), clientID};
    }

    // Collects the header names that are not in transportHeaders and demands that exactly one is
    // left. Because a list is compared and not a set, a Content-Type reported twice fails too. The
    // names are matched byte for byte against lowercase text.
    void expectOnlyContentTypeSet(const RecordedRequest &request) {
        QList<QByteArray> own;
        for (const QByteArray &name : request.headerNames()) {
            if (!transportHeaders.contains(name)) {
                own.append(name);
            }
        }
        EXPECT_EQ(own, QList<QByteArray>{"content-type"});
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // The app never names itself on these requests (the network layer's placeholder is not ours).
        EXPECT_FALSE(request.header("User-Agent").startsWith("Tarnwick/")) << request.header("User-Agent").data();
        EXPECT_NE(request.header("User-Agent"), tarnwick::AppIdentity::userAgent().toUtf8());
        // The token endpoint identifies the app by the client_id in the form body, so a request
        // must carry neither a bearer token nor an API key in its headers.
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_FALSE(request.hasHeader("x-api-key"));
    }
};

// Gives back the kind alone, so a status stored in the error has to be compared separately. An
// exception of another type is not caught here and fails the calling test with its own message.
template <typename Call> AuthError::Kind authErrorOf(Call call) {
    try {
        call();
    } catch (const AuthError &error) {
        return error.kind();
    }
    // Kind has no value to return for a call that succeeded. Throwing a different type makes such
    // a call fail the test instead of being compared as some kind.
    throw std::logic_error("no AuthError was thrown");
}

} // namespace

// The pair comes from the PKCE standard, RFC 7636: the challenge is the SHA-256 of the verifier's
// ASCII text in unpadded Base64url. A fixed pair pins down the hash, the alphabet and the missing
// padding together, which a check against the function's own output could not.
TEST(AuthServicePkce, TheChallengeOfTheRfcExample) {
    EXPECT_EQ(AuthService::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(AuthServicePkce, VerifiersAndStatesAreUrlSafeAndNeverRepeat) {
    // Unpadded Base64url of 32 bytes has 43 characters: 256 bits at 6 bits each make 42.67,
    // rounded up. A SHA-256 digest is also 32 bytes long, so the same pattern fits the challenges.
    // RFC 7636 accepts verifiers of 43 to 128 characters.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString value = AuthService::randomURLSafeString();
        EXPECT_TRUE(form.match(value).hasMatch()) << value.toStdString();
        seen.insert(value);
        const QString challenge = AuthService::codeChallenge(value);
        EXPECT_TRUE(form.match(challenge).hasMatch()) << challenge.toStdString();
    }
    // A set drops repeats, so it reaches 500 entries only if all 500 values differ.
    EXPECT_EQ(seen.size(), 500);
}

TEST_F(AuthServiceTest, TheLoginUrlCarriesItsFiveItemsInOrder) {
    const QUrl url =
        auth.loginURL(QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"), QStringLiteral("st_ate-1"));
    // Compares the encoded text, so the order of the items and their escaping are fixed as well.
    // The colon and slashes of redirect_uri stay as they are, since a URL's query may contain
    // them; the form body of the token request escapes the same text as %3A and %2F.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              server.url().toString() + QStringLiteral("/auth/login?desktop=1&client_id=") + clientID +
                  QStringLiteral("&redirect_uri=tarnwick://auth/callback&state=st_ate-1"
                                 "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // An ASSERT, because the at() calls below need five items and must not run on a shorter list.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items.at(0), std::make_pair(QStringLiteral("desktop"), QStringLiteral("1")));
    EXPECT_EQ(items.at(1), std::make_pair(QStringLiteral("client_id"), clientID));
    EXPECT_EQ(items.at(2), std::make_pair(QStringLiteral("redirect_uri"), QStringLiteral("tarnwick://auth/callback")));
    EXPECT_EQ(items.at(3).first, QStringLiteral("state"));
    EXPECT_EQ(items.at(4).first, QStringLiteral("code_challenge"));
}

namespace {

// Sets an environment variable for the length of a block and puts the earlier state back at its
// end, also when an exception leaves the block. The environment belongs to the whole process, so a
// leftover value would reach later tests.
struct ScopedEnv {
    // The old value is read in the initialiser list, which runs before the body overwrites the
    // variable. A variable that was unset becomes nullopt, while one set to nothing becomes an
    // empty QByteArray, so the destructor can restore either state exactly.
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a value that another scope
    // had set in the meantime.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals, which last as long as the program.
    const char *name_;
    std::optional<QByteArray> old_;
};

} // namespace

TEST(AuthServiceEndpoints, BuildSettingsWithTheirRunTimeOverrides) {
    {
        // An empty override has to count as none. Setting the variables to "" also shields this
        // block from values in the environment of whoever runs the tests, so that the build's own
        // settings are what is read.
        ScopedEnv web("TARNWICK_WEB_URL", "");
        ScopedEnv authURL("TARNWICK_AUTH_URL", "");
        ScopedEnv client("TARNWICK_CLIENT_ID", "");
        const AuthService::Endpoints built = AuthService::Endpoints::fromServiceConfig();
        EXPECT_EQ(built.loginPage.scheme(), QStringLiteral("https"));
        EXPECT_EQ(built.loginPage.path(), QStringLiteral("/auth/login"));
        EXPECT_EQ(built.tokenEndpoint.scheme(), QStringLiteral("https"));
        EXPECT_EQ(built.tokenEndpoint.path(), QStringLiteral("/oauth2/token"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{26}$")).match(built.clientID).hasMatch());
    }
    {
        ScopedEnv web("TARNWICK_WEB_URL", "http://127.0.0.1:4100/");
        ScopedEnv authURL("TARNWICK_AUTH_URL", "http://127.0.0.1:4200");
        ScopedEnv client("TARNWICK_CLIENT_ID", "devclient");
        const AuthService::Endpoints dev = AuthService::Endpoints::fromServiceConfig();
        EXPECT_EQ(dev.loginPage, QUrl(QStringLiteral("http://127.0.0.1:4100/auth/login")));
        EXPECT_EQ(dev.tokenEndpoint, QUrl(QStringLiteral("http://127.0.0.1:4200/oauth2/token")));
        EXPECT_EQ(dev.clientID, QStringLiteral("devclient"));
    }
    {
        // Unusable overrides leave the build's values.
        ScopedEnv web("TARNWICK_WEB_URL", "ftp://example.com");
        // Each variable is unusable in its own way: a scheme that is not a web one, text that is
        // no URL, and an ID whose space, "&" and "=" would break up a query string. The checks
        // look at schemes and not at whole addresses, so they hold for whatever hosts the build
        // names.
        ScopedEnv authURL("TARNWICK_AUTH_URL", "not a url");
        ScopedEnv client("TARNWICK_CLIENT_ID", "bad id&x=1");
        const AuthService::Endpoints kept = AuthService::Endpoints::fromServiceConfig();
        EXPECT_EQ(kept.loginPage.scheme(), QStringLiteral("https"));
        EXPECT_EQ(kept.tokenEndpoint.scheme(), QStringLiteral("https"));
        EXPECT_NE(kept.clientID, QStringLiteral("bad id&x=1"));
    }
}

namespace {

// One row of the parser's table. `expected` is nullopt where parseCallback must refuse the URL,
// and `name` also becomes part of the test's name.
struct CallbackCase {
    const char *name;
    const char *url;
    std::optional<CallbackResult> expected;
};

// Returns the optional type so that the table can list accepted and refused URLs in the same
// column.
std::optional<CallbackResult> code(const char *code, const char *state) {
    return CallbackResult::code(QString::fromUtf8(code), QString::fromUtf8(state));
}
std::optional<CallbackResult> tokens(const char *idToken, const char *refreshToken, const char *state) {
    return CallbackResult::tokens(QString::fromUtf8(idToken), QString::fromUtf8(refreshToken),
                                  QString::fromUtf8(state));
}

// The query form needs code and state, the fragment form id_token, refresh_token and state, and a
// complete query wins. Repeats are treated in opposite ways: the query takes the first item that
// has an equals sign, so `code&code=abc&code=later` gives "abc", while the fragment keeps the last
// value that isn't empty. A literal "+" stays a plus: `x%2By+z` gives "x+y+z". A fragment value
// that can't be decoded is kept whole: %E9 alone is no complete UTF-8 sequence, so "a%E9" stays.
const CallbackCase callbackCases[] = {
    {"query", "tarnwick://auth/callback?code=abc&state=xyz", code("abc", "xyz")},
    {"query in another order", "tarnwick://auth/callback?state=xyz&code=abc", code("abc", "xyz")},
    {"query values decoded", "tarnwick://auth/callback?code=a%20b%2Fc&state=x%2By+z", code("a b/c", "x+y+z")},
    {"first code with a value", "tarnwick://auth/callback?code&code=abc&state=s&code=later", code("abc", "s")},
    {"an empty value is a value", "tarnwick://auth/callback?code=&state=s", code("", "s")},
    {"query wins over fragment", "tarnwick://auth/callback?code=c&state=s#id_token=i&refresh_token=r&state=t",
     code("c", "s")},
    {"fragment", "tarnwick://auth/callback#id_token=i&refresh_token=r&state=s", tokens("i", "r", "s")},
    {"code without state, tokens in the fragment",
     "tarnwick://auth/callback?code=abc#id_token=i&refresh_token=r&state=s", tokens("i", "r", "s")},
    {"fragment values decoded", "tarnwick://auth/callback#id_token=a%2Eb&refresh_token=r%20x&state=%7Es",
     tokens("a.b", "r x", "~s")},
    {"broken escape used unchanged", "tarnwick://auth/callback#id_token=a%zzb&refresh_token=r%&state=s",
     tokens("a%zzb", "r%", "s")},
    {"escape that is not UTF-8 used unchanged", "tarnwick://auth/callback#id_token=a%E9&refresh_token=r&state=s",
     tokens("a%E9", "r", "s")},
    {"later piece replaces earlier", "tarnwick://auth/callback#id_token=old&refresh_token=r&id_token=new&state=s",
     tokens("new", "r", "s")},
    {"empty value ignored, later one kept",
     "tarnwick://auth/callback#id_token=i&refresh_token=&refresh_token=r&state=s", tokens("i", "r", "s")},
    {"value split at the first equals sign", "tarnwick://auth/callback#id_token=x=y&refresh_token=r==&state=s",
     tokens("x=y", "r==", "s")},
    {"empty pieces dropped", "tarnwick://auth/callback#&&id_token=i&&refresh_token=r&state=s&", tokens("i", "r", "s")},
    {"fragment piece with an empty value", "tarnwick://auth/callback#id_token=i&refresh_token=&state=s", std::nullopt},
    {"fragment piece without a name", "tarnwick://auth/callback#id_token=i&=r&state=s", std::nullopt},
    {"fragment without state", "tarnwick://auth/callback#id_token=i&refresh_token=r", std::nullopt},
    {"code without state and no fragment", "tarnwick://auth/callback?code=abc", std::nullopt},
    {"state without code", "tarnwick://auth/callback?state=s", std::nullopt},
    {"nothing at all", "tarnwick://auth/callback", std::nullopt},
    {"trailing slash", "tarnwick://auth/callback/?code=abc&state=s", std::nullopt},
    {"another host", "tarnwick://login/callback?code=abc&state=s", std::nullopt},
    {"another path", "tarnwick://auth/done?code=abc&state=s", std::nullopt},
    {"path in capitals", "tarnwick://auth/Callback?code=abc&state=s", std::nullopt},
    {"another scheme", "https://auth/callback?code=abc&state=s", std::nullopt},
    {"no host", "tarnwick:/callback?code=abc&state=s", std::nullopt},
    {"names are case-sensitive", "tarnwick://auth/callback?Code=abc&State=s", std::nullopt},
};

// Adds nothing to the base class; it gives the table's tests a suite name and their parameter
// type.
class CallbackParsing : public ::testing::TestWithParam<CallbackCase> {};

} // namespace

TEST_P(CallbackParsing, Case) {
    const CallbackCase &c = GetParam();
    const std::optional<CallbackResult> parsed = AuthService::parseCallback(QUrl(QString::fromUtf8(c.url)));
    // Has to stop the test on a mismatch: the comparison below dereferences both optionals, and
    // checking `parsed` alone is enough only once both are known to agree.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.url;
    if (parsed) {
        EXPECT_EQ(*parsed, *c.expected) << c.url << " gave state " << parsed->state().toStdString();
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique. The generator turns any other character into "_", so "escape that is not UTF-8 used
// unchanged" becomes "escape_that_is_not_UTF_8_used_unchanged". Two rows whose names differ only
// in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Table, CallbackParsing, ::testing::ValuesIn(callbackCases),
                         [](const ::testing::TestParamInfo<CallbackCase> &param) {
                             std::string name;
                             for (const char *p = param.param.name; *p != '\0'; ++p) {
                                 // std::isalnum is undefined for negative values, which a plain
                                 // char above 127 can be, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(CallbackResultTest, EqualityIsByCaseAndTexts) {
    EXPECT_EQ(CallbackResult::code(QStringLiteral("a"), QStringLiteral("s")),
              CallbackResult::code(QStringLiteral("a"), QStringLiteral("s")));
    EXPECT_NE(CallbackResult::code(QStringLiteral("a"), QStringLiteral("s")),
              CallbackResult::code(QStringLiteral("a"), QStringLiteral("S")));
    // The texts are all "s", so the two results can differ only by their case. Without that part
    // of the comparison, a code could pass for a set of tokens.
    EXPECT_NE(CallbackResult::code(QStringLiteral("s"), QStringLiteral("s")),
              CallbackResult::tokens(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("s")));
    EXPECT_EQ(AuthError(AuthError::Kind::cancelled), AuthError(AuthError::Kind::cancelled));
    EXPECT_FALSE(AuthError(AuthError::Kind::cancelled) == AuthError(AuthError::Kind::codeParsingFailed));
}

// Follows the whole code path: signIn() opens the login URL, the session answers with a code and
// the same state, and the code is traded for tokens in a single POST. The email in the result is
// read out of the id token's payload, not sent by the endpoint as a field.
TEST_F(AuthServiceTest, ACodeCallbackIsExchangedOnceWithTheFiveFieldsInOrder) {
    const QString idToken = idTokenWith(R"({"sub":"u1","email":"ada@example.com"})");
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::json(200, tokenReply(idToken, "refresh-1")));
    session.answer = [](const QUrl &login) {
        return QUrl(QStringLiteral("tarnwick://auth/callback?code=c%2Fode+1&state=") + stateOf(login));
    };

    const AuthService::SignInResult result = runTask(auth.signIn());
    EXPECT_EQ(result,
              (AuthService::SignInResult{idToken, QStringLiteral("refresh-1"), QStringLiteral("ada@example.com")}));

    ASSERT_EQ(session.opened.size(), 1);
    // The session is given the bare scheme, without "://", to know which redirect to intercept.
    EXPECT_EQ(session.schemes, QStringList{QStringLiteral("tarnwick")});
    const QUrlQuery login(session.opened.constFirst());
    // Kept for the end of the test, where it is compared with a challenge computed anew from the
    // verifier in the request body.
    const QString challenge = login.queryItemValue(QStringLiteral("code_challenge"));
    EXPECT_EQ(session.opened.constFirst().adjusted(QUrl::RemoveQuery), endpoints().loginPage);

    const QList<RecordedRequest> requests = server.requestsTo(QStringLiteral("/oauth2/token"));
    ASSERT_EQ(requests.size(), 1);
    // The first check counts the token requests, this one all requests. Together they show that
    // the service itself did not fetch the login page; opening it is the session's task.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = requests.constFirst();
    EXPECT_EQ(request.method, "POST");
    expectOnlyContentTypeSet(request);
    // Splitting at "&" is reliable because an ampersand inside a value would be sent as %26.
    const QList<QByteArray> fields = request.body.split('&');
    ASSERT_EQ(fields.size(), 5) << request.body.data();
    EXPECT_EQ(fields.at(0), "grant_type=authorization_code");
    EXPECT_EQ(fields.at(1), "client_id=" + clientID.toUtf8());
    // Traced through: the callback carries `c%2Fode+1`, parsing gives "c/ode+1" with the plus
    // kept, and form encoding turns that into `c%2Fode%2B1`. A plus sent bare would be read as a
    // space by the endpoint.
    EXPECT_EQ(fields.at(2), "code=c%2Fode%2B1") << "the code as the callback's query decoded it, form-encoded again";
    EXPECT_EQ(fields.at(3), "redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback");
    ASSERT_TRUE(fields.at(4).startsWith("code_verifier="));
    // Skips "code_verifier=", which is 14 characters long. The rest can be read as Latin-1 because
    // a verifier contains only ASCII.
    const QString verifier = QString::fromLatin1(fields.at(4).mid(14));
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(AuthService::codeChallenge(verifier), challenge) << "the verifier belongs to the challenge sent";
    // The state travels openly in the login URL, while the verifier must stay hidden until the
    // exchange. Using one value for both would give the verifier away.
    EXPECT_NE(verifier, login.queryItemValue(QStringLiteral("state")));
}

TEST_F(AuthServiceTest, TokensInTheFragmentNeedNoTokenRequest) {
    const QString idToken = idTokenWith(R"({"email":"bo@example.com"})");
    // The token is captured by value because the function is stored in `session` and runs later,
    // inside signIn(). The callback's query has a code but no state, so it is incomplete and the
    // fragment is used.
    session.answer = [idToken](const QUrl &login) {
        return QUrl(QStringLiteral("tarnwick://auth/callback?code=ignored#id_token=") + idToken +
                    QStringLiteral("&refresh_token=r-2&state=") + stateOf(login));
    };
    const AuthService::SignInResult result = runTask(auth.signIn());
    EXPECT_EQ(result, (AuthService::SignInResult{idToken, QStringLiteral("r-2"), QStringLiteral("bo@example.com")}));
    // No route was set up for this test, and none is needed: the tokens arrive with the callback,
    // so there is no code to exchange.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthServiceTest, ACallbackThatDoesNotMatchFailsWithoutATokenRequest) {
    // The endpoint would answer with valid tokens, so a sign-in that went past the check would
    // succeed and be noticed, instead of failing for some other reason.
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::json(200, tokenReply("i", "r")));
    const QList<std::function<QUrl(const QUrl &)>> answers{
        // the state differs only in case
        [](const QUrl &login) {
            // A state without a lowercase letter would survive toUpper() unchanged and match. For
            // a random 43-character string of the form tested above, the odds are (38/64)^43,
            // about 2 in ten billion.
            return QUrl(QStringLiteral("tarnwick://auth/callback?code=abc&state=") + stateOf(login).toUpper());
        },
        [](const QUrl &login) {
            return QUrl(QStringLiteral("tarnwick://auth/callback#id_token=i&refresh_token=r&state=x") + stateOf(login));
        },
        [](const QUrl &login) {
            return QUrl(QStringLiteral("tarnwick://auth/callback/?code=abc&state=") + stateOf(login));
        },
        [](const QUrl &login) {
            return QUrl(QStringLiteral("tarnwick://other/callback?code=abc&state=") + stateOf(login));
        },
        [](const QUrl &) { return QUrl(QStringLiteral("tarnwick://auth/callback?code=abc")); },
    };
    for (qsizetype i = 0; i < answers.size(); ++i) {
        session.answer = answers.at(i);
        // A state that doesn't match and a URL that can't be parsed end in the same error kind, so
        // the caller can't tell them apart. The index says which answer was at fault.
        EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::codeParsingFailed) << i;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthServiceTest, TheSessionsOwnEndsPassThrough) {
    session.error = std::make_exception_ptr(AuthError(AuthError::Kind::cancelled));
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::cancelled);

    // An error that is no AuthError has to come out with its own type, neither wrapped nor turned
    // into a cancellation.
    session.error = std::make_exception_ptr(std::runtime_error("the browser broke"));
    EXPECT_THROW(runTask(auth.signIn()), std::runtime_error);

    // Neither a URL nor an error.
    session.error = nullptr;
    // An empty URL is treated as the user closing the browser, so it gives `cancelled`. Passed on
    // to parseCallback it would give codeParsingFailed, so it has to be told apart before parsing.
    session.answer = [](const QUrl &) { return QUrl(); };
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Goes through the replies that must not complete a sign-in. The callback is valid in each round,
// so what fails is the exchange. Every route() call here replaces the reply set before it.
TEST_F(AuthServiceTest, TheExchangeNeedsARefreshTokenAndA2xx) {
    session.answer = [](const QUrl &login) {
        return QUrl(QStringLiteral("tarnwick://auth/callback?code=abc&state=") + stateOf(login));
    };
    // The status is 200 and the reply decodes, yet the exchange fails for want of a refresh token.
    // The requirement belongs to signIn(): TokenResponse::decode accepts such a reply, as the
    // decoding test further down shows.
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::json(200, tokenReply("i", std::nullopt)));
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::tokenExchangeFailed);

    server.route("POST", QStringLiteral("/oauth2/token"),
                 FakeResponse::json(400, R"({"error":"invalid_grant","error_description":"bad code"})"));
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::tokenExchangeFailed);

    // A null refresh token is no refresh token, and neither is an empty one.
    server.route("POST", QStringLiteral("/oauth2/token"),
                 FakeResponse::json(200, R"({"id_token":"i","access_token":"a","refresh_token":null,)"
                                         R"("expires_in":1,"token_type":"Bearer"})"));
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::tokenExchangeFailed);
    // QString() is a present optional holding no text, so tokenReply writes `"refresh_token":""`.
    // The decoder turns that into nullopt, which leads to the same failure as a missing key.
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::json(200, tokenReply("i", QString())));
    EXPECT_EQ(authErrorOf([&] { runTask(auth.signIn()); }), AuthError::Kind::tokenExchangeFailed);

    // This reply has a refresh token, so the missing expires_in is the one thing left to object
    // to. The DecodingError comes out as it is and does not become tokenExchangeFailed, which is
    // why authErrorOf can't be used here.
    server.route(
        "POST", QStringLiteral("/oauth2/token"),
        FakeResponse::json(200, R"({"id_token":"i","access_token":"a","refresh_token":"r","token_type":"B"})"));
    try {
        runTask(auth.signIn());
        ADD_FAILURE() << "a reply without expires_in was taken";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::missingKey);
        EXPECT_EQ(error.path(), QStringLiteral("expires_in"));
    }
}

TEST_F(AuthServiceTest, ARefreshSendsItsThreeFieldsAndReturnsTheWholeReply) {
    server.route("POST", QStringLiteral("/oauth2/token"),
                 FakeResponse::json(200, R"({"id_token":"new-id","access_token":"a","refresh_token":"rotated",)"
                                         R"("expires_in":3600,"token_type":"Bearer","scope":"openid"})"));
    // The token is made of characters that form encoding has to change: the space becomes "+", and
    // "+/=&" becomes "%2B%2F%3D%26". An ampersand left bare would end the field and start another
    // one.
    const AuthService::TokenResponse reply = runTask(auth.refresh(QStringLiteral("old refresh+/=&")));
    // The reply also has a "scope" key, which the decoder passes over. The rotated refresh token
    // is returned to the caller, who needs it in place of the old one.
    EXPECT_EQ(reply, (AuthService::TokenResponse{QStringLiteral("new-id"), QStringLiteral("a"),
                                                 QStringLiteral("rotated"), 3600, QStringLiteral("Bearer")}));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/oauth2/token"));
    EXPECT_EQ(request.body,
              "grant_type=refresh_token&client_id=" + clientID.toUtf8() + "&refresh_token=old+refresh%2B%2F%3D%26");
    expectOnlyContentTypeSet(request);
}

TEST_F(AuthServiceTest, TokenStatusesOutside2xxFailWithoutReadingTheBody) {
    struct Case {
        int status;
        bool succeeds;
    };
    // Covers both edges of the accepted range, 200 and 299, and the first status beyond it, 300.
    const QList<Case> cases{{200, true},  {201, true},  {299, true},  {300, false}, {302, false},
                            {400, false}, {401, false}, {404, false}, {500, false}, {503, false}};
    for (const Case &c : cases) {
        // Failing statuses carry a perfectly good token body too, so the status alone must decide.
        // A service that read the body first would hand out tokens from a 500.
        FakeResponse response = FakeResponse::json(c.status, tokenReply("i", "r"));
        // Without a Location header there would be nothing to follow. With it, a followed redirect
        // would add a request for /elsewhere and upset the count below.
        if (c.status == 302) {
            response.headers.append({"Location", server.url().toString().toUtf8() + "/elsewhere"});
        }
        server.route("POST", QStringLiteral("/oauth2/token"), response);
        server.clearRequests();
        if (c.succeeds) {
            EXPECT_EQ(runTask(auth.refresh(QStringLiteral("r"))).idToken, QStringLiteral("i")) << c.status;
        } else {
            // The refresh runs twice for a failing status: this call checks the kind, and the one
            // below compares the whole error including its status. That is why two requests are
            // expected in this branch and one in the other.
            EXPECT_EQ(authErrorOf([&] { runTask(auth.refresh(QStringLiteral("r"))); }),
                      AuthError::Kind::tokenRefreshFailed)
                << c.status;
            // The refusal keeps its status, so a server failure is told from a refused grant.
            try {
                runTask(auth.refresh(QStringLiteral("r")));
                ADD_FAILURE() << c.status;
            } catch (const AuthError &error) {
                EXPECT_EQ(error, AuthError(AuthError::Kind::tokenRefreshFailed, c.status));
            }
        }
        EXPECT_EQ(server.requests().size(), c.succeeds ? 1 : 2) << c.status << ": a redirect is never followed";
    }
    // A failure body that is not even JSON changes nothing.
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::text(500, "<html>oops</html>"));
    // An attempt to decode this body would end in a DecodingError, which authErrorOf does not
    // catch, so getting the AuthError shows that the body was not parsed.
    EXPECT_EQ(authErrorOf([&] { runTask(auth.refresh(QStringLiteral("r"))); }), AuthError::Kind::tokenRefreshFailed);
}

TEST_F(AuthServiceTest, NetworkErrorsPassUnchanged) {
    server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::dropConnection());
    // The connection closes without a reply, so there is no status to judge and the error keeps
    // the network layer's type instead of becoming tokenRefreshFailed.
    EXPECT_THROW(runTask(auth.refresh(QStringLiteral("r"))), NetworkError);

    // Nothing listens on the endpoint's port.
    quint16 closedPort = 0;
    {
        // The server exists just long enough to be given a port. Its destructor at the end of the
        // block frees that port, so connecting to it afterwards is refused.
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    // A second service with a different token endpoint, since the fixture's `auth` received its
    // endpoints on construction.
    AuthService unreachable(
        network, session,
        {endpoints().loginPage, QUrl(QStringLiteral("http://127.0.0.1:%1/oauth2/token").arg(closedPort)), clientID});
    try {
        runTask(unreachable.refresh(QStringLiteral("r")));
        ADD_FAILURE() << "an unreachable endpoint answered";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::ConnectionRefusedError);
        EXPECT_FALSE(error.userText().isEmpty());
    }
}

TEST_F(AuthServiceTest, ATokenReplyCutShortOrMalformedPutsNoTokenInAnyLogLine) {
    // Tokens the log's own redaction would not catch: only the errors can keep them out.
    const QString secretID = QStringLiteral("idtok-7Hq2Zp9Lw4");
    const QString secretRefresh = QStringLiteral("rftok-3Vb8Nm1Kc6");
    const QByteArray whole = tokenReply(secretID, secretRefresh);
    // `transport` says which error type the reply must cause: a NetworkError when the body stops
    // early, a DecodingError when it arrives whole but is not one JSON value.
    struct Case {
        const char *name;
        FakeResponse reply;
        bool transport; // a NetworkError, else a DecodingError
    };
    const auto cutAfter = [&](int status, const QString &inside) {
        FakeResponse cut = FakeResponse::json(status, whole);
        // Stops the body 8 bytes into the token, so "idtok-7H" has arrived when the reply breaks
        // off. The received part then holds a piece of a secret that an error message could quote.
        cut.cutBodyAfter = whole.indexOf(inside.toUtf8()) + 8;
        return cut;
    };
    QByteArray unquoted = whole;
    // Leaves `"refresh_token":rftok-3Vb8Nm1Kc6`, which is not JSON. The parser stops right at the
    // token, and nlohmann's own error text quotes what it read last, so that text must not reach
    // the log.
    unquoted.replace("\"" + secretRefresh.toUtf8() + "\"", secretRefresh.toUtf8());
    const std::vector<Case> cases{
        {"cut inside the id token", cutAfter(200, secretID), true},
        {"cut inside the refresh token", cutAfter(201, secretRefresh), true},
        {"whole but unfinished", FakeResponse::json(200, whole.chopped(1)), false},
        {"a token without its quotes", FakeResponse::json(200, unquoted), false},
        {"a NUL and more after the reply", FakeResponse::json(200, whole + QByteArray("\0", 1) + whole), false},
        {"a second value after the reply", FakeResponse::json(200, whole + whole), false},
    };
    // Built with a null file pointer; the lines are read back through entries().
    tarnwick::DebugLog log{std::unique_ptr<tarnwick::DebugLogFile>()};
    session.answer = [](const QUrl &login) {
        return QUrl(QStringLiteral("tarnwick://auth/callback?code=abc&state=") + stateOf(login));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", QStringLiteral("/oauth2/token"), c.reply);
        // Both users of the token endpoint are tried with each reply, first the refresh and then
        // the exchange, so neither can report failures in a way of its own.
        for (const bool exchange : {false, true}) {
            std::exception_ptr failure;
            try {
                if (exchange) {
                    runTask(auth.signIn());
                } else {
                    runTask(auth.refresh(QStringLiteral("r")));
                }
                ADD_FAILURE() << "the reply was taken";
            } catch (const NetworkError &) {
                EXPECT_TRUE(c.transport) << "a transport error for a whole reply";
                failure = std::current_exception();
            } catch (const DecodingError &error) {
                EXPECT_FALSE(c.transport) << "a reply cut short was decoded";
                // The kind matters as well as the type: missingKey or wrongType would mean that a
                // damaged body had been accepted as JSON and looked into.
                EXPECT_EQ(error.kind(), DecodingError::Kind::invalidJson);
                failure = std::current_exception();
            }
            // The lines key recovery writes for a failed refresh or sign-in.
            log.log(QStringLiteral("Auth recovery re-auth failed: ") + tarnwick::errorText(failure));
        }
    }
    // Six replies with two attempts each must leave 12 lines. Without this check the loop below
    // would also pass on an empty log.
    ASSERT_EQ(log.entries().size(), qsizetype(cases.size() * 2));
    for (const tarnwick::DebugLog::Entry &entry : log.entries()) {
        for (const QString &secret : {secretID, secretRefresh}) {
            // Looks for the first five characters, "idtok" and "rftok", so that even a shortened
            // token is found. Neither occurs in the key names: "id_token" has an underscore in
            // between.
            EXPECT_FALSE(entry.message.contains(secret.left(5))) << entry.message.toStdString();
        }
    }
}

TEST_F(AuthServiceTest, ATokenReplyThatKeepsTricklingInEndsAtTheDeadline) {
    EXPECT_EQ(auth.tokenRequestDeadline(), 60s);
    // A byte every 20 ms never lets the silence time-out fire; the whole reply would take about 40 s.
    FakeResponse trickling = FakeResponse::json(200, tokenReply("i", "r") + QByteArray(2000, ' '));
    // The spaces after the JSON are legal whitespace, so a service that waited for the end would
    // decode the reply and succeed. The length alone is what makes it unacceptable.
    trickling.trickle = 20ms;
    server.route("POST", QStringLiteral("/oauth2/token"), trickling);
    // At one byte every 20 ms about 15 bytes arrive within 300 ms, far from the end of the JSON
    // itself.
    auth.setTokenRequestDeadline(300ms);
    session.answer = [](const QUrl &login) {
        return QUrl(QStringLiteral("tarnwick://auth/callback?code=abc&state=") + stateOf(login));
    };
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange" : "refresh");
        try {
            if (exchange) {
                // The limit of 60 s is longer than the roughly 42 s the full reply needs. If the
                // deadline did not work, the call would return and reach the failure message
                // below, instead of ending at the test's own limit.
                runTask(auth.signIn(), 60s);
            } else {
                runTask(auth.refresh(QStringLiteral("r")), 60s);
            }
            ADD_FAILURE() << "the trickle was waited out";
        } catch (const NetworkError &error) {
            // The deadline shows up as the same code as an ordinary network time-out, so callers
            // need no separate case for it.
            EXPECT_EQ(error.code(), QNetworkReply::TimeoutError) << error.userText().toStdString();
        }
    }
}

TEST(TokenResponseDecoding, RequiredKeysTypesAndTheOptionalRefreshToken) {
    // The unknown key "x" holds an array, which shows that extra keys are skipped whatever their
    // type.
    const AuthService::TokenResponse full = AuthService::TokenResponse::decode(
        R"({"id_token":"i","access_token":"a","refresh_token":"r","expires_in":60,"token_type":"Bearer","x":[1]})");
    EXPECT_EQ(full, (AuthService::TokenResponse{QStringLiteral("i"), QStringLiteral("a"), QStringLiteral("r"), 60,
                                                QStringLiteral("Bearer")}));
    // A null, a missing key and an empty string all end as nullopt, so callers have one test for
    // "no new refresh token".
    EXPECT_FALSE(AuthService::TokenResponse::decode(
                     R"({"id_token":"i","access_token":"a","refresh_token":null,"expires_in":60,"token_type":"B"})")
                     .refreshToken);
    EXPECT_FALSE(
        AuthService::TokenResponse::decode(R"({"id_token":"i","access_token":"a","expires_in":60,"token_type":"B"})")
            .refreshToken);
    // Stored, an empty one would wipe the refresh token that works.
    EXPECT_FALSE(AuthService::TokenResponse::decode(
                     R"({"id_token":"i","access_token":"a","refresh_token":"","expires_in":60,"token_type":"B"})")
                     .refreshToken);

    struct Bad {
        const char *body;
        DecodingError::Kind kind;
        const char *path;
    };
    // Each required key is left out in turn, then come wrong types. Numbers are not converted:
    // "60" as text and 1.5 are both refused for expires_in. refresh_token may be null but not 7,
    // while a null id_token is an error of its own kind. The path is empty when the fault lies in
    // the document as a whole, such as an array at the top or broken JSON.
    const Bad bad[] = {
        {R"({"access_token":"a","expires_in":60,"token_type":"B"})", DecodingError::Kind::missingKey, "id_token"},
        {R"({"id_token":"i","expires_in":60,"token_type":"B"})", DecodingError::Kind::missingKey, "access_token"},
        {R"({"id_token":"i","access_token":"a","token_type":"B"})", DecodingError::Kind::missingKey, "expires_in"},
        {R"({"id_token":"i","access_token":"a","expires_in":60})", DecodingError::Kind::missingKey, "token_type"},
        {R"({"id_token":null,"access_token":"a","expires_in":60,"token_type":"B"})", DecodingError::Kind::nullValue,
         "id_token"},
        {R"({"id_token":"i","access_token":"a","expires_in":"60","token_type":"B"})", DecodingError::Kind::wrongType,
         "expires_in"},
        {R"({"id_token":"i","access_token":"a","expires_in":1.5,"token_type":"B"})", DecodingError::Kind::wrongType,
         "expires_in"},
        {R"({"id_token":"i","access_token":"a","refresh_token":7,"expires_in":60,"token_type":"B"})",
         DecodingError::Kind::wrongType, "refresh_token"},
        {R"({"id_token":1,"access_token":"a","expires_in":60,"token_type":"B"})", DecodingError::Kind::wrongType,
         "id_token"},
        {R"(["id_token"])", DecodingError::Kind::wrongType, ""},
        {R"({"id_token":"i",)", DecodingError::Kind::invalidJson, ""},
    };
    for (const Bad &b : bad) {
        try {
            AuthService::TokenResponse::decode(b.body);
            ADD_FAILURE() << b.body << " was decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), b.kind) << b.body;
            // The path names the key at fault, so a message can say where the reply was wrong
            // without quoting its values.
            EXPECT_EQ(error.path(), QString::fromUtf8(b.path)) << b.body;
        }
    }
}

TEST(AuthServiceEmail, TheClaimWhenReadableAndNothingOtherwise) {
    struct Case {
        QString token;
        std::optional<QString> expected;
    };
    const QByteArray payload = R"({"email":"ada@example.com","sub":"1"})";
    // Ordinary Base64 with its padding: the payload has 37 bytes, one more than a multiple of
    // three, so the text ends in "==". The reader has to accept this as well as the unpadded form.
    const QString standardBase64 = QString::fromLatin1(payload.toBase64());
    // The three short addresses give payloads of 17, 18 and 19 bytes, which leave remainders of 2,
    // 0 and 1 when divided by three and so need one, no and two padding signs. Anything unreadable
    // gives nullopt and not an exception. An email claim that isn't a string counts as unreadable,
    // and so does one valid object followed by further text.
    const QList<Case> cases{
        {idTokenWith(payload), QStringLiteral("ada@example.com")},
        // Two pieces are enough; the signature is never looked at.
        {QStringLiteral("header.") + idTokenWith(payload).section(QLatin1Char('.'), 1, 1),
         QStringLiteral("ada@example.com")},
        // Empty pieces are dropped before the payload is taken.
        {QStringLiteral("..header..") + idTokenWith(payload).section(QLatin1Char('.'), 1, 1),
         QStringLiteral("ada@example.com")},
        // Payloads of every padding length.
        {idTokenWith(R"({"email":"a@b.c"})"), QStringLiteral("a@b.c")},
        {idTokenWith(R"({"email":"ab@b.c"})"), QStringLiteral("ab@b.c")},
        {idTokenWith(R"({"email":"abc@b.c"})"), QStringLiteral("abc@b.c")},
        // URL-safe characters in the payload ("-" and "_" stand for "+" and "/").
        {idTokenWith(R"({"email":"?>~>?@x.y","n":"\u00ff\u00fe"})"), QStringLiteral("?>~>?@x.y")},
        {idTokenWith(R"({"email":"j\u00f6rg@example.com"})"), QStringLiteral("jörg@example.com")},
        {QStringLiteral("h.") + standardBase64 + QStringLiteral(".s"), QStringLiteral("ada@example.com")},
        {QStringLiteral("onlyonepiece"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("..."), std::nullopt},
        {QStringLiteral("h.!!!notbase64!!!.s"), std::nullopt},
        {QStringLiteral("h.abcde.s"), std::nullopt}, // a length no Base64 text can have
        {idTokenWith("not json at all"), std::nullopt},
        {idTokenWith(R"(["email","a@b.c"])"), std::nullopt},
        {idTokenWith(R"("a@b.c")"), std::nullopt},
        {idTokenWith(R"({"email":42})"), std::nullopt},
        {idTokenWith(R"({"email":null})"), std::nullopt},
        {idTokenWith(R"({"email":["a@b.c"]})"), std::nullopt},
        {idTokenWith(R"({"mail":"a@b.c"})"), std::nullopt},
        // One JSON value and nothing after it, a NUL byte included.
        {idTokenWith(QByteArray(R"({"email":"a@b.c"})") + QByteArray("\0junk", 5)), std::nullopt},
        {idTokenWith(R"({"email":"a@b.c"} {"email":"x@y.z"})"), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AuthService::email(c.token), c.expected) << c.token.toStdString();
    }
}

namespace {

const QByteArray createdKey = R"({"id":"key-1","key_prefix":"tw_abcd","label":"Tarnwick Mac App",)"
                              R"("created_at":"2026-12-21T10:00:00Z","key":"tw_abcdefghijklmnopqrstuvwxyz"})";

FakeResponse userNotFound() {
    return FakeResponse::json(404, R"({"error":"User not found"})");
}

// Answers key creation with the given replies in turn, the last one for every later call too.
void answerKeyCreation(FakeHttpServer &server, QList<FakeResponse> replies) {
    // The counter is shared through a pointer because the handler is stored as a copy and may be
    // copied again; a plain captured number would then count separately in each copy. A new call
    // of this function starts again from zero.
    auto calls = std::make_shared<qsizetype>(0);
    server.route("POST", QStringLiteral("/v1/api-keys"), [replies, calls](const RecordedRequest &) {
        // With four replies, calls 0 to 3 get one each and call 4 gets the last again; with one
        // reply, index 0 serves all calls. `replies` must not be empty, since the index would then
        // be -1.
        const qsizetype index = std::min(*calls, replies.size() - 1);
        ++*calls;
        return replies.at(index);
    });
}

// Drives mintAPIKey through a real APIClient against the fake server, with the pauses replaced by
// a recorder. A test can so check the number of calls, the pauses and their order without waiting.
class MintAPIKeyTest : public ::testing::Test {
protected:
    TempHome home;
    FakeHttpServer server;
    QNetworkAccessManager network;
    // Declared after `server` and `network` because its initialiser uses both.
    tarnwick::APIClient client{server.url().toString(), std::nullopt, &network};
    // The pauses asked for, in order, and how many calls had been made by each.
    QList<std::chrono::milliseconds> waits;
    // Runs parallel to `waits`: the entry at an index is the number of requests the server had
    // received when that pause was asked for.
    QList<qsizetype> callsBeforeWait;

    // The pauses are only recorded, never waited out: no timer of the test runs against the minting, so
    // the order of its calls is the only thing that decides what happens, however loaded the machine is.
    AuthService::Wait recordingWait() {
        // The lambda is no coroutine itself: it records at the moment it is called and then
        // returns the task of noPause(). As a coroutine it would reach `this` through the closure
        // object, which might be gone by the time the body ran.
        return [this](std::chrono::milliseconds pause) -> QCoro::Task<void> {
            waits.append(pause);
            callsBeforeWait.append(server.requests().size());
            return noPause();
        };
    }

    static QCoro::Task<void> noPause() { co_return; }

    // The limit is only a bound for a hang: the minting itself never waits on the clock here.
    tarnwick::CreateAPIKeyResponse mint(std::optional<QString> sourceType = std::nullopt) {
        // Each call passes the same id token and label, so the requests of one test differ only if
        // the minting changes them. sourceType is left out unless a test gives one.
        return runTask(AuthService::mintAPIKey(client, QStringLiteral("id-token-1"), QStringLiteral("Tarnwick Mac App"),
                                               std::move(sourceType), recordingWait()),
                       120s);
    }
};

} // namespace

TEST_F(MintAPIKeyTest, AKeyAtOnceIsOneCall) {
    answerKeyCreation(server, {FakeResponse::json(201, createdKey)});
    const tarnwick::CreateAPIKeyResponse key = mint(QStringLiteral("codex"));
    EXPECT_EQ(key.key, QStringLiteral("tw_abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(key.id, QStringLiteral("key-1"));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer id-token-1");
    // Both sides are parsed before the comparison, so the order of the keys and the spacing don't
    // matter, but an extra or missing key does.
    EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()),
              nlohmann::json::parse(R"({"label":"Tarnwick Mac App","source_type":"codex"})"));
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(MintAPIKeyTest, AnUnknownUserIsAskedForAgainAfterOneAndTwoSecondsThenAtOnce) {
    answerKeyCreation(server, {userNotFound(), userNotFound(), userNotFound(), FakeResponse::json(201, createdKey)});
    EXPECT_EQ(mint().key, QStringLiteral("tw_abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(server.requests().size(), 4);
    // The sequence is call, 1 s, call, 2 s, call, call: the third refusal is followed by the last
    // attempt directly.
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 2s})) << "no wait before the fourth call";
    // Together with the list above this places the pauses: the first came after one call and the
    // second after two, so neither was asked for ahead of its call.
    EXPECT_EQ(callsBeforeWait, (QList<qsizetype>{1, 2}));
    for (const RecordedRequest &request : server.requests()) {
        EXPECT_EQ(request.body, server.requests().constFirst().body) << "every call is the same request";
        EXPECT_EQ(request.header("Authorization"), "Bearer id-token-1");
    }
}

TEST_F(MintAPIKeyTest, FourUnknownUsersFailWithUserNotFound) {
    // One reply is enough, as answerKeyCreation repeats the last one for all four calls.
    answerKeyCreation(server, {userNotFound()});
    try {
        mint();
        ADD_FAILURE() << "a key was minted";
    } catch (const tarnwick::APIError &error) {
        EXPECT_EQ(error, tarnwick::APIError::userNotFound());
    }
    // Four calls are the limit. A fifth would be answered by the server too, so the count shows
    // that the minting itself stops.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 2s}));
}

TEST_F(MintAPIKeyTest, OtherFailuresEndItAtOnceWithTheirOwnError) {
    // `calls` and `waits` say how far the minting may get: an "unknown user" leads on to the next
    // call, and any of the other statuses here ends it where it occurs.
    struct Case {
        QList<FakeResponse> replies;
        int calls;
        QList<std::chrono::milliseconds> waits;
    };
    const QList<Case> cases{
        {{FakeResponse::json(500, "{}")}, 1, {}},
        {{FakeResponse::json(401, "{}")}, 1, {}},
        {{userNotFound(), FakeResponse::json(500, "{}")}, 2, {1s}},
        {{userNotFound(), userNotFound(), FakeResponse::json(503, "{}")}, 3, {1s, 2s}},
        // The fourth call's own failure, not "User not found".
        {{userNotFound(), userNotFound(), userNotFound(), FakeResponse::json(500, "{}")}, 4, {1s, 2s}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // The fixture is shared by all rows of the loop, so the records are emptied to make the
        // counts below belong to one row.
        server.clearRequests();
        waits.clear();
        callsBeforeWait.clear();
        answerKeyCreation(server, cases.at(i).replies);
        // The last reply is the one that ends the minting, so its status is the one the error has
        // to carry.
        const int status = cases.at(i).replies.constLast().status;
        try {
            mint();
            ADD_FAILURE() << i << ": a key was minted";
        } catch (const tarnwick::APIError &error) {
            // Tells a plain HTTP failure from the userNotFound error, which matters most in the
            // last row: three refusals came before, yet the 500 of the fourth call is reported.
            EXPECT_EQ(error.kind(), tarnwick::APIError::Kind::httpError) << i;
            EXPECT_EQ(error.statusCode(), status) << i;
            EXPECT_EQ(error.path(), QStringLiteral("/v1/api-keys")) << i;
        }
        EXPECT_EQ(server.requests().size(), cases.at(i).calls) << i;
        EXPECT_EQ(waits, cases.at(i).waits) << i;
    }
}

TEST_F(MintAPIKeyTest, ALostConnectionOnTheFourthCallIsThatNetworkError) {
    answerKeyCreation(server, {userNotFound(), userNotFound(), userNotFound(), FakeResponse::dropConnection()});
    EXPECT_THROW(mint(), NetworkError);
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 2s})) << "four calls, the last one failing";
    // The network layer itself sends a request once more when a kept-alive connection closes unanswered.
    EXPECT_GE(server.requests().size(), 4);
    EXPECT_LE(server.requests().size(), 5);
}

TEST_F(MintAPIKeyTest, ABadKeyReplyIsTheDecodingError) {
    // The status says success but the body lacks the key itself. The minting must not try again
    // here, since the server has already answered that a key was created; hence the single request
    // checked below.
    answerKeyCreation(server, {FakeResponse::json(201, R"({"id":"key-1"})")});
    EXPECT_THROW(mint(), DecodingError);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MintAPIKeyTest, TheRealPausesAreTimers) {
    // One refusal gives just the first pause of 1 s, which keeps the test short.
    answerKeyCreation(server, {userNotFound(), FakeResponse::json(201, createdKey)});
    // The steady clock is not moved by changes to the system time, so the difference is time that
    // really passed.
    const auto started = std::chrono::steady_clock::now();
    const tarnwick::CreateAPIKeyResponse key =
        runTask(AuthService::mintAPIKey(client, QStringLiteral("id"), QStringLiteral("label"), std::nullopt), 120s);
    EXPECT_EQ(key.id, QStringLiteral("key-1"));
    // Only a lower bound, which a loaded machine can only make later: a coarse timer fires at most 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "the second call came after about a second";
}
