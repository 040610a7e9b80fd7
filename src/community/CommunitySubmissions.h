#pragma once

#include "community/CommunityDraft.h"
#include "community/CommunityRecords.h"
#include "service/KeychainService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class APIClient;
class DebugLog;
struct TeamMember;

namespace platform {
class Clock;
class SystemLog;
} // namespace platform

// One of the user's submissions as the service lists it. Equal when every field is equal.
struct AgentSubmission {
    QString id;
    QString name;
    QString status; // "pending", "changes_requested", "rejected", "accepted" or anything the service adds later
    std::optional<QString> reviewerNote;
    std::optional<QString> replaces;    // the library member it updates
    std::optional<QString> memberId;    // the library member it became, once accepted
    std::optional<qint64> agentVersion; // that member's version
    QString createdAt;                  // kept as the service's text
    QString updatedAt;

    bool operator==(const AgentSubmission &) const = default;
};

// The service's answers to a submission and to a request; unknown keys are ignored.
struct AgentSubmissionReceipt {
    QString id;
    QString status;
    bool operator==(const AgentSubmissionReceipt &) const = default;
};

struct AgentRequestReceipt {
    QString id;
    bool operator==(const AgentRequestReceipt &) const = default;
};

void from_json(const nlohmann::json &json, AgentSubmission &submission);
void from_json(const nlohmann::json &json, AgentSubmissionReceipt &receipt);
void from_json(const nlohmann::json &json, AgentRequestReceipt &receipt);

// Where one crew member stands with the library. Equal when kind and payload are equal.
struct CommunityStanding {
    enum class Kind { changesRequested, rejected, updateAvailable, canSubmit, inReview, listed, current, gone };

    Kind kind = Kind::canSubmit;
    std::optional<QString> note; // the reviewer's note of changesRequested and rejected
    qint64 version = 0;          // the library's version of updateAvailable

    bool operator==(const CommunityStanding &) const = default;

    static CommunityStanding changesRequested(std::optional<QString> note) { return {Kind::changesRequested, note}; }
    static CommunityStanding rejected(std::optional<QString> note) { return {Kind::rejected, note}; }
    static CommunityStanding updateAvailable(qint64 version) { return {Kind::updateAvailable, {}, version}; }
    static CommunityStanding plain(Kind kind) { return {kind, {}}; }

    // The standing of `member` given the held library (none while it is stale) and the member's own
    // submission; none when the member has nothing to show (the chief of staff, a built-in role, a hired
    // member while the library is unknown).
    static std::optional<CommunityStanding> of(const TeamMember &member, const CommunityCatalogFile *library,
                                               const AgentSubmission *submission);
};

// Which submission was made from which crew agent: a JSON object of agent name to submission id, written
// whole. Blocking file I/O on the caller's thread (the file is tiny).
class CommunitySubmissionLinks {
public:
    // `log` null: the community journal (category "Tarnwick community").
    explicit CommunitySubmissionLinks(QString path, platform::SystemLog *log = nullptr);

    QString path() const { return path_; }
    // The stored map; empty when the file is missing, unreadable or not an object of texts. Logs nothing.
    QMap<QString, QString> load() const;
    // Writes the map atomically (keys sorted), making the folder first. A failure goes to the journal only.
    void save(const QMap<QString, QString> &links) const;

private:
    QString path_;
    platform::SystemLog *log_;
};

// The user's submissions to the community library and their agent requests: one shared object on the main
// thread. It lists the submissions (only once something was submitted from this machine, and at most once per
// interval), sends drafts as new submissions or as answers to a review, and sends requests. A new service
// client is made for every call, with the API key read from the keyring at that moment.
//
// Calls may overlap (a listing while a submission is on its way); nothing guards them beyond lastRead(),
// which a listing sets before it sends.
class CommunitySubmissions : public QObject {
    Q_OBJECT

public:
    // `baseURL` empty: ServiceConfig::apiBaseURL() as it reads at each call; `session` null: the shared one;
    // `log` null: the community journal.
    CommunitySubmissions(CommunitySubmissionLinks links, KeychainService keychain, const platform::Clock &clock,
                         DebugLog &debugLog, QString baseURL = {}, QNetworkAccessManager *session = nullptr,
                         QObject *parent = nullptr);
    ~CommunitySubmissions() override;

    // The process's one instance: the links file in the community folder, the app's keyring store, the system
    // clock and the debug log.
    static CommunitySubmissions &shared();

    const QList<AgentSubmission> &submissions() const { return submissions_; }
    const QMap<QString, QString> &links() const { return links_; }
    const std::optional<QDateTime> &lastRead() const { return lastRead_; }
    const CommunitySubmissionLinks &linkStore() const { return linkStore_; }

    // Lists the submissions when something was ever submitted and `minimumInterval` has passed since the last
    // attempt. Never throws: a failure keeps the list and logs "Community submissions not read: <text>".
    QCoro::Task<void> refresh(std::chrono::seconds minimumInterval);
    // Sends `draft` made from the crew agent `agent`, as an update of the submission `updating` when given.
    // On success the agent's link becomes the new submission and the list is read again at once. Throws
    // CommunityAPIError (a refusal, or no sign-in), NetworkError and DecodingError.
    QCoro::Task<void> submit(CommunityDraft draft, QString agent, std::optional<QString> updating = std::nullopt);
    // Sends an agent request, trimmed. Throws as submit().
    QCoro::Task<void> request(QString text);
    // The listed submission linked to the agent, or none.
    std::optional<AgentSubmission> submission(const QString &agent) const;

    // A client with the stored API key; throws CommunityAPIError (status 0, "Sign in to Tarnwick first.")
    // when there is none or the keyring cannot be read.
    QCoro::Task<std::unique_ptr<APIClient>> client() const;

    // The text of the refusal raised before any call when no one is signed in.
    static QString signInText();

signals:
    void submissionsChanged();
    void linksChanged();

private:
    CommunitySubmissionLinks linkStore_;
    KeychainService keychain_;
    const platform::Clock &clock_;
    DebugLog &debugLog_;
    QString baseURL_;
    QNetworkAccessManager *session_;
    QList<AgentSubmission> submissions_;
    QMap<QString, QString> links_;
    std::optional<QDateTime> lastRead_;
};

} // namespace tarnwick
