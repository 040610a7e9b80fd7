/*
 * Turns the crew calendar, and separately the list of direct runs, into JSON bytes and back. Each
 * record type has a writer and a decoder that must agree on the key names and on which fields may
 * be absent; a field added to one has to be added to the other, or it is lost on the next round
 * trip. Decoders signal bad content by throwing DecodingError, which the two public decode
 * functions turn into an empty result. One bad record therefore rejects the whole input instead of
 * being skipped.
 */
#include "crew/engine/CrewCalendarFile.h"

#include "service/DecodingError.h"
#include "service/WireJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarnwick {

namespace {

using Json = nlohmann::json;
using Kind = DecodingError::Kind;

// A whole number of seconds is written as one; a time with a fraction keeps it.
Json dateJson(double date) {
    constexpr double exact = 9007199254740992.0; // 2^53: every whole double below it is exact as an integer
    // 1700000000.0 is written as 1700000000, while 1700000000.5 stays a double. The finite and
    // range tests also guard the cast, which is undefined for a NaN or for a value that does not
    // fit the integer.
    if (std::isfinite(date) && std::trunc(date) == date && std::fabs(date) < exact) {
        return static_cast<std::int64_t>(date);
    }
    return date;
}

// toStdString() gives UTF-8, the encoding the JSON library expects in its strings.
Json textJson(const QString &text) {
    return text.toStdString();
}

QUuid uuid(const Json &value) {
    const QString text = wire::text(value);
    const QUuid id = QUuid::fromString(text);
    // QUuid also reads the form in braces, which has 38 characters; the length test admits only
    // the plain one of 36. The null id is refused as well, being what fromString() returns for
    // text it cannot read.
    if (text.size() != 36 || id.isNull()) {
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a UUID"));
    }
    return id;
}

CrewJob::Repeats repeats(const Json &value) {
    const auto found = CrewJob::repeatsFromText(wire::text(value));
    // An unknown word is an error and not a default, so a job cannot silently end up on another
    // schedule.
    if (!found) {
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a repeat"));
    }
    return *found;
}

CrewRun::State state(const Json &value) {
    const auto found = CrewRun::stateFromText(wire::text(value));
    if (!found) {
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a run state"));
    }
    return *found;
}

QStringList texts(const Json &value) {
    if (!value.is_array()) {
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a list"));
    }
    QStringList result;
    for (const Json &element : value) {
        result.append(wire::text(element));
    }
    return result;
}

// Keeps the order of the array. `T` must be named by the caller, as it cannot be deduced from the
// arguments. An exception from `decode` passes straight through, so no shortened list is ever
// returned.
template <typename T, typename Decode> std::vector<T> list(const Json &value, Decode decode) {
    if (!value.is_array()) {
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a list"));
    }
    std::vector<T> result;
    result.reserve(value.size());
    for (const Json &element : value) {
        result.push_back(decode(element));
    }
    return result;
}

Json jobJson(const CrewJob &job) {
    Json json = Json::object();
    json["id"] = textJson(CrewRun::uuidText(job.id));
    json["agent"] = textJson(job.agent);
    json["task"] = textJson(job.task);
    json["folder"] = textJson(job.folder);
    // An unset list writes no key, while a list that is set but empty writes `[]`, so the two stay
    // distinct in the file.
    if (job.otherFolders) {
        Json folders = Json::array();
        for (const QString &folder : *job.otherFolders) {
            folders.push_back(textJson(folder));
        }
        json["otherFolders"] = folders;
    }
    json["repeats"] = textJson(CrewJob::repeatsText(job.repeats));
    json["first"] = dateJson(job.first);
    json["paused"] = job.paused;
    // Tests whether there is a value, not what it is: an explicit false is written, and only an
    // unset one is left out.
    if (job.asksFirst) {
        json["asksFirst"] = *job.asksFirst;
    }
    return json;
}

CrewJob decodeJob(const Json &json) {
    wire::expectObject(json);
    CrewJob job;
    job.id = wire::required(json, "id", uuid);
    job.agent = wire::required(json, "agent", wire::text);
    job.task = wire::required(json, "task", wire::text);
    job.folder = wire::required(json, "folder", wire::text);
    job.otherFolders = wire::optional(json, "otherFolders", texts);
    job.repeats = wire::required(json, "repeats", repeats);
    job.first = wire::required(json, "first", wire::number);
    job.paused = wire::required(json, "paused", wire::boolean);
    job.asksFirst = wire::optional(json, "asksFirst", wire::boolean);
    return job;
}

Json runJson(const CrewRun &run) {
    Json json = Json::object();
    json["job"] = textJson(CrewRun::uuidText(run.job));
    // The due time is half of the key that ties a run to its occurrence, so it must come back
    // exactly as it was. dateJson() keeps a fraction for that reason.
    json["due"] = dateJson(run.due);
    json["state"] = textJson(CrewRun::stateText(run.state));
    if (run.started) {
        json["started"] = dateJson(*run.started);
    }
    if (run.finished) {
        json["finished"] = dateJson(*run.finished);
    }
    // A count of 0 is written like any other number; a missing key means that no count was
    // recorded.
    if (run.findings) {
        json["findings"] = *run.findings;
    }
    if (run.note) {
        json["note"] = textJson(*run.note);
    }
    if (run.fixed) {
        json["fixed"] = *run.fixed;
    }
    if (run.processGroup) {
        json["processGroup"] = *run.processGroup;
    }
    if (run.processStart) {
        json["processStart"] = *run.processStart;
    }
    return json;
}

CrewRun decodeRun(const Json &json) {
    wire::expectObject(json);
    CrewRun run;
    // Job, due time and state are required, since without them a run can neither be matched to an
    // occurrence nor given a status. The rest may be absent, as in a run that has not started.
    run.job = wire::required(json, "job", uuid);
    run.due = wire::required(json, "due", wire::number);
    run.state = wire::required(json, "state", state);
    run.started = wire::optional(json, "started", wire::number);
    run.finished = wire::optional(json, "finished", wire::number);
    run.findings = wire::optional(json, "findings", wire::integer);
    run.note = wire::optional(json, "note", wire::text);
    run.fixed = wire::optional(json, "fixed", wire::integer);
    run.processGroup = wire::optional(json, "processGroup", wire::integer);
    run.processStart = wire::optional(json, "processStart", wire::integer);
    return run;
}

// A direct run has an id of its own and no job or due time. It carries agent, task and folder
// itself, so it can be read without the calendar's jobs. Its start is written unconditionally,
// unlike that of a calendar run.
Json directJson(const CrewDirectRun &run) {
    Json json = Json::object();
    json["id"] = textJson(CrewRun::uuidText(run.id));
    json["agent"] = textJson(run.agent);
    json["task"] = textJson(run.task);
    json["folder"] = textJson(run.folder);
    json["started"] = dateJson(run.started);
    if (run.finished) {
        json["finished"] = dateJson(*run.finished);
    }
    json["state"] = textJson(CrewRun::stateText(run.state));
    if (run.findings) {
        json["findings"] = *run.findings;
    }
    if (run.fixed) {
        json["fixed"] = *run.fixed;
    }
    if (run.note) {
        json["note"] = textJson(*run.note);
    }
    if (run.processGroup) {
        json["processGroup"] = *run.processGroup;
    }
    if (run.processStart) {
        json["processStart"] = *run.processStart;
    }
    return json;
}

CrewDirectRun decodeDirectRun(const Json &json) {
    wire::expectObject(json);
    CrewDirectRun run;
    run.id = wire::required(json, "id", uuid);
    run.agent = wire::required(json, "agent", wire::text);
    run.task = wire::required(json, "task", wire::text);
    run.folder = wire::required(json, "folder", wire::text);
    // Required here although decodeRun() treats it as optional, matching what directJson() writes.
    run.started = wire::required(json, "started", wire::number);
    run.finished = wire::optional(json, "finished", wire::number);
    run.state = wire::required(json, "state", state);
    run.findings = wire::optional(json, "findings", wire::integer);
    run.fixed = wire::optional(json, "fixed", wire::integer);
    run.note = wire::optional(json, "note", wire::text);
    run.processGroup = wire::optional(json, "processGroup", wire::integer);
    run.processStart = wire::optional(json, "processStart", wire::integer);
    return run;
}

QByteArray pretty(const Json &json) {
    // Indents by two spaces and leaves non-ASCII text as UTF-8. With `replace`, bytes that are not
    // valid UTF-8 become the replacement character; the library's default is to throw, and neither
    // encode function catches anything.
    return QByteArray::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

} // namespace

QByteArray CrewCalendarFile::encode(const CrewCalendarFile &file) {
    // Created as an array so that a calendar without jobs writes `[]`. A default Json value would
    // be written as null, which list() refuses.
    Json jobs = Json::array();
    for (const CrewJob &job : file.jobs) {
        jobs.push_back(jobJson(job));
    }
    Json runs = Json::array();
    for (const CrewRun &run : file.runs) {
        runs.push_back(runJson(run));
    }
    Json json = Json::object();
    // The library keeps object keys sorted, so the order of these assignments does not affect the
    // output, here or in the record writers.
    json["jobs"] = std::move(jobs);
    json["runs"] = std::move(runs);
    return pretty(json);
}

std::optional<CrewCalendarFile> CrewCalendarFile::decode(const QByteArray &bytes) {
    try {
        const Json json = wire::parse(bytes);
        wire::expectObject(json);
        CrewCalendarFile file;
        // The lambda fits list(), which also wants the element decoder, to the one-argument form
        // that wire::required() calls.
        file.jobs = wire::required(json, "jobs", [](const Json &value) { return list<CrewJob>(value, decodeJob); });
        file.runs = wire::required(json, "runs", [](const Json &value) { return list<CrewRun>(value, decodeRun); });
        return file;
    } catch (const DecodingError &) {
        // The reason for the failure is dropped; the caller learns only that the bytes are not a
        // calendar. Exceptions of other types are not caught here.
        return std::nullopt;
    }
}

QByteArray CrewCalendarFile::encodeDirect(const std::vector<CrewDirectRun> &runs) {
    // The top level is an array, whereas the calendar's is an object, so neither decode function
    // accepts the other's output.
    Json json = Json::array();
    for (const CrewDirectRun &run : runs) {
        json.push_back(directJson(run));
    }
    return pretty(json);
}

std::optional<std::vector<CrewDirectRun>> CrewCalendarFile::decodeDirect(const QByteArray &bytes) {
    try {
        // An empty array gives a list with no runs, which is not the same as the empty optional
        // below. A caller has to test the optional itself to tell "no runs" from "unreadable".
        return list<CrewDirectRun>(wire::parse(bytes), decodeDirectRun);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

} // namespace tarnwick
