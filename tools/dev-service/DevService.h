#pragma once

#include "LeaderboardReplies.h"
#include "SubmissionDesk.h"
#include "UsageLedger.h"

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace tarnwick::devservice {

struct DevServiceOptions {
    quint16 port = 8787;                                     // 0: any free port
    QString email = QStringLiteral("developer@example.com"); // the "email" claim of the id tokens
    bool rotateRefreshTokens = false; // a refresh answers a new refresh token and retires the old one
    qint64 unreadNotifications = 2;   // until the app marks them all read (each start, not kept)
    qint64 unreadMessages = 1;        // in the newest message thread, until the app marks all read (not kept)
    qint64 requestLimit = 1000;       // the fixed plan's requests per five-hour window
    // Where the service keeps what it was told between runs (empty: in memory only). It is read at the
    // start and written (0600) after every request that changed it.
    QString stateFile;
    // Start empty even when the state file holds something; the file is replaced at once.
    bool fresh = false;
};

// The state file could not be read (damaged, or not one of ours) or written; what() names the file and why.
class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A local stand-in for the Tarnwick service, to try the app against: the sign-in page and token endpoint,
// key minting, the usage, notification and ingest calls. The usage replies are added up from what the app
// uploaded (UsageLedger). The boards, the inbox and the community library answer small made-up replies
// (LeaderboardReplies, InboxReplies, SubmissionDesk), so every page of the app fills locally; the user's own
// rows on the boards come from the uploads too.
//
// What it is told lives in memory, and with a state file (DevServiceOptions::stateFile) also on disk, so a
// restarted service still knows the sign-ins (refresh and id tokens), the minted keys with their state and
// everything uploaded, and the community submissions: the app's stored key keeps working. Sign-in codes
// (minutes long), the unread counts (options of each start) and the reactions given on the boards are not kept.
//
// The boards' and the inbox's calls need a current id token ("Authorization: Bearer"), answered 401 without
// one as the service does, so the app refreshes its sign-in and asks again. Every other call but the sign-in,
// the key calls made with an id token and the control calls needs a minted key in "x-api-key": an unknown or
// revoked key is answered 401, a key switched to rejection 403. The control calls under /dev/ switch that
// rejection, to try the app's key recovery:
//   POST /dev/keys/reject      the key in "x-api-key" is answered 403 from now on
//   POST /dev/keys/accept      ...and normally again
//   POST /dev/keys/reject-all  every key minted so far is answered 403 (keys minted later are not)
//
// Each request gives one log line, "<method> <path> <status>", without the query and without any header, so
// no key or token is ever written. Main thread only.
class DevService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using LogSink = std::function<void(const QString &line)>;

    // Listens on 127.0.0.1 at the options' port; throws std::runtime_error when it cannot. With a state
    // file: reads it (unless `fresh`) and writes the state back at once, 0600; throws StateFileError when
    // the file cannot be read or written.
    explicit DevService(DevServiceOptions options, QObject *parent = nullptr);
    ~DevService() override;

    QUrl url() const; // http://127.0.0.1:<port>

    void setClock(Clock clock);
    void setLogSink(LogSink sink);

    // Answers one request; the server calls it for every request it receives.
    test::FakeResponse handle(const test::RecordedRequest &request);

    // The code challenge a PKCE verifier stands for: base64url of its SHA-256, without padding.
    static QString challengeFor(const QString &verifier);

private:
    struct ApiKey {
        QString id;
        QString key;
        QString label;
        std::optional<QString> sourceType;
        QDateTime createdAt;
        std::optional<QDateTime> revokedAt;
        std::optional<QDateTime> lastSeenAt;
        bool rejected = false;
    };
    struct PendingCode {
        QString clientID;
        QString redirectURI;
        QString challenge;
        QDateTime expiresAt;
    };

    test::FakeResponse route(const test::RecordedRequest &request);
    test::FakeResponse loginPage(const test::RecordedRequest &request);
    test::FakeResponse token(const test::RecordedRequest &request);
    test::FakeResponse keys(const test::RecordedRequest &request);
    test::FakeResponse control(const test::RecordedRequest &request);
    test::FakeResponse keyed(const test::RecordedRequest &request, ApiKey &caller);
    test::FakeResponse signedIn(const test::RecordedRequest &request);

    nlohmann::json tokenReply(const QString &clientID, const QString &refreshToken);
    bool validIdToken(const test::RecordedRequest &request);
    ApiKey *findKey(const QByteArray &key);
    nlohmann::json realtimeJson(const std::optional<QString> &keyId) const;
    nlohmann::json quotaJson(const std::optional<QString> &keyId) const;
    nlohmann::json instanceJson(const ApiKey &key) const;
    // The user's figures on the boards, added up from every upload: today's, or the last seven days'.
    LeaderboardReplies::Figures boardFigures(bool week) const;
    nlohmann::json personalJson() const;
    QDateTime now() const;

    nlohmann::json stateJson() const;
    void loadState(const QByteArray &bytes);
    // Writes the state file when the state changed since the last write; throws StateFileError.
    void saveState();

    DevServiceOptions options_;
    test::FakeHttpServer server_;
    Clock clock_;
    LogSink log_;
    UsageLedger ledger_;
    std::vector<ApiKey> keys_;
    std::map<QString, PendingCode> codes_;        // authorization codes not used yet
    std::map<QString, QString> refreshTokens_;    // refresh token -> client id
    std::map<QString, QDateTime> idTokens_;       // id token -> expiry
    std::optional<nlohmann::json> quotaSnapshot_; // the last Claude quota snapshot
    QDateTime quotaSnapshotAt_;
    std::optional<nlohmann::json> codexQuotaSnapshot_;
    std::optional<nlohmann::json> claudeLogin_;
    qint64 unread_ = 0;
    qint64 unreadMessages_ = 0;
    LeaderboardReplies boards_;
    SubmissionDesk submissions_;
    QByteArray savedState_; // what the state file holds
};

} // namespace tarnwick::devservice
