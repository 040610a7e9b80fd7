/*
 * Turns two kinds of upload, session lists and OpenTelemetry metrics, into figures per day and
 * adds them up on request. importSessions() keeps one record per session id, so a repeated upload
 * replaces it, while addMetrics() sums into one entry per key and day, so each upload adds to it.
 * Both read the whole body into a local container and touch the ledger after the last check, so a
 * BadUpload leaves it unchanged. totals() reads both stores for one local day, and toJson() and
 * fromJson() take them to the state file and back.
 */
#include "UsageLedger.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace tarnwick::devservice {

namespace {

using Json = nlohmann::json;

Json parseObject(const QByteArray &body, const char *what) {
    // Parsing without exceptions gives a discarded value for malformed text. That is no object, so
    // bad JSON and a body of the wrong type end in the same BadUpload.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        throw BadUpload(std::string(what) + " is not a JSON object");
    }
    return json;
}

// A count of a session item: absent reads as 0, anything but a whole number is refused.
qint64 count(const Json &item, const char *key) {
    const auto found = item.find(key);
    if (found == item.end()) {
        return 0;
    }
    // A JSON 12.0 is a floating-point number and is refused, and so is a null; only a key left out
    // reads as 0.
    if (!found->is_number_integer()) {
        throw BadUpload(std::string("\"") + key + "\" is not a whole number");
    }
    return found->get<qint64>();
}

// Days are those of the machine's time zone, not of UTC: at UTC+2 a time of 23:30 UTC is 01:30 and
// belongs to the next day. Every stored day passes through here on upload, so the day given to
// totals() must be a local one too.
QDate localDay(const QDateTime &time) {
    return time.toLocalTime().date();
}

// A start time that is absent, no string or unreadable doesn't refuse the upload; the session then
// counts on the day it was received.
QDate startDay(const Json &item, const QDateTime &now) {
    const auto found = item.find("started_at");
    if (found != item.end() && found->is_string()) {
        const QDateTime started = QDateTime::fromString(QString::fromStdString(found->get<std::string>()), Qt::ISODate);
        if (started.isValid()) {
            return localDay(started);
        }
    }
    return localDay(now);
}

// An OpenTelemetry integer: a string of decimal digits (how the app writes them) or a JSON integer.
std::optional<qint64> otlpInteger(const Json &value) {
    // A 64-bit integer is a string in OpenTelemetry's JSON form, so both "42" and 42 give 42. A
    // fraction, a text such as "12x" or a number too large for 64 bits gives none, and the caller
    // decides whether that is an error.
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

// The "stringValue" of the attribute named `key` in an attribute list; empty when there is none.
QString attribute(const Json &attributes, const char *key) {
    if (!attributes.is_array()) {
        return {};
    }
    for (const Json &entry : attributes) {
        // An entry without a "key" reads as null here, which equals no name, so it is passed over
        // like one with another name.
        if (!entry.is_object() || entry.value("key", Json()) != key) {
            continue;
        }
        const Json value = entry.value("value", Json());
        // An entry with the right name but another kind of value, such as "intValue", doesn't end
        // the search; a later one of the same name can still match.
        if (value.is_object() && value.contains("stringValue") && value["stringValue"].is_string()) {
            return QString::fromStdString(value["stringValue"].get<std::string>());
        }
    }
    return {};
}

// An absent list reads as empty, so the nested loops of addMetrics() simply don't run for it; a
// value of another type is refused. The result is a reference, either into `object`, which has to
// outlive it, or to the static empty list, which is static for that reason.
const Json &arrayMember(const Json &object, const char *key, const char *what) {
    static const Json empty = Json::array();
    if (!object.is_object()) {
        throw BadUpload(std::string(what) + " is not an object");
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return empty;
    }
    if (!found->is_array()) {
        throw BadUpload(std::string("\"") + key + "\" is not a list");
    }
    return *found;
}

// Metrics are told apart by the end of their name alone, so those with different prefixes are
// added up together.
bool endsWith(const std::string &text, const char *suffix) {
    return QByteArray::fromStdString(text).endsWith(suffix);
}

} // namespace

void TokenCounts::add(const TokenCounts &other) {
    input += other.input;
    output += other.output;
    cacheRead += other.cacheRead;
    cacheCreation += other.cacheCreation;
}

qint64 UsageLedger::importSessions(const QByteArray &body, const QString &keyId, const QDateTime &now) {
    const Json json = parseObject(body, "the body");
    const auto list = json.find("sessions");
    if (list == json.end() || !list->is_array()) {
        throw BadUpload("\"sessions\" is not a list");
    }
    // Sessions are gathered here first, so a fault in the last item of a list keeps the earlier
    // ones out of the ledger too.
    std::vector<std::pair<QString, Session>> received;
    for (const Json &item : *list) {
        if (!item.is_object()) {
            throw BadUpload("a session is not an object");
        }
        const auto id = item.find("session_id");
        if (id == item.end() || !id->is_string() || id->get<std::string>().empty()) {
            throw BadUpload("a session has no \"session_id\"");
        }
        Session session;
        session.keyId = keyId;
        session.day = startDay(item, now);
        session.tokens = TokenCounts{count(item, "input_tokens"), count(item, "output_tokens"),
                                     count(item, "cache_read_tokens"), count(item, "cache_creation_tokens")};
        const auto subagent = item.find("is_subagent");
        // Anything but a JSON true, including an absent key, makes it a main session. The type is
        // tested before get(), which would throw for another one.
        session.isSubagent = subagent != item.end() && subagent->is_boolean() && subagent->get<bool>();
        const Json models = arrayMember(item, "model_usage", "a session");
        // A session's messages are the sum over its models: counts of 4 and 6 give 10, which
        // totals() reports as requests. Entries that are no objects are skipped, but a bad count
        // inside one refuses the upload.
        for (const Json &model : models) {
            if (model.is_object()) {
                session.messages += count(model, "message_count");
            }
        }
        received.emplace_back(QString::fromStdString(id->get<std::string>()), std::move(session));
    }
    for (auto &[id, session] : received) {
        // Assigned, not added: a session sent with 100 input tokens and later with 150 counts 150.
        // The key and the day are replaced along with the counts.
        sessions_[id] = std::move(session);
    }
    // Counts the items received, so an id sent twice in one body counts 2 here, while the ledger
    // holds the later one.
    return qint64(received.size());
}

qint64 UsageLedger::addMetrics(const QByteArray &body, const QString &keyId, const QDateTime &now) {
    const Json json = parseObject(body, "the body");
    // Collects this upload's points by key and day; the ledger gets them once the whole body was
    // read. One upload can fill several days, because each point carries its own time.
    std::map<MetricKey, MetricDay> received;
    qint64 points = 0;
    for (const Json &resource : arrayMember(json, "resourceMetrics", "the body")) {
        if (!resource.is_object()) {
            throw BadUpload("a resource entry is not an object");
        }
        const Json described = resource.value("resource", Json());
        const Json resourceAttributes = described.is_object() ? described.value("attributes", Json()) : Json();
        // Service and session id together name a session, so equal ids from two services stay
        // apart. Missing attributes read as empty, which gives all such resources the one name
        // "/".
        const QString session = attribute(resourceAttributes, "service.name") + QLatin1Char('/') +
                                attribute(resourceAttributes, "session.id");
        for (const Json &scope : arrayMember(resource, "scopeMetrics", "a resource entry")) {
            for (const Json &metric : arrayMember(scope, "metrics", "a scope entry")) {
                if (!metric.is_object() || !metric.contains("name") || !metric["name"].is_string()) {
                    throw BadUpload("a metric has no name");
                }
                const std::string name = metric["name"].get<std::string>();
                if (!metric.contains("sum")) {
                    continue; // only sums carry what the usage replies count
                }
                for (const Json &point : arrayMember(metric["sum"], "dataPoints", "a sum")) {
                    if (!point.is_object()) {
                        throw BadUpload("a data point is not an object");
                    }
                    const QString type = attribute(point.value("attributes", Json()), "type");
                    const std::optional<qint64> nanos = otlpInteger(point.value("timeUnixNano", Json()));
                    // A time that is absent, unreadable or 0 falls back to the day of receipt. The
                    // division turns nanoseconds into milliseconds: 1,500,000,000 becomes 1500.
                    const QDate day = nanos && *nanos > 0
                                          ? localDay(QDateTime::fromMSecsSinceEpoch(*nanos / 1'000'000, Qt::UTC))
                                          : localDay(now);
                    double value = 0;
                    // "asInt" goes first: when it is present but no integer the point is refused,
                    // even if an "asDouble" stands beside it.
                    if (point.contains("asInt")) {
                        const std::optional<qint64> integer = otlpInteger(point["asInt"]);
                        if (!integer) {
                            throw BadUpload("\"asInt\" is not an integer");
                        }
                        value = double(*integer);
                    } else if (point.contains("asDouble") && point["asDouble"].is_number()) {
                        value = point["asDouble"].get<double>();
                    } else {
                        throw BadUpload("a data point has no value");
                    }
                    // The entry is made before the metric's name is looked at, so a sum that none
                    // of the branches below knows still counts as a point and still records its
                    // session.
                    MetricDay &entry = received[{keyId, day}];
                    ++entry.points;
                    ++points;
                    entry.sessions.insert(session);
                    // Tokens and lines are whole numbers, so 12.7 counts as 12. The cost further
                    // down uses `value` itself and keeps its fraction.
                    const auto whole = qint64(value);
                    // A token type other than these four adds no tokens, and the point is still
                    // counted.
                    if (endsWith(name, ".token.usage")) {
                        if (type == QLatin1String("input")) {
                            entry.tokens.input += whole;
                        } else if (type == QLatin1String("output")) {
                            entry.tokens.output += whole;
                        } else if (type == QLatin1String("cacheRead")) {
                            entry.tokens.cacheRead += whole;
                        } else if (type == QLatin1String("cacheCreation")) {
                            entry.tokens.cacheCreation += whole;
                        }
                    } else if (endsWith(name, ".cost.usage")) {
                        entry.costUsd += value;
                    } else if (endsWith(name, ".lines_of_code.count")) {
                        if (type == QLatin1String("added")) {
                            entry.linesAdded += whole;
                        } else if (type == QLatin1String("removed")) {
                            entry.linesRemoved += whole;
                        }
                    }
                }
            }
        }
    }
    // Reached only when every point was accepted. The figures are added to what the day already
    // holds: uploads of 100 and then 50 input tokens give 150, so sending the same body twice
    // counts it twice.
    for (auto &[key, day] : received) {
        MetricDay &kept = metrics_[key];
        kept.tokens.add(day.tokens);
        kept.costUsd += day.costUsd;
        kept.linesAdded += day.linesAdded;
        kept.linesRemoved += day.linesRemoved;
        kept.points += day.points;
        // merge() moves over just the names not held yet: {a, b} with {b, c} gives {a, b, c}, so a
        // session reporting many times in a day counts once. What it leaves behind in `received`
        // is dropped with it.
        kept.sessions.merge(day.sessions);
    }
    return points;
}

// Clears both stores for every day, so hasData() is false for the key afterwards. The key id is a
// field of a session but the first half of a metric entry's map key.
void UsageLedger::forgetKey(const QString &keyId) {
    std::erase_if(sessions_, [&](const auto &entry) { return entry.second.keyId == keyId; });
    std::erase_if(metrics_, [&](const auto &entry) { return entry.first.first == keyId; });
}

// Without a key id the figures of all keys are added up. Requests come from the imported sessions
// alone, cost, lines and points from the metrics alone; tokens and sessions come from both.
UsageTotals UsageLedger::totals(const QDate &day, const std::optional<QString> &keyId) const {
    UsageTotals totals;
    for (const auto &[id, session] : sessions_) {
        if (session.day != day || (keyId && session.keyId != *keyId)) {
            continue;
        }
        totals.tokens.add(session.tokens);
        totals.requests += session.messages;
        // A subagent's tokens and messages count, but it is no session of its own: a main session
        // of 10 messages and its subagent of 4 give 14 requests and 1 session.
        if (!session.isSubagent) {
            ++totals.sessions;
        }
    }
    for (const auto &[key, entry] : metrics_) {
        if (key.second != day || (keyId && key.first != *keyId)) {
            continue;
        }
        totals.tokens.add(entry.tokens);
        totals.costUsd += entry.costUsd;
        totals.linesAdded += entry.linesAdded;
        totals.linesRemoved += entry.linesRemoved;
        totals.metricPoints += entry.points;
        totals.sessions += qint64(entry.sessions.size());
    }
    return totals;
}

// True as soon as either store holds something from the key, on whatever day; hasMetrics() looks
// at the metrics alone.
bool UsageLedger::hasData(const QString &keyId) const {
    for (const auto &[id, session] : sessions_) {
        if (session.keyId == keyId) {
            return true;
        }
    }
    return hasMetrics(keyId);
}

bool UsageLedger::hasMetrics(const QString &keyId) const {
    for (const auto &[key, entry] : metrics_) {
        if (key.first == keyId) {
            return true;
        }
    }
    return false;
}

namespace {

// tokensFrom() reads these four names back and throws when one is missing, so the two must change
// together.
Json tokensJson(const TokenCounts &tokens) {
    return Json{{"input", tokens.input},
                {"output", tokens.output},
                {"cache_read", tokens.cacheRead},
                {"cache_creation", tokens.cacheCreation}};
}

TokenCounts tokensFrom(const Json &json) {
    return TokenCounts{json.at("input").get<qint64>(), json.at("output").get<qint64>(),
                       json.at("cache_read").get<qint64>(), json.at("cache_creation").get<qint64>()};
}

QString textFrom(const Json &json, const char *key) {
    return QString::fromStdString(json.at(key).get<std::string>());
}

QDate dayFrom(const Json &json) {
    const QDate day = QDate::fromString(textFrom(json, "day"), Qt::ISODate);
    // fromString() returns an invalid date for a bad text instead of failing. Without this test
    // such a record would load but match no real day in totals().
    if (!day.isValid()) {
        throw std::runtime_error("a day is not a date");
    }
    return day;
}

} // namespace

Json UsageLedger::toJson() const {
    Json sessions = Json::array();
    for (const auto &[id, session] : sessions_) {
        // The session id is the map's key in memory and an ordinary field here, so that fromJson()
        // can rebuild the map from a plain list.
        sessions.push_back({{"session_id", id.toStdString()},
                            {"key_id", session.keyId.toStdString()},
                            {"day", session.day.toString(Qt::ISODate).toStdString()},
                            {"tokens", tokensJson(session.tokens)},
                            {"messages", session.messages},
                            {"is_subagent", session.isSubagent}});
    }
    Json metrics = Json::array();
    for (const auto &[key, day] : metrics_) {
        // The names are written out and not just their number, since an upload after a restart has
        // to be merged with them to count each session once.
        Json names = Json::array();
        for (const QString &session : day.sessions) {
            names.push_back(session.toStdString());
        }
        metrics.push_back({{"key_id", key.first.toStdString()},
                           {"day", key.second.toString(Qt::ISODate).toStdString()},
                           {"tokens", tokensJson(day.tokens)},
                           {"cost_usd", day.costUsd},
                           {"lines_added", day.linesAdded},
                           {"lines_removed", day.linesRemoved},
                           {"points", day.points},
                           {"sessions", names}});
    }
    return Json{{"sessions", sessions}, {"metrics", metrics}};
}

UsageLedger UsageLedger::fromJson(const Json &json) {
    // A separate ledger is filled and handed over at the end, so a failure on the way gives the
    // caller an exception and no partial ledger. Every field is read with at(), so one left out
    // throws instead of reading as 0.
    UsageLedger ledger;
    for (const Json &item : json.at("sessions")) {
        Session session;
        session.keyId = textFrom(item, "key_id");
        session.day = dayFrom(item);
        session.tokens = tokensFrom(item.at("tokens"));
        session.messages = item.at("messages").get<qint64>();
        session.isSubagent = item.at("is_subagent").get<bool>();
        ledger.sessions_[textFrom(item, "session_id")] = std::move(session);
    }
    for (const Json &item : json.at("metrics")) {
        MetricDay day;
        day.tokens = tokensFrom(item.at("tokens"));
        day.costUsd = item.at("cost_usd").get<double>();
        day.linesAdded = item.at("lines_added").get<qint64>();
        day.linesRemoved = item.at("lines_removed").get<qint64>();
        day.points = item.at("points").get<qint64>();
        for (const Json &session : item.at("sessions")) {
            day.sessions.insert(QString::fromStdString(session.get<std::string>()));
        }
        // Key id and day together form the map's key again, the same pair addMetrics() uses, so
        // later uploads for that day add to the loaded entry.
        ledger.metrics_[{textFrom(item, "key_id"), dayFrom(item)}] = std::move(day);
    }
    return ledger;
}

} // namespace tarnwick::devservice
