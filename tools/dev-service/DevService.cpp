/*
 * Answers HTTP requests on a local server in place of the app's real backend: sign-in, API keys,
 * usage uploads, quota, boards, notifications and submissions. Each request enters through
 * handle(), which lets route() check the credentials and pick a handler, then logs the outcome and
 * saves the state. Browser sign-in leaves a one-time code, token() trades it for an ID token and a
 * refresh token, the ID token lets the app mint an API key, and that key opens the usage calls.
 * Uploads collect in the ledger, from which the usage, quota and board replies are computed when
 * asked for.
 */
#include "DevService.h"

#include "InboxReplies.h"

#include "platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

#ifndef TARNWICK_API_KEY_PREFIX
// Used only when the build defines no prefix of its own. It goes in front of the random part of a
// minted key.
#define TARNWICK_API_KEY_PREFIX "tw_"
#endif

namespace tarnwick::devservice {

namespace {

using Json = nlohmann::json;
using test::FakeResponse;
using test::RecordedRequest;

// Shared by the "exp" claim, "expires_in" and the server's own expiry table, so the three agree.
constexpr qint64 tokenLifetimeSeconds = 3600;
constexpr qint64 codeLifetimeSeconds = 600;
constexpr qsizetype keyBodyLength = 32;
// Counts the key's prefix too: with "tw_", a listing shows those 3 characters and the first 8 of
// the 32 random ones.
constexpr qsizetype keyPrefixLength = 11;
// loginPage() compares redirect_uri with this text exactly and also builds the Location header
// from it.
const QString redirectURI = QStringLiteral("tarnwick://auth/callback");
// The closing slash keeps the bare collection path, which lists and submits, apart from the path
// of one submission.
const QString submissionsPrefix = QStringLiteral("/v1/agents/submissions/");

// Makes the codes, refresh tokens and key bodies, hence the system generator. The result holds
// only letters and digits, so it can go into a URL without encoding.
QString randomText(qsizetype length) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        // sizeof counts the closing NUL, so one is taken off: 63 - 1 = 62. bounded() excludes its
        // upper limit, which leaves the indexes 0 to 61.
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    }
    return text;
}

// Without padding, a 32-byte SHA-256 digest becomes 43 characters, the length loginPage() demands
// of a challenge.
QByteArray base64url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// Always UTC with milliseconds. loadState() parses with the same format, so the two must change
// together.
std::string iso(const QDateTime &time) {
    return utf8(time.toUTC().toString(Qt::ISODateWithMs));
}

FakeResponse json(int status, const Json &body) {
    return FakeResponse::json(status, QByteArray::fromStdString(body.dump()));
}

// The description is for people and is left out of the body when empty; the code is the part a
// client can test.
FakeResponse error(int status, const char *code, const QString &description = {}) {
    Json body{{"error", code}};
    if (!description.isEmpty()) {
        body["error_description"] = utf8(description);
    }
    return json(status, body);
}

FakeResponse noContent() {
    FakeResponse response;
    response.status = 204;
    return response;
}

// The title is escaped here but bodyHtml goes in as it is, so a caller must escape whatever it
// puts there from a request or an option.
FakeResponse html(int status, const QString &title, const QString &bodyHtml) {
    FakeResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body =
        (QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
         QStringLiteral("</title></head>\n<body>") + bodyHtml + QStringLiteral("</body></html>\n"))
            .toUtf8();
    return response;
}

// The one value of a query or form field; none when it is missing or given more than once.
std::optional<QString> single(const QStringList &values) {
    if (values.size() != 1) {
        return std::nullopt;
    }
    return values.front();
}

// application/x-www-form-urlencoded: "+" is a space, then percent-decoding.
std::map<QString, QStringList> formFields(const QByteArray &body) {
    // The body is split at "&" before anything is decoded, so an encoded "%26" stays inside its
    // value. Values of a repeated name are collected in one list, which lets field() refuse
    // duplicates.
    std::map<QString, QStringList> fields;
    for (const QByteArray &piece : body.split('&')) {
        if (piece.isEmpty()) {
            continue;
        }
        const qsizetype equals = piece.indexOf('=');
        auto decode = [](QByteArray part) {
            // The plus signs must be replaced first: "1+2%2B3" becomes "1 2+3", while the other
            // order would also turn the encoded plus into a space.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        // Only the first "=" separates: "a=b=c" gives "a" the value "b=c". A piece without one,
        // such as "a", is a name with an empty value.
        fields[decode(piece.left(equals < 0 ? piece.size() : equals))].append(
            equals < 0 ? QString() : decode(piece.mid(equals + 1)));
    }
    return fields;
}

// A missing name and a repeated one both give none. A field that is present but empty gives an
// empty string, so callers do not see it as missing.
std::optional<QString> field(const std::map<QString, QStringList> &fields, const char *name) {
    const auto found = fields.find(QString::fromLatin1(name));
    return found == fields.end() ? std::nullopt : single(found->second);
}

// Printable for a log line: control characters could rewrite the terminal.
QString printable(const QString &text) {
    // The cut at 200 characters keeps a very long path from flooding the log.
    QString shown = text.left(200);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return shown;
}

// The name the boards show for the signed-in user: the e-mail address's local part.
QString displayName(const QString &email) {
    // Text without an "@" is taken whole. When nothing is left after trimming, the name falls back
    // to "developer".
    const QString local = email.section(QLatin1Char('@'), 0, 0).trimmed();
    return local.isEmpty() ? QStringLiteral("developer") : local;
}

FakeResponse answer(const SubmissionDesk::Answer &given) {
    return json(given.status, given.body);
}

std::optional<Json> jsonObject(const QByteArray &body) {
    // With exceptions off, a failed parse gives a discarded value, which is not an object. Broken
    // JSON, an empty body and valid JSON of another kind, such as an array, therefore all end as
    // none.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

// Throws StateFileError when the state file exists but cannot be read or understood, or when it
// cannot be written. The later initialisers read options_, because the parameter has already been
// moved from.
DevService::DevService(DevServiceOptions options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , server_(options_.port)
    , clock_([] { return QDateTime::currentDateTime(); })
    , unread_(options_.unreadNotifications)
    , unreadMessages_(options_.unreadMessages)
    , boards_(displayName(options_.email)) {
    server_.setFallback([this](const RecordedRequest &request) { return handle(request); });
    // A long-running service must not keep every request the way a test's server does.
    connect(&server_, &test::FakeHttpServer::requestReceived, this, [this] { server_.clearRequests(); });
    // Without a state file everything lives in memory and ends with the process; handle() makes
    // the same test before it saves.
    if (options_.stateFile.isEmpty()) {
        return;
    }
    QFile file(options_.stateFile);
    // With the fresh option an existing file is not even opened, and the save below replaces what
    // it held.
    if (!options_.fresh && file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw StateFileError(
                QStringLiteral("cannot read %1: %2").arg(options_.stateFile, file.errorString()).toStdString());
        }
        loadState(file.readAll());
    }
    // Saving at once makes a path that cannot be written fail at start-up, where the exception
    // reaches the creator, instead of at the first request, where handle() only logs it.
    saveState();
}

DevService::~DevService() = default;

QUrl DevService::url() const {
    return server_.url();
}

// Expiry checks, timestamps and the choice of "today" all go through now(), so replacing the clock
// moves them together. The clock must be callable, since now() does not test it.
void DevService::setClock(Clock clock) {
    clock_ = std::move(clock);
}

// An empty sink turns logging off; handle() tests it before each use.
void DevService::setLogSink(LogSink sink) {
    log_ = std::move(sink);
}

QDateTime DevService::now() const {
    return clock_();
}

// The S256 transform: SHA-256 over the verifier's UTF-8 bytes, then unpadded base64url. token()
// compares the result with the challenge kept from loginPage().
QString DevService::challengeFor(const QString &verifier) {
    return QString::fromLatin1(base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

// The one entry point for requests. The order matters: the reply is built first, since building it
// may change the state, and the state is saved before the reply is returned, so a token or key
// just issued is normally on disk by then.
FakeResponse DevService::handle(const RecordedRequest &request) {
    FakeResponse response;
    try {
        response = route(request);
    } catch (const std::exception &) {
        // Nothing may escape into the event loop; a fault of ours is the service's fault.
        response = error(500, "internal_error");
    }
    // Added to every reply, errors included, because replies can carry codes, tokens and keys that
    // no cache should keep.
    response.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    // Only the method, path and status are logged, so keys and tokens sent in headers or bodies
    // stay out of the log.
    if (log_) {
        log_(QString::fromLatin1(request.method) + QLatin1Char(' ') + printable(request.path) + QLatin1Char(' ') +
             QString::number(response.status));
    }
    // Runs after reads as well as changes. saveState() compares with the bytes it last wrote, so a
    // request that changed nothing costs a serialisation but no write.
    if (!options_.stateFile.isEmpty()) {
        try {
            saveState();
        } catch (const StateFileError &failure) {
            // The reply stands; the next change tries again.
            if (log_) {
                log_(QString::fromStdString(failure.what()));
            }
        }
    }
    return response;
}

// Everything that outlives a restart. Pending sign-in codes, the unread counts and the reactions
// on the boards are not in it: a half-finished sign-in must start again, and the counts go back to
// the options.
Json DevService::stateJson() const {
    Json keys = Json::array();
    for (const ApiKey &key : keys_) {
        Json entry{{"id", utf8(key.id)},
                   {"key", utf8(key.key)},
                   {"label", utf8(key.label)},
                   {"created_at", iso(key.createdAt)},
                   {"rejected", key.rejected}};
        // Optional times and types are written only when set; loadState() takes a missing field to
        // mean not set.
        if (key.sourceType) {
            entry["source_type"] = utf8(*key.sourceType);
        }
        if (key.revokedAt) {
            entry["revoked_at"] = iso(*key.revokedAt);
        }
        if (key.lastSeenAt) {
            entry["last_seen_at"] = iso(*key.lastSeenAt);
        }
        keys.push_back(entry);
    }
    Json refreshTokens = Json::object();
    // The token itself is the member name and the client it belongs to is the value, which mirrors
    // the map in memory.
    for (const auto &[token, clientID] : refreshTokens_) {
        refreshTokens[utf8(token)] = utf8(clientID);
    }
    Json idTokens = Json::object();
    for (const auto &[token, expiry] : idTokens_) {
        idTokens[utf8(token)] = iso(expiry);
    }
    // loadState() refuses a file whose format is not this number, so a change here must be matched
    // there.
    Json state{{"format", 1},
               {"keys", keys},
               {"refresh_tokens", refreshTokens},
               {"id_tokens", idTokens},
               {"ledger", ledger_.toJson()},
               {"submissions", submissions_.toJson()}};
    // The snapshot and its arrival time go together: loadState() requires the time as soon as the
    // snapshot is present.
    if (quotaSnapshot_) {
        state["quota_snapshot"] = *quotaSnapshot_;
        state["quota_snapshot_at"] = iso(quotaSnapshotAt_);
    }
    if (codexQuotaSnapshot_) {
        state["codex_quota_snapshot"] = *codexQuotaSnapshot_;
    }
    if (claudeLogin_) {
        state["claude_login"] = *claudeLogin_;
    }
    return state;
}

// Reads everything that can fail into locals first and moves them into the members at the end. A
// damaged file therefore throws before any member has changed, not with half the state replaced.
void DevService::loadState(const QByteArray &bytes) {
    // at() throws on a missing field and get() on one that is not a string; the catch at the end
    // turns both into a StateFileError.
    const auto text = [](const Json &json, const char *key) {
        return QString::fromStdString(json.at(key).get<std::string>());
    };
    const auto time = [](const std::string &value) {
        const QDateTime parsed = QDateTime::fromString(QString::fromStdString(value), Qt::ISODateWithMs);
        // fromString() reports bad text only through an invalid value. Left unnoticed, that would
        // spoil later expiry comparisons.
        if (!parsed.isValid()) {
            throw std::runtime_error("a time is not an ISO 8601 time");
        }
        return parsed;
    };
    try {
        const Json state = Json::parse(bytes.constBegin(), bytes.constEnd());
        // The object test must come first, because value() throws on other kinds of JSON. A
        // missing format reads as null, differs from 1 and is refused too.
        if (!state.is_object() || state.value("format", Json()) != 1) {
            throw std::runtime_error("not a state file of this service");
        }
        std::vector<ApiKey> keys;
        for (const Json &entry : state.at("keys")) {
            ApiKey key;
            key.id = text(entry, "id");
            key.key = text(entry, "key");
            key.label = text(entry, "label");
            key.createdAt = time(entry.at("created_at").get<std::string>());
            key.rejected = entry.at("rejected").get<bool>();
            if (entry.contains("source_type")) {
                key.sourceType = text(entry, "source_type");
            }
            if (entry.contains("revoked_at")) {
                key.revokedAt = time(entry.at("revoked_at").get<std::string>());
            }
            if (entry.contains("last_seen_at")) {
                key.lastSeenAt = time(entry.at("last_seen_at").get<std::string>());
            }
            keys.push_back(std::move(key));
        }
        std::map<QString, QString> refreshTokens;
        for (const auto &[token, clientID] : state.at("refresh_tokens").items()) {
            refreshTokens[QString::fromStdString(token)] = QString::fromStdString(clientID.get<std::string>());
        }
        std::map<QString, QDateTime> idTokens;
        for (const auto &[token, expiry] : state.at("id_tokens").items()) {
            idTokens[QString::fromStdString(token)] = time(expiry.get<std::string>());
        }
        UsageLedger ledger = UsageLedger::fromJson(state.at("ledger"));
        // Written since the community calls came; a file from before them has none.
        SubmissionDesk submissions =
            state.contains("submissions") ? SubmissionDesk::fromJson(state.at("submissions")) : SubmissionDesk();
        // Stays none, with an invalid time, when the file has no snapshot; quotaJson() looks at
        // the time only when there is a snapshot.
        std::optional<Json> quotaSnapshot;
        QDateTime quotaSnapshotAt;
        if (state.contains("quota_snapshot")) {
            quotaSnapshot = state.at("quota_snapshot");
            quotaSnapshotAt = time(state.at("quota_snapshot_at").get<std::string>());
        }
        // From here on the file has been accepted. The members are replaced whole, not merged with
        // what they held.
        keys_ = std::move(keys);
        refreshTokens_ = std::move(refreshTokens);
        idTokens_ = std::move(idTokens);
        ledger_ = std::move(ledger);
        submissions_ = std::move(submissions);
        quotaSnapshot_ = std::move(quotaSnapshot);
        quotaSnapshotAt_ = quotaSnapshotAt;
        codexQuotaSnapshot_ = state.contains("codex_quota_snapshot")
                                  ? std::optional<Json>(state.at("codex_quota_snapshot"))
                                  : std::nullopt;
        claudeLogin_ = state.contains("claude_login") ? std::optional<Json>(state.at("claude_login")) : std::nullopt;
    } catch (const std::exception &failure) {
        // Whatever went wrong, the caller gets one exception type with the file's path in its
        // text.
        throw StateFileError(QStringLiteral("cannot read %1: %2")
                                 .arg(options_.stateFile, QString::fromUtf8(failure.what()))
                                 .toStdString());
    }
}

// Throws StateFileError when the write fails. The JSON library keeps object members sorted by
// name, so an unchanged state gives the same bytes and the comparison below can skip the write.
void DevService::saveState() {
    const QByteArray bytes = QByteArray::fromStdString(stateJson().dump(2)) + '\n';
    if (bytes == savedState_) {
        return;
    }
    platform::AtomicFile::Options options;
    options.mode = 0600; // it holds keys and tokens
    options.skipWhenEqual = true;
    try {
        platform::AtomicFile::write(options_.stateFile, bytes, options);
    } catch (const platform::AtomicFile::Error &failure) {
        throw StateFileError(failure.userText().toStdString());
    }
    // Set only after a successful write. After a failure the old bytes remain here, so the next
    // request tries again even if it changes nothing itself.
    savedState_ = bytes;
}

// Chooses the handler and, for most "/v1/" calls, checks the credentials first. The order of the
// tests counts: the API-key paths also begin with "/v1/" but check credentials their own way, so
// they must be caught before the general branch.
FakeResponse DevService::route(const RecordedRequest &request) {
    const QString &path = request.path;
    if (path == QLatin1String("/auth/login")) {
        return request.method == "GET" ? loginPage(request) : error(405, "method_not_allowed");
    }
    if (path == QLatin1String("/oauth2/token")) {
        return request.method == "POST" ? token(request) : error(405, "method_not_allowed");
    }
    // The second test includes the slash, so a longer name such as "/v1/api-keysets" does not
    // match.
    if (path == QLatin1String("/v1/api-keys") || path.startsWith(QLatin1String("/v1/api-keys/"))) {
        return keys(request);
    }
    if (path.startsWith(QLatin1String("/dev/"))) {
        return control(request);
    }
    if (path.startsWith(QLatin1String("/v1/"))) {
        // Calls that need an API key, as pairs of method and path. A new call needs an entry here
        // and a branch in keyed(); with only one of them it answers 404.
        static const std::set<std::pair<QByteArray, QString>> keyedRoutes = {
            {"GET", QStringLiteral("/v1/usage/status")},
            {"GET", QStringLiteral("/v1/usage/quota")},
            {"POST", QStringLiteral("/v1/usage/quota")},
            {"GET", QStringLiteral("/v1/usage/realtime")},
            {"POST", QStringLiteral("/v1/usage/claude-login")},
            {"GET", QStringLiteral("/v1/notifications/count")},
            {"PUT", QStringLiteral("/v1/notifications/read-all")},
            {"POST", QStringLiteral("/v1/import/sessions")},
            {"POST", QStringLiteral("/v1/metrics")},
            {"GET", QStringLiteral("/v1/instance/status")},
            {"POST", QStringLiteral("/v1/instance/reset")},
            {"GET", QStringLiteral("/v1/agents/submissions")},
            {"POST", QStringLiteral("/v1/agents/submissions")},
            {"POST", QStringLiteral("/v1/agents/requests")},
        };
        // Calls that need the ID token of a signed-in user instead of an API key. They are
        // answered by signedIn(), which needs a matching branch for each path.
        static const std::set<std::pair<QByteArray, QString>> signedInRoutes = {
            {"GET", QStringLiteral("/v1/leaderboard/global/today-ranks")},
            {"GET", QStringLiteral("/v1/leaderboard/global")},
            {"GET", QStringLiteral("/v1/leaderboard/daily")},
            {"GET", QStringLiteral("/v1/leaderboard/personal")},
            {"GET", QStringLiteral("/v1/social/kudos/leaderboard")},
            {"PUT", QStringLiteral("/v1/social/kudos/leaderboard")},
            {"DELETE", QStringLiteral("/v1/social/kudos/leaderboard")},
            {"GET", QStringLiteral("/v1/notifications")},
            {"GET", QStringLiteral("/v1/messages/threads")},
        };
        if (signedInRoutes.contains({request.method, path})) {
            return validIdToken(request) ? signedIn(request) : error(401, "unauthorized");
        }
        // Exactly one non-empty segment may follow the prefix: ".../submissions/abc" counts, while
        // ".../submissions/" and ".../submissions/a/b" do not. The id varies, so this call cannot
        // stand in the table above.
        const bool resubmission = request.method == "PUT" && path.startsWith(submissionsPrefix) &&
                                  path.size() > submissionsPrefix.size() &&
                                  !path.mid(submissionsPrefix.size()).contains(QLatin1Char('/'));
        // Tested before the key, so an unlisted call is 404 whether or not the caller has a valid
        // key. A known path with the wrong method ends here too, as 404 and not 405.
        if (!keyedRoutes.contains({request.method, path}) && !resubmission) {
            return error(404, "not_found");
        }
        ApiKey *caller = findKey(request.header("x-api-key"));
        // An unknown key and a revoked one look the same to the client: 401. This comes before the
        // rejected test, so a key that is both revoked and rejected gets 401, not 403.
        if (caller == nullptr || caller->revokedAt) {
            return error(401, "unauthorized");
        }
        if (caller->rejected) {
            return error(403, "forbidden");
        }
        // caller points into keys_. That holds because keyed() changes key records but does not
        // add or remove any.
        return keyed(request, *caller);
    }
    // The web pages the app opens (dashboard, settings, sign-up...) have no local counterpart.
    return html(404, QStringLiteral("Not here"),
                QStringLiteral("<p>The local Tarnwick service has no page at <code>") + path.toHtmlEscaped() +
                    QStringLiteral("</code>.</p>"));
}

// Shows no form: a request that passes the checks is signed in at once as the configured user and
// sent back to the app with a code. Every refusal is a plain 400 page without a redirect.
FakeResponse DevService::loginPage(const RecordedRequest &request) {
    static const QRegularExpression clientIDForm(QStringLiteral("^[A-Za-z0-9._~-]{1,128}$"));
    static const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const auto value = [&](const char *name) {
        // A parameter given twice comes out as none and is refused like a missing one.
        return single(request.query.allQueryItemValues(QString::fromLatin1(name), QUrl::FullyDecoded));
    };
    const auto refuse = [](const QString &why) {
        return html(400, QStringLiteral("Sign-in refused"),
                    QStringLiteral("<p>The local Tarnwick service refused this sign-in: ") + why.toHtmlEscaped() +
                        QStringLiteral("</p>"));
    };
    const std::optional<QString> clientID = value("client_id");
    const std::optional<QString> redirect = value("redirect_uri");
    const std::optional<QString> state = value("state");
    const std::optional<QString> challenge = value("code_challenge");
    const std::optional<QString> method = value("code_challenge_method");
    if (!clientID || !clientIDForm.match(*clientID).hasMatch()) {
        return refuse(QStringLiteral("client_id is missing or malformed."));
    }
    // Never redirect anywhere but the app: the page would otherwise hand codes to whoever asked.
    if (!redirect || *redirect != redirectURI) {
        return refuse(QStringLiteral("redirect_uri must be ") + redirectURI + QLatin1Char('.'));
    }
    if (!state || state->isEmpty()) {
        return refuse(QStringLiteral("state is missing."));
    }
    if (!challenge || !challengeForm.match(*challenge).hasMatch()) {
        return refuse(QStringLiteral("code_challenge must be an S256 challenge (43 base64url characters)."));
    }
    // The method may be left out and then counts as S256. The presence test is needed because
    // value() gives none both for an absent parameter and for a repeated one; the repeated one
    // differs from "S256" and is refused.
    if (request.query.hasQueryItem(QStringLiteral("code_challenge_method")) && method != QStringLiteral("S256")) {
        return refuse(QStringLiteral("only the S256 code challenge method is supported."));
    }
    const QDateTime at = now();
    // Clears out codes that were never redeemed, which would otherwise pile up. A code is already
    // dead at the very second it expires; token() uses the same comparison.
    std::erase_if(codes_, [&](const auto &entry) { return entry.second.expiresAt <= at; });
    const QString code = randomText(32);
    // Client, redirect and challenge are kept because token() must find the same client and
    // redirect again, and a verifier that fits the challenge.
    codes_[code] = PendingCode{*clientID, *redirect, *challenge, at.addSecs(codeLifetimeSeconds)};

    // The state arrives fully decoded, so it must be encoded again: a state "a&b" goes back as
    // "a%26b" and does not start a new parameter. The code is letters and digits and needs
    // nothing.
    const QByteArray location =
        redirectURI.toUtf8() + "?code=" + code.toUtf8() + "&state=" + QUrl::toPercentEncoding(*state);
    // The redirect also has a body with the same link, for a browser that shows the page instead
    // of following the app's own scheme.
    FakeResponse response =
        html(302, QStringLiteral("Tarnwick sign-in"),
             QStringLiteral("<p>Signed in to the local Tarnwick service as ") + options_.email.toHtmlEscaped() +
                 QStringLiteral(".</p>\n<p><a href=\"") + QString::fromLatin1(location).toHtmlEscaped() +
                 QStringLiteral("\">Return to Tarnwick</a></p>"));
    response.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
    return response;
}

// Handles both grants: a code from loginPage() and a refresh token issued earlier. Failures carry
// the OAuth error codes in a 400 reply.
FakeResponse DevService::token(const RecordedRequest &request) {
    const std::map<QString, QStringList> fields = formFields(request.body);
    const std::optional<QString> grant = field(fields, "grant_type");
    const std::optional<QString> clientID = field(fields, "client_id");
    if (!grant || !clientID) {
        return error(400, "invalid_request", QStringLiteral("grant_type and client_id are required"));
    }
    if (*grant == QLatin1String("authorization_code")) {
        const std::optional<QString> code = field(fields, "code");
        const std::optional<QString> redirect = field(fields, "redirect_uri");
        const std::optional<QString> verifier = field(fields, "code_verifier");
        if (!code || !redirect || !verifier) {
            return error(400, "invalid_request", QStringLiteral("code, redirect_uri and code_verifier are required"));
        }
        const auto found = codes_.find(*code);
        if (found == codes_.end()) {
            return error(400, "invalid_grant", QStringLiteral("unknown or used code"));
        }
        // A copy, not a reference, because the entry is erased on the next line and its fields are
        // still needed for the checks.
        const PendingCode pending = found->second;
        codes_.erase(found); // a code is good for one attempt, whatever its outcome
        // Erasing above does not replace the expiry test: loginPage() clears old codes only when
        // another sign-in starts, so an expired one can still be in the map.
        if (pending.expiresAt <= now() || pending.clientID != *clientID || pending.redirectURI != *redirect) {
            return error(400, "invalid_grant", QStringLiteral("the code was issued for another request"));
        }
        // Proves that whoever redeems the code also started the sign-in: only the challenge
        // travelled through the browser, and the verifier is shown here for the first time.
        if (challengeFor(*verifier) != pending.challenge) {
            return error(400, "invalid_grant", QStringLiteral("the code verifier does not match the challenge"));
        }
        const QString refreshToken = randomText(48);
        // Bound to the client, with no expiry stored. It stays good until a rotation replaces it
        // or the state is dropped.
        refreshTokens_[refreshToken] = *clientID;
        return json(200, tokenReply(*clientID, refreshToken));
    }
    if (*grant == QLatin1String("refresh_token")) {
        const std::optional<QString> refreshToken = field(fields, "refresh_token");
        if (!refreshToken) {
            return error(400, "invalid_request", QStringLiteral("refresh_token is required"));
        }
        const auto found = refreshTokens_.find(*refreshToken);
        // A token of another client gets the same answer as an unknown one.
        if (found == refreshTokens_.end() || found->second != *clientID) {
            return error(400, "invalid_grant", QStringLiteral("unknown refresh token"));
        }
        if (!options_.rotateRefreshTokens) {
            // The empty token makes tokenReply() leave out "refresh_token"; the client goes on
            // using the one it has, which stays in the map.
            return json(200, tokenReply(*clientID, {}));
        }
        // With rotation each refresh token works once: the old one goes as the new one is issued,
        // and using it again gives invalid_grant.
        refreshTokens_.erase(found);
        const QString rotated = randomText(48);
        refreshTokens_[rotated] = *clientID;
        return json(200, tokenReply(*clientID, rotated));
    }
    return error(400, "unsupported_grant_type");
}

// Builds the success reply for both grants and registers the new ID token, so it must be called
// only after the grant has been checked.
Json DevService::tokenReply(const QString &clientID, const QString &refreshToken) {
    const QDateTime issued = now();
    // Expired ID tokens are dropped whenever a new one is issued, which keeps the map and the
    // state file from growing with every refresh.
    std::erase_if(idTokens_, [&](const auto &entry) { return entry.second <= issued; });
    const qint64 seconds = issued.toSecsSinceEpoch();
    const Json header{{"alg", "none"}, {"typ", "JWT"}};
    // "exp" counts whole seconds while the table below keeps milliseconds: issued at 1000.9 s, the
    // claim says 4600 and the table 4600.9, so the service never drops a token before its claim
    // runs out.
    const Json claims{
        {"iss", utf8(url().toString())}, {"aud", utf8(clientID)}, {"sub", "local-developer"},
        {"email", utf8(options_.email)}, {"iat", seconds},        {"exp", seconds + tokenLifetimeSeconds}};
    // Unsigned ("alg": "none"): the app only reads the claims, and nothing here is worth forging.
    const QString idToken = QString::fromLatin1(base64url(QByteArray::fromStdString(header.dump())) + '.' +
                                                base64url(QByteArray::fromStdString(claims.dump())) + '.');
    // This entry is what makes the token valid; validIdToken() looks the text up and does not read
    // the claims. Two tokens for one client within the same second are the same text and share one
    // entry, with the later expiry.
    idTokens_[idToken] = issued.addSecs(tokenLifetimeSeconds);
    // The access token is random and not kept anywhere. Calls to this service are authorised by
    // the ID token, sent as the bearer.
    Json reply{{"id_token", utf8(idToken)},
               {"access_token", utf8(randomText(48))},
               {"expires_in", tokenLifetimeSeconds},
               {"token_type", "Bearer"}};
    if (!refreshToken.isEmpty()) {
        reply["refresh_token"] = utf8(refreshToken);
    }
    return reply;
}

// Looks up the text after "Bearer ", which is 7 characters long and matched with its exact case.
// The expiry must be tested here, since expired entries stay in the map until the next
// tokenReply().
bool DevService::validIdToken(const RecordedRequest &request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) {
        return false;
    }
    const auto found = idTokens_.find(QString::fromLatin1(header.mid(7)));
    return found != idTokens_.end() && found->second > now();
}

// Also finds revoked and rejected keys; refusing them is up to the caller. The pointer leads into
// the vector and must not be held across the push_back() in keys().
DevService::ApiKey *DevService::findKey(const QByteArray &key) {
    if (key.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const ApiKey &k) { return k.key == key; });
    return found == keys_.end() ? nullptr : &*found;
}

// Serves the key collection and single keys. Listing, minting and renaming need the user's ID
// token, while revoking needs an API key, so route() leaves the credentials to this method.
FakeResponse DevService::keys(const RecordedRequest &request) {
    // The public view of a key: it shows only the first characters, never the whole key.
    const auto describe = [](const ApiKey &key) {
        Json entry{{"id", utf8(key.id)},
                   {"key_prefix", utf8(key.key.left(keyPrefixLength))},
                   {"label", utf8(key.label)},
                   {"created_at", iso(key.createdAt)},
                   {"orphaned", false}};
        if (key.revokedAt) {
            entry["revoked_at"] = iso(*key.revokedAt);
        }
        if (key.lastSeenAt) {
            entry["last_seen_at"] = iso(*key.lastSeenAt);
        }
        if (key.sourceType) {
            entry["source_type"] = utf8(*key.sourceType);
        }
        return entry;
    };
    if (request.path == QLatin1String("/v1/api-keys")) {
        if (request.method != "GET" && request.method != "POST") {
            return error(405, "method_not_allowed");
        }
        if (!validIdToken(request)) {
            return error(401, "unauthorized");
        }
        if (request.method == "GET") {
            Json list = Json::array();
            // Revoked keys stay in the list and are told apart by "revoked_at".
            for (const ApiKey &key : keys_) {
                list.push_back(describe(key));
            }
            return json(200, list);
        }
        const std::optional<Json> body = jsonObject(request.body);
        // source_type may be absent, but not of another type. The contains() tests must come
        // first, because indexing a constant JSON object with a missing name is undefined.
        if (!body || !body->contains("label") || !(*body)["label"].is_string() ||
            (body->contains("source_type") && !(*body)["source_type"].is_string())) {
            return error(400, "invalid_request", QStringLiteral("a text \"label\" is required"));
        }
        ApiKey key;
        // This id, not the key, names the record in paths, in the ledger and as "instance_id".
        key.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        key.key = QStringLiteral(TARNWICK_API_KEY_PREFIX) + randomText(keyBodyLength);
        key.label = QString::fromStdString((*body)["label"].get<std::string>());
        if (body->contains("source_type")) {
            key.sourceType = QString::fromStdString((*body)["source_type"].get<std::string>());
        }
        key.createdAt = now();
        // May move the whole vector, after which pointers from findKey() no longer hold.
        keys_.push_back(key);
        Json reply = describe(key);
        // The full key is given out in this reply alone, so the app has to store it now; later
        // listings carry only the prefix.
        reply["key"] = utf8(key.key);
        return json(201, reply);
    }

    const QString id = request.path.mid(QStringLiteral("/v1/api-keys/").size());
    const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const ApiKey &k) { return k.id == id; });
    if (request.method == "DELETE") {
        // The calling key and the key to revoke are looked up separately, so a key can revoke
        // itself or another one. After revoking itself, a repeated call gets 401.
        const ApiKey *caller = findKey(request.header("x-api-key"));
        if (caller == nullptr || caller->revokedAt) {
            return error(401, "unauthorized");
        }
        if (caller->rejected) {
            return error(403, "forbidden");
        }
        if (found == keys_.end()) {
            return error(404, "not_found");
        }
        // A repeated DELETE still answers 204 but keeps the time of the first revocation.
        if (!found->revokedAt) {
            found->revokedAt = now();
        }
        return noContent();
    }
    if (request.method == "PATCH") {
        if (!validIdToken(request)) {
            return error(401, "unauthorized");
        }
        if (found == keys_.end()) {
            return error(404, "not_found");
        }
        const std::optional<Json> body = jsonObject(request.body);
        if (!body || !body->contains("label") || !(*body)["label"].is_string()) {
            return error(400, "invalid_request", QStringLiteral("a text \"label\" is required"));
        }
        // Only the label changes; other members of the body are ignored.
        found->label = QString::fromStdString((*body)["label"].get<std::string>());
        return json(200, describe(*found));
    }
    return error(404, "not_found");
}

// Switches by which a developer makes the service refuse keys and accept them again, to see how
// the app deals with a 403. The flag is part of the saved state and survives a restart.
FakeResponse DevService::control(const RecordedRequest &request) {
    if (request.method != "POST") {
        return error(405, "method_not_allowed");
    }
    if (request.path == QLatin1String("/dev/keys/reject-all")) {
        // Marks the keys that exist now; one minted later is not touched.
        for (ApiKey &key : keys_) {
            key.rejected = true;
        }
        return noContent();
    }
    const bool reject = request.path == QLatin1String("/dev/keys/reject");
    if (!reject && request.path != QLatin1String("/dev/keys/accept")) {
        return error(404, "not_found");
    }
    // A rejected key must be found here as well, or it could not be accepted again. Accepting does
    // not undo a revocation: such a key still gets 401 from route().
    ApiKey *key = findKey(request.header("x-api-key"));
    if (key == nullptr) {
        return error(404, "not_found", QStringLiteral("no such key was minted here"));
    }
    key->rejected = reject;
    return noContent();
}

// Answers the calls made with an API key. route() has already matched method and path and refused
// bad keys, so the method is tested only where one path serves two. last_seen_at moves with
// accepted snapshots and uploads, not with reads.
FakeResponse DevService::keyed(const RecordedRequest &request, ApiKey &caller) {
    const QString &path = request.path;
    const QDateTime at = now();
    if (path == QLatin1String("/v1/usage/status")) {
        return json(200, Json{{"realtime", realtimeJson(std::nullopt)}, {"quota", quotaJson(std::nullopt)}});
    }
    if (path == QLatin1String("/v1/usage/realtime")) {
        return json(200, realtimeJson(std::nullopt));
    }
    if (path == QLatin1String("/v1/usage/quota") && request.method == "GET") {
        // Without an instance the quota is that of the whole account; with one it counts only that
        // key's uploads. An id that was never minted gives 404, while a revoked key still counts
        // as known.
        if (!request.query.hasQueryItem(QStringLiteral("instance_id"))) {
            return json(200, quotaJson(std::nullopt));
        }
        const QString instance = request.query.queryItemValue(QStringLiteral("instance_id"), QUrl::FullyDecoded);
        const bool known = std::any_of(keys_.begin(), keys_.end(), [&](const ApiKey &k) { return k.id == instance; });
        return known ? json(200, quotaJson(instance)) : error(404, "not_found");
    }
    if (path == QLatin1String("/v1/usage/quota")) {
        const std::optional<Json> body = jsonObject(request.body);
        if (!body) {
            return error(400, "invalid_request", QStringLiteral("the snapshot is not a JSON object"));
        }
        // The "codex" snapshot has its own slot, so it does not overwrite the other. Anything
        // else, a missing provider included, goes into the slot quotaJson() reads, with the
        // arrival time from which the age is worked out.
        if (body->value("provider", Json()) == "codex") {
            codexQuotaSnapshot_ = *body;
        } else {
            quotaSnapshot_ = *body;
            quotaSnapshotAt_ = at;
        }
        caller.lastSeenAt = at;
        return json(200, Json::object());
    }
    if (path == QLatin1String("/v1/usage/claude-login")) {
        const std::optional<Json> body = jsonObject(request.body);
        if (!body) {
            return error(400, "invalid_request", QStringLiteral("the report is not a JSON object"));
        }
        claudeLogin_ = *body;
        return noContent();
    }
    if (path == QLatin1String("/v1/notifications/count")) {
        return json(200,
                    Json{{"unread", unread_}, {"town_invites", Json::array()}, {"messages_unread", unreadMessages_}});
    }
    if (path == QLatin1String("/v1/notifications/read-all")) {
        // Nobody here could read the message thread on the web, so the one "read" the app can say counts for it too.
        unread_ = 0;
        unreadMessages_ = 0;
        return noContent();
    }
    if (path == QLatin1String("/v1/import/sessions") || path == QLatin1String("/v1/metrics")) {
        // The two uploads differ only in the ledger call and the success reply; the stamp and the
        // error handling are shared.
        const bool sessions = path == QLatin1String("/v1/import/sessions");
        try {
            const qint64 count = sessions ? ledger_.importSessions(request.body, caller.id, at)
                                          : ledger_.addMetrics(request.body, caller.id, at);
            // Comes after the ledger call, so an upload refused with BadUpload leaves the time as
            // it was.
            caller.lastSeenAt = at;
            return sessions ? json(200, Json{{"imported_sessions", count}})
                            : json(200, Json{{"partialSuccess", Json::object()}});
        } catch (const BadUpload &bad) {
            return error(400, "invalid_request", QString::fromStdString(bad.what()));
        }
    }
    if (path == QLatin1String("/v1/instance/status")) {
        return json(200, instanceJson(caller));
    }
    if (path == QLatin1String("/v1/instance/reset")) {
        // The ledger is told to forget this caller's id only. The key's own record stays, so the
        // caller can go on uploading with it.
        ledger_.forgetKey(caller.id);
        return json(200, Json{{"reset", true}});
    }
    if (path == QLatin1String("/v1/agents/submissions")) {
        return answer(request.method == "GET" ? submissions_.list() : submissions_.submit(request.body, at));
    }
    if (path == QLatin1String("/v1/agents/requests")) {
        return answer(submissions_.request(request.body));
    }
    if (path.startsWith(submissionsPrefix)) {
        // What follows the prefix is one non-empty segment; route() has made sure of that.
        return answer(submissions_.resubmit(path.mid(submissionsPrefix.size()), request.body, at));
    }
    return error(404, "not_found");
}

// Answers the calls made with an ID token, which route() has already checked along with the method
// and path.
FakeResponse DevService::signedIn(const RecordedRequest &request) {
    const QString &path = request.path;
    const auto query = [&](const char *name) {
        return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    if (path == QLatin1String("/v1/leaderboard/global/today-ranks")) {
        return json(200, boards_.ranks(boardFigures(false), false));
    }
    if (path == QLatin1String("/v1/leaderboard/global")) {
        // Any other period, or none, is refused instead of being answered with the wrong days.
        if (query("period") != QLatin1String("7d")) {
            return error(400, "invalid_request", QStringLiteral("only period=7d is answered here"));
        }
        return json(200, boards_.ranks(boardFigures(true), true));
    }
    if (path == QLatin1String("/v1/leaderboard/daily")) {
        const std::optional<Json> board = boards_.daily(query("metric"), boardFigures(false));
        return board ? json(200, *board) : error(400, "invalid_request", QStringLiteral("no board of that metric"));
    }
    if (path == QLatin1String("/v1/leaderboard/personal")) {
        return json(200, personalJson());
    }
    if (path == QLatin1String("/v1/social/kudos/leaderboard")) {
        if (request.method == "GET") {
            if (!LeaderboardReplies::metrics().contains(query("metric"))) {
                return error(400, "invalid_request", QStringLiteral("no board of that metric"));
            }
            return json(200, boards_.reactions(query("metric")));
        }
        const std::optional<Json> body = jsonObject(request.body);
        // PUT and DELETE share this code; the flag tells react() which of the two it was. A body
        // that is not an object is refused before react() sees it.
        if (!body || !boards_.react(*body, request.method == "PUT")) {
            return error(400, "invalid_request", QStringLiteral("not a reaction to a row of a board"));
        }
        return noContent();
    }
    if (path == QLatin1String("/v1/notifications")) {
        bool whole = false;
        const qint64 limit = query("limit").toLongLong(&whole);
        // A limit that is missing or not a number, such as "abc", fails the conversion and is
        // replaced by the full count; "5" is passed on as 5. Only the exact text "true" asks for
        // unread entries alone.
        return json(200, InboxReplies::notifications(now(), unread_, query("unread") == QLatin1String("true"),
                                                     whole ? limit : InboxReplies::notificationCount()));
    }
    if (path == QLatin1String("/v1/messages/threads")) {
        return json(200, InboxReplies::threads(now(), unreadMessages_));
    }
    return error(404, "not_found");
}

// Collects the user's figures for the boards: net lines over today or over seven local days, today
// included, and the current streak. Net lines can be negative when more was removed than added.
LeaderboardReplies::Figures DevService::boardFigures(bool week) const {
    const QDate today = now().toLocalTime().date();
    qint64 lines = 0;
    for (int back = 0; back < (week ? 7 : 1); ++back) {
        const UsageTotals of = ledger_.totals(today.addDays(-back));
        lines += of.linesAdded - of.linesRemoved;
    }
    LeaderboardReplies::Figures figures{{QStringLiteral("lines_net"), double(lines)}};
    const Json personal = personalJson();
    // The streak is the same for the day and the week. It is read out of the personal reply, so
    // "streak" and "current" must keep their names and stay numeric.
    figures[QStringLiteral("streak")] = personal["streak"]["current"].get<double>();
    return figures;
}

// The streaks count the days on which anything was uploaded, over the last year; a streak still stands on
// a day with no uploads yet.
Json DevService::personalJson() const {
    // The window also caps both streaks at 366 days, and each call asks the ledger for that many
    // daily totals.
    constexpr int yearOfDays = 366;
    const QDate today = now().toLocalTime().date();
    qint64 current = 0;
    qint64 run = 0;
    qint64 longest = 0;
    qint64 bestLines = 0;
    bool counting = true;
    for (int back = 0; back < yearOfDays; ++back) {
        const UsageTotals of = ledger_.totals(today.addDays(-back));
        const bool active = of.sessions > 0 || of.tokens.total() > 0 || of.metricPoints > 0;
        // Starts from 0, so a year in which every day removed more than it added gives 0, not a
        // negative best.
        bestLines = std::max(bestLines, of.linesAdded - of.linesRemoved);
        run = active ? run + 1 : 0;
        longest = std::max(longest, run);
        // The walk goes backwards from today. With today idle, the three days before active and
        // the fourth idle, run goes 0, 1, 2, 3 and current ends at 3. The fourth day stops the
        // counting, so an older run of ten can raise only longest. The test on back spares an idle
        // today.
        if (counting && active) {
            current = run;
        } else if (counting && back > 0) {
            counting = false;
        }
    }
    return LeaderboardReplies::personal(current, longest, {{QStringLiteral("lines"), double(bestLines)}});
}

// Today's totals plus one entry for each of the last seven days, for one key or, without an id,
// for the account. Days are local calendar days, so "today" turns over at local midnight.
Json DevService::realtimeJson(const std::optional<QString> &keyId) const {
    const QDate today = now().toLocalTime().date();
    const UsageTotals totals = ledger_.totals(today, keyId);
    Json sevenDay = Json::array();
    // Counts down so that the array runs from the oldest day to today. It always has seven
    // entries, and the last repeats today's figures.
    for (int back = 6; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        const UsageTotals of = ledger_.totals(day, keyId);
        sevenDay.push_back({{"date", utf8(day.toString(Qt::ISODate))},
                            {"input_tokens", of.tokens.input},
                            {"output_tokens", of.tokens.output},
                            {"cost_usd", of.costUsd}});
    }
    // Pull requests, commits and active seconds are fixed zeros that keep the reply's shape; the
    // ledger is not asked for them.
    return Json{{"tokens",
                 {{"input", totals.tokens.input},
                  {"output", totals.tokens.output},
                  {"cacheRead", totals.tokens.cacheRead},
                  {"cacheCreation", totals.tokens.cacheCreation},
                  {"total", totals.tokens.total()}}},
                {"cost_usd", totals.costUsd},
                {"sessions", totals.sessions},
                {"lines",
                 {{"added", totals.linesAdded},
                  {"removed", totals.linesRemoved},
                  {"net", totals.linesAdded - totals.linesRemoved}}},
                {"prs", 0},
                {"commits", 0},
                {"active_seconds", {{"user", 0.0}, {"cli", 0.0}, {"total", 0.0}}},
                {"seven_day", sevenDay}};
}

// A fixed plan, measured with today's uploads (a stand-in for the real five-hour window). The account's
// quota takes the Claude snapshot the app posted last, when there is one.
Json DevService::quotaJson(const std::optional<QString> &keyId) const {
    // Read once, so that the day, the minutes passed and the snapshot's age all refer to the same
    // moment, even around midnight.
    const QDateTime at = now();
    const UsageTotals totals = ledger_.totals(at.toLocalTime().date(), keyId);
    // Minutes since local midnight, but at least 1, so the rates are not blown up by a tiny
    // divisor just after midnight. At 06:00 that is 360 minutes, and 90 requests make 0.25 per
    // minute.
    const double minutes = std::max(1.0, double(at.toLocalTime().time().msecsSinceStartOfDay()) / 60000.0);
    const double requestsPerMinute = double(totals.requests) / minutes;
    // The snapshot describes the account, so a quota asked for one key is always computed from the
    // uploads.
    const std::optional<Json> snapshot = keyId ? std::nullopt : quotaSnapshot_;

    Json burn{{"requests_per_minute", requestsPerMinute},
              {"tokens_per_minute", double(totals.tokens.total()) / minutes}};
    // Without requests there is no rate to divide by, and the forecast is left out of the reply.
    if (requestsPerMinute > 0) {
        // With a limit of 450 and 90 requests at 0.25 per minute, (450 - 90) / 0.25 = 1440 minutes
        // are left. Past the limit the result would be negative and is held at 0.
        const double left = std::max(0.0, double(options_.requestLimit - totals.requests) / requestsPerMinute);
        burn["minutes_until_limit"] = left;
        burn["estimated_limit_at"] = iso(at.addSecs(qint64(std::llround(left * 60))));
    }
    // A limit of zero gives 0 percent instead of a division by zero. 90 of 450 requests give 20;
    // beyond the limit the figure goes over 100.
    const double computed =
        options_.requestLimit > 0 ? 100.0 * double(totals.requests) / double(options_.requestLimit) : 0.0;
    Json quota{{"plan_tier", "pro"},
               {"plan_tier_source", "default"},
               {"window_hours", 5},
               {"limit_requests", options_.requestLimit},
               {"used_requests", totals.requests},
               {"used_tokens", totals.tokens.total()},
               {"percent_used", computed},
               {"burn_rate", burn}};
    if (snapshot) {
        Json envelope = Json::object();
        // The snapshot is kept as the app sent it, so each field is copied only if it is there and
        // has the expected type. Others are passed over, and the reply keeps its shape whatever
        // was posted.
        for (const char *key :
             {"five_hour_pct", "seven_day_pct", "sonnet_pct", "opus_pct", "extra_credits_used", "monthly_limit"}) {
            if (snapshot->contains(key) && (*snapshot)[key].is_number()) {
                envelope[key] = (*snapshot)[key];
            }
        }
        for (const char *key : {"subscription_type", "rate_limit_tier"}) {
            if (snapshot->contains(key) && (*snapshot)[key].is_string()) {
                envelope[key] = (*snapshot)[key];
            }
        }
        // Held at 0 in case the clock now stands before the time the snapshot arrived.
        envelope["snapshot_age_seconds"] = std::max<qint64>(0, quotaSnapshotAt_.secsTo(at));
        quota["anthropic_quota"] = envelope;
        // The reported percentage replaces the computed one. The request counts and the burn rate
        // still come from the uploads, so the two need not match.
        if (envelope.contains("five_hour_pct")) {
            quota["percent_used"] = envelope["five_hour_pct"];
        }
        if (envelope.contains("subscription_type")) {
            quota["plan_tier"] = envelope["subscription_type"];
            quota["plan_tier_source"] = "claude";
        }
        // Taken straight from the snapshot, since the reset time is not among the fields copied
        // into the envelope.
        if (snapshot->contains("five_hour_resets_at") && (*snapshot)["five_hour_resets_at"].is_string()) {
            quota["next_recovery_at"] = (*snapshot)["five_hour_resets_at"];
        }
    }
    return quota;
}

// The state of the calling key alone. "status" asks whether the ledger holds anything for the key,
// not only today's uploads, so "active" can stand beside zeros for today.
Json DevService::instanceJson(const ApiKey &key) const {
    const UsageTotals totals = ledger_.totals(now().toLocalTime().date(), key.id);
    Json status{{"instance_id", utf8(key.id)},
                {"today", {{"metric_count", totals.metricPoints}, {"total_tokens", totals.tokens.total()}}},
                {"status", ledger_.hasData(key.id) ? "active" : "connected_no_data"},
                {"has_otel_data", ledger_.hasMetrics(key.id)}};
    // Absent until the key has delivered its first accepted snapshot or upload.
    if (key.lastSeenAt) {
        status["last_seen_at"] = iso(*key.lastSeenAt);
    }
    return status;
}

} // namespace tarnwick::devservice
