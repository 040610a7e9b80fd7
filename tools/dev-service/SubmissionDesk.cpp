/*
 * Checks the bodies the app sends, keeps what passes and answers each call with a status and a
 * JSON body. submit() and resubmit() go through the same check, so an update must meet the same
 * form as a new role. Of a submission just the id, the name, the role it replaces and the two
 * times are kept; the other fields are checked and then dropped. toJson() and fromJson() carry the
 * submissions over a restart, and the request counter starts again from 0.
 */
#include "SubmissionDesk.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwick::devservice {

namespace {

using Json = nlohmann::json;

std::string iso(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Reads back what iso() wrote, a UTC time with milliseconds. An unreadable text gives an invalid
// QDateTime rather than an error, so it is tested here before it can get into a submission.
QDateTime time(const Json &value) {
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        throw std::runtime_error("a submission's time is not an ISO 8601 time");
    }
    return parsed;
}

// `field` stays null where no single key is to blame, as for a body that is no object or an
// unknown id; the reply then has no "field".
SubmissionDesk::Answer refusal(int status, const char *what, const char *field = nullptr) {
    Json body{{"error", what}};
    if (field != nullptr) {
        body["field"] = field;
    }
    return {status, body};
}

// The value must be a string, since get() throws for another type; each caller tests the type
// first. A text of spaces alone counts as blank.
bool blank(const Json &value) {
    return QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

// What is wrong with a submission body, in the order of its form; none when it is a submission.
std::optional<SubmissionDesk::Answer> fault(const Json &body) {
    // Malformed JSON ends here as well: parsed() gives a discarded value for it, which is not an
    // object.
    if (!body.is_object()) {
        return refusal(400, "The submission is not a JSON object.");
    }
    // contains() has to come first, because reading a missing key with [] on a const object is not
    // allowed. The checks below stop at the first fault, so a reply names one field at a time.
    const auto textOf = [&](const char *key) { return body.contains(key) && body[key].is_string(); };
    if (!textOf("name") || blank(body["name"])) {
        return refusal(422, "Give the role a name.", "name");
    }
    if (!textOf("job") || blank(body["job"])) {
        return refusal(422, "Say what the role does.", "job");
    }
    if (!textOf("instructions") || blank(body["instructions"])) {
        return refusal(422, "The role needs its instructions.", "instructions");
    }
    const auto tools = body.find("tools");
    // The key is required, but an empty list passes, because all_of() holds for an empty range.
    if (tools == body.end() || !tools->is_array() ||
        !std::all_of(tools->begin(), tools->end(), [](const Json &tool) { return tool.is_string(); })) {
        return refusal(422, "The tools are a list of tool names.", "tools");
    }
    // "credit" may be absent or null. "replaces" further down may be absent, but a null there is
    // refused.
    if (body.contains("credit") && !body["credit"].is_null() && !body["credit"].is_string()) {
        return refusal(422, "The credit is a text.", "credit");
    }
    if (!textOf("licence") || blank(body["licence"])) {
        return refusal(422, "Choose a licence.", "licence");
    }
    if (body.contains("replaces") && !body["replaces"].is_string()) {
        return refusal(422, "The role it updates is named by its id.", "replaces");
    }
    return std::nullopt;
}

Json parsed(const QByteArray &bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
}

} // namespace

SubmissionDesk::Answer SubmissionDesk::list() const {
    Json list = Json::array();
    for (const Submission &submission : submissions_) {
        Json entry{{"id", submission.id.toStdString()},
                   {"name", submission.name.toStdString()},
                   {"status", "pending"},
                   {"createdAt", iso(submission.createdAt)},
                   {"updatedAt", iso(submission.updatedAt)}};
        if (submission.replaces) {
            entry["replaces"] = submission.replaces->toStdString();
        }
        list.push_back(entry);
    }
    return {200, list};
}

SubmissionDesk::Answer SubmissionDesk::submit(const QByteArray &bytes, const QDateTime &now) {
    const Json body = parsed(bytes);
    // The check comes before anything is stored, so a refused body neither adds a submission nor
    // uses up a number.
    if (std::optional<Answer> refused = fault(body)) {
        return *refused;
    }
    Submission submission;
    // Never deleted, so the count names each one apart.
    submission.id = QStringLiteral("local-submission-") + QString::number(submissions_.size() + 1);
    submission.name = QString::fromStdString(body["name"].get<std::string>()).trimmed();
    if (body.contains("replaces")) {
        submission.replaces = QString::fromStdString(body["replaces"].get<std::string>());
    }
    submission.createdAt = now;
    submission.updatedAt = now;
    submissions_.push_back(submission);
    return {201, Json{{"id", submission.id.toStdString()}, {"status", "pending"}}};
}

SubmissionDesk::Answer SubmissionDesk::resubmit(const QString &id, const QByteArray &bytes, const QDateTime &now) {
    // The id is looked up before the body is read, so an unknown id answers 404 whatever the body
    // holds.
    const auto found = std::find_if(submissions_.begin(), submissions_.end(),
                                    [&](const Submission &submission) { return submission.id == id; });
    if (found == submissions_.end()) {
        return refusal(404, "There is no such submission.");
    }
    const Json body = parsed(bytes);
    if (std::optional<Answer> refused = fault(body)) {
        return *refused;
    }
    // The id, the creation time, the replaced role and the place in the list stay as first
    // submitted.
    found->name = QString::fromStdString(body["name"].get<std::string>()).trimmed();
    found->updatedAt = now;
    return {200, Json{{"id", found->id.toStdString()}, {"status", "pending"}}};
}

SubmissionDesk::Answer SubmissionDesk::request(const QByteArray &bytes) {
    const Json body = parsed(bytes);
    // Malformed JSON answers 422 here, the same as a missing or blank text. The text itself is not
    // kept.
    if (!body.is_object() || !body.contains("text") || !body["text"].is_string() || blank(body["text"])) {
        return refusal(422, "Say what the role should do.", "text");
    }
    // Counted up before use, so the first request of a run is "local-request-1".
    ++requests_;
    return {201, Json{{"id", "local-request-" + std::to_string(requests_)}}};
}

Json SubmissionDesk::toJson() const {
    Json list = Json::array();
    for (const Submission &submission : submissions_) {
        // The key names are the state file's own ("created_at") and differ from those list() sends
        // ("createdAt"); fromJson() reads these. The status is not written, as it is "pending" for
        // every submission.
        Json entry{{"id", submission.id.toStdString()},
                   {"name", submission.name.toStdString()},
                   {"created_at", iso(submission.createdAt)},
                   {"updated_at", iso(submission.updatedAt)}};
        // Left out rather than written as null: fromJson() tests just for the key and would throw
        // on a null.
        if (submission.replaces) {
            entry["replaces"] = submission.replaces->toStdString();
        }
        list.push_back(entry);
    }
    return list;
}

SubmissionDesk SubmissionDesk::fromJson(const Json &json) {
    if (!json.is_array()) {
        throw std::runtime_error("the submissions are not a list");
    }
    // Filled apart and returned only once every entry was read, so an exception leaves no
    // half-read desk behind. The order is kept, and the numbering goes on from the size: after
    // three loaded submissions the next is "local-submission-4".
    SubmissionDesk desk;
    for (const Json &entry : json) {
        Submission submission;
        submission.id = QString::fromStdString(entry.at("id").get<std::string>());
        submission.name = QString::fromStdString(entry.at("name").get<std::string>());
        if (entry.contains("replaces")) {
            submission.replaces = QString::fromStdString(entry.at("replaces").get<std::string>());
        }
        submission.createdAt = time(entry.at("created_at"));
        submission.updatedAt = time(entry.at("updated_at"));
        desk.submissions_.push_back(submission);
    }
    return desk;
}

} // namespace tarnwick::devservice
