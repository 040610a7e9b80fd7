#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace tarnwick::devservice {

// The community library's desk as the local service keeps it: the roles the user submitted, each waiting for
// a review that never comes here ("pending"), and the requests for new roles, only counted. The submissions
// go into the service's state file, so the app's links to them still hold after a restart.
class SubmissionDesk {
public:
    // A reply: its status and JSON body. A refusal's body is {"error": <what to fix>, "field": <the key>}.
    struct Answer {
        int status = 200;
        nlohmann::json body;
    };

    // GET /v1/agents/submissions: every submission, oldest first.
    Answer list() const;
    // POST /v1/agents/submissions: a new submission, answered with its receipt.
    Answer submit(const QByteArray &body, const QDateTime &now);
    // PUT /v1/agents/submissions/<id>: the submission answered again, back in review; 404 for an unknown id.
    Answer resubmit(const QString &id, const QByteArray &body, const QDateTime &now);
    // POST /v1/agents/requests with {"text": ...}.
    Answer request(const QByteArray &body);

    // The submissions, for the state file, and back; fromJson() throws std::runtime_error (or a JSON
    // exception) for a list toJson() did not write.
    nlohmann::json toJson() const;
    static SubmissionDesk fromJson(const nlohmann::json &json);

private:
    struct Submission {
        QString id;
        QString name;
        std::optional<QString> replaces;
        QDateTime createdAt;
        QDateTime updatedAt;
    };

    std::vector<Submission> submissions_;
    qint64 requests_ = 0; // this run's
};

} // namespace tarnwick::devservice
