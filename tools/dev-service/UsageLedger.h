#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace tarnwick::devservice {

// Token counts as the usage replies break them down.
struct TokenCounts {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheCreation = 0;

    // Input plus output, as the service counts tokens: cached input is reported apart, never in the total.
    qint64 total() const { return input + output; }
    void add(const TokenCounts &other);
    bool operator==(const TokenCounts &) const = default;
};

// What the uploads of one day (of one key, or of all of them) add up to.
struct UsageTotals {
    TokenCounts tokens;
    double costUsd = 0;
    qint64 sessions = 0; // Claude Code sessions (subagents not counted) and metric sessions
    qint64 requests = 0; // the model messages the session uploads count
    qint64 linesAdded = 0;
    qint64 linesRemoved = 0;
    qint64 metricPoints = 0; // metric data points received

    bool operator==(const UsageTotals &) const = default;
};

// A body that is not the upload it claims to be; what() says why, for the 400 reply.
class BadUpload : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the app uploaded, kept in memory and added up per local calendar day and per key.
//
// A session import carries each session's totals so far, so a session sent again replaces its earlier
// copy; it counts on the day it started ("started_at"), or on the day it arrived when it has no readable
// start. Metric data points (OpenTelemetry JSON of Codex and Mistral Vibe) are growth, so they add up; each
// counts on the day of its own time, or on the day it arrived when that time is unreadable.
class UsageLedger {
public:
    // Takes a POST /v1/import/sessions body sent with key `keyId` at `now`; returns the number of sessions it
    // held. Throws BadUpload (and keeps nothing of the body) when it is not {"sessions": [...]} of objects each
    // with a text "session_id" and whole numbers where counts go.
    qint64 importSessions(const QByteArray &body, const QString &keyId, const QDateTime &now);
    // Takes a POST /v1/metrics body; returns the number of data points counted. Throws BadUpload (keeping
    // nothing) when it is not an OpenTelemetry JSON metrics document.
    qint64 addMetrics(const QByteArray &body, const QString &keyId, const QDateTime &now);
    // Forgets everything sent with `keyId` (the instance reset).
    void forgetKey(const QString &keyId);

    // The totals of `day`, of every key or of one.
    UsageTotals totals(const QDate &day, const std::optional<QString> &keyId = std::nullopt) const;
    // Whether anything at all arrived with `keyId`, and whether metrics did.
    bool hasData(const QString &keyId) const;
    bool hasMetrics(const QString &keyId) const;

    // Everything kept, as JSON for the service's state file, and back. fromJson() throws std::runtime_error
    // (or a JSON exception) for a document toJson() did not write.
    nlohmann::json toJson() const;
    static UsageLedger fromJson(const nlohmann::json &json);

private:
    struct Session {
        QString keyId;
        QDate day;
        TokenCounts tokens;
        qint64 messages = 0;
        bool isSubagent = false;
    };
    struct MetricDay {
        TokenCounts tokens;
        double costUsd = 0;
        qint64 linesAdded = 0;
        qint64 linesRemoved = 0;
        qint64 points = 0;
        std::set<QString> sessions; // "<service>/<session id>"
    };
    using MetricKey = std::pair<QString, QDate>; // key id, day

    std::map<QString, Session> sessions_; // by session id
    std::map<MetricKey, MetricDay> metrics_;
};

} // namespace tarnwick::devservice
