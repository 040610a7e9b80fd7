/*
 * Turns lines of Claude Code and Codex session logs into one entry per log path, and those entries
 * into the session list and the latest activity time. A cheap byte search first discards lines
 * that cannot matter; the rest are parsed with simdjson, and their fields create, start, end or
 * touch the path's entry. The ingest functions and prune change the shared entries, while sessions
 * and lastActivity only read them. The current time is always passed in, so results depend only on
 * the lines and the given times.
 */
#include "awake/AwakeSessionTracker.h"

#include "saver/InternetDateTime.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

namespace od = simdjson::ondemand;
using Tool = AwakeSession::Tool;
using Entry = AwakeSessionTracker::Entry;

// 90 minutes, a number that sessions() also writes out in its "Nothing written for" text, so the
// two have to change together.
constexpr std::int64_t workingListedMs = 5'400'000;  // a working entry stays working this long after its last line
// Three and a half hours, counted from the last line like the limit above, so an entry shows as
// ended for two hours.
constexpr std::int64_t endedListedMs = 12'600'000;   // then it is listed as ended until this age
// Two hours, counted from the end of the turn (`since`) and not from the last line.
constexpr std::int64_t finishedListedMs = 7'200'000; // an entry that is not working is listed this long
// Must stay longer than the listing limits above, or prune would drop entries that sessions()
// still lists.
constexpr std::int64_t keptMs = 86'400'000;          // entries are dropped a day after their last line

// ---- the byte search --------------------------------------------------------------------------------------------

bool contains(std::string_view line, std::string_view needle) {
    // Works on explicit lengths, because a view into a log need not end in a null byte.
    return memmem(line.data(), line.size(), needle.data(), needle.size()) != nullptr;
}

// The markers are all `"type":"` followed by a name; one pass over the occurrences of that prefix finds them all.
template <typename Visit> void forEachTypeMarker(std::string_view line, Visit &&visit) {
    // Matches only the compact spelling without spaces, and at any depth of the line. A hit
    // therefore says that the type occurs somewhere, not that it is the line's own type; the
    // parsed line decides that.
    static constexpr std::string_view prefix = "\"type\":\"";
    const char *at = line.data();
    const char *const end = line.data() + line.size();
    while (at < end) {
        const void *found = memmem(at, std::size_t(end - at), prefix.data(), prefix.size());
        if (found == nullptr)
            return;
        const char *const name = static_cast<const char *>(found) + prefix.size();
        // The view runs to the end of the line and not just to the end of the name, so visitors
        // test it with starts_with.
        visit(std::string_view(name, std::size_t(end - name)));
        at = name;
    }
}

// Several flags can be set by one line, since nested objects have types too.
struct ClaudeMarkers {
    bool apiRequest = false, user = false, assistant = false, system = false;
};

ClaudeMarkers claudeMarkers(std::string_view line) {
    ClaudeMarkers markers;
    forEachTypeMarker(line, [&](std::string_view rest) {
        // This name has no closing quote, so longer names that begin with it match as well. The
        // others include the quote: `user"` does not match "user_message".
        if (rest.starts_with("api-request"))
            markers.apiRequest = true;
        else if (rest.starts_with("user\""))
            markers.user = true;
        else if (rest.starts_with("assistant\""))
            markers.assistant = true;
        else if (rest.starts_with("system\""))
            markers.system = true;
    });
    return markers;
}

struct CodexMarkers {
    bool responseItem = false, eventMsg = false, sessionMeta = false;
};

CodexMarkers codexMarkers(std::string_view line) {
    CodexMarkers markers;
    forEachTypeMarker(line, [&](std::string_view rest) {
        if (rest.starts_with("response_item\""))
            markers.responseItem = true;
        else if (rest.starts_with("event_msg\""))
            markers.eventMsg = true;
        else if (rest.starts_with("session_meta\""))
            markers.sessionMeta = true;
    });
    return markers;
}

// ---- reading a parsed line --------------------------------------------------------------------------------------

// A padded copy of the line and the parser, reused for every line on the thread.
struct Reader {
    // Strings read from a document are views into this parser's memory. They hold until the next
    // iterate on the same thread, so a line's fields must be used or copied before another line is
    // read.
    od::parser parser;
    std::vector<char> buffer;

    bool iterate(std::string_view line, od::document &document) {
        // simdjson may read past the end of the text, so the buffer is longer than the line by the
        // padding, while the parser is told the line's real length. The vector keeps its capacity,
        // so later lines seldom allocate.
        buffer.resize(line.size() + simdjson::SIMDJSON_PADDING);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!line.empty())
            std::memcpy(buffer.data(), line.data(), line.size());
        std::memset(buffer.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
        // Success here does not mean the JSON is valid: the on-demand parser finds many errors
        // only as values are read, which is why every read below reports failure.
        return parser.iterate(buffer.data(), line.size(), buffer.size()).get(document) == simdjson::SUCCESS;
    }
};

Reader &reader() {
    // One per thread, so threads never share a parser or a buffer.
    thread_local Reader shared;
    return shared;
}

// Reads a value that may have another JSON type than asked: a mismatch (null included) leaves `into` empty;
// any other error means the line is broken.
template <typename T> bool take(simdjson::simdjson_result<T> result, std::optional<T> &into) {
    // Clearing first makes the last of repeated keys decide: {"cwd":"/a","cwd":null} leaves cwd
    // empty.
    into.reset();
    T value{};
    const auto error = std::move(result).get(value);
    if (error == simdjson::SUCCESS) {
        into = value;
        return true;
    }
    return error == simdjson::INCORRECT_TYPE || error == simdjson::NUMBER_OUT_OF_RANGE;
}

bool readText(od::value &value, std::optional<std::string_view> &into) {
    return take(value.get_string(), into);
}

bool readBool(od::value &value, std::optional<bool> &into) {
    return take(value.get_bool(), into);
}

bool typeOf(od::value &value, od::json_type &type) {
    return value.type().get(type) == simdjson::SUCCESS;
}

// Calls visit(key, value) for each member of the object; false when the JSON is broken or visit says so.
template <typename Visit> bool forEachMember(od::object object, Visit &&visit) {
    // On-demand values can be read only while the iteration stands on them, so visit must take
    // what it needs before it returns. Members it does not read are skipped by the iterator.
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field) != simdjson::SUCCESS)
            return false;
        std::string_view key;
        // Unescaping lets a key written with escapes compare equal to its plain spelling.
        if (field.unescaped_key().get(key) != simdjson::SUCCESS)
            return false;
        if (!visit(key, field.value()))
            return false;
    }
    return true;
}

// Nothing may follow the object.
bool endsAfterObject(od::document &document) {
    // Means something only after the object has been walked to its end, so callers test it last. A
    // line holding two objects in a row is refused.
    const char *rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

// What a Claude Code line's "message" carries.
struct Message {
    bool isObject = false;
    std::optional<std::string_view> stopReason;
    std::optional<std::string_view> text; // messageText of its "content"
    std::vector<std::string_view> tools;  // the names of its tool calls
};

struct ContentItem {
    std::optional<std::string_view> type, text, name;
};

// A plain string is the text itself. In a list, [text "Hi", tool_use Read, tool_use Bash] gives
// the text "Hi" and the tools Read and Bash in that order.
bool readContent(od::value &value, Message &message) {
    message.text.reset();
    message.tools.clear();
    od::json_type type{};
    if (!typeOf(value, type))
        return false;
    if (type == od::json_type::string)
        return readText(value, message.text);
    if (type != od::json_type::array)
        return true; // neither text nor tool calls
    od::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        return false;
    // Items are collected first because one element that is not an object, even the last, voids
    // the whole list.
    std::vector<ContentItem> items;
    bool allObjects = true;
    for (auto element : array) {
        od::value item;
        if (std::move(element).get(item) != simdjson::SUCCESS)
            return false;
        od::json_type itemType{};
        if (!typeOf(item, itemType))
            return false;
        // The walk goes on after the list is void, so that broken JSON further along still rejects
        // the line.
        if (!allObjects)
            continue;
        if (itemType != od::json_type::object) {
            allObjects = false;
            continue;
        }
        od::object object;
        if (item.get_object().get(object) != simdjson::SUCCESS)
            return false;
        ContentItem &read = items.emplace_back();
        const bool whole = forEachMember(object, [&](std::string_view key, od::value &member) {
            if (key == "type")
                return readText(member, read.type);
            if (key == "text")
                return readText(member, read.text);
            if (key == "name")
                return readText(member, read.name);
            return true;
        });
        if (!whole)
            return false;
    }
    if (!allObjects)
        return true; // a list that is not all objects gives neither text nor tool calls
    for (const ContentItem &item : items) {
        if (item.type == std::string_view("text")) {
            message.text = item.text; // the first text item decides, also when its text is not a string
            break;
        }
    }
    for (const ContentItem &item : items) {
        // List order is kept because noteAssistant describes the session by the last tool. A call
        // whose name is missing or not a string is left out.
        if (item.type == std::string_view("tool_use") && item.name)
            message.tools.push_back(*item.name);
    }
    return true;
}

bool readMessage(od::value &value, Message &message) {
    // Starts afresh so that a repeated "message" key does not mix fields of both.
    message = Message{};
    od::json_type type{};
    if (!typeOf(value, type))
        return false;
    // A message of another type is not an error; the line is still read, just without text, stop
    // reason or tools.
    if (type != od::json_type::object)
        return true;
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    message.isObject = true;
    return forEachMember(object, [&](std::string_view key, od::value &member) {
        if (key == "stop_reason")
            return readText(member, message.stopReason);
        if (key == "content")
            return readContent(member, message);
        return true;
    });
}

// The views point into the thread's parser, so a line must be used up before the next one is read.
struct ClaudeLine {
    std::optional<std::string_view> type, timestamp, cwd, subtype;
    std::optional<bool> isSidechain, isMeta, isCompactSummary, preventedContinuation;
    Message message;
};

// False means the line as a whole is unusable. Fields filled before the failure may remain in
// `line`, so callers must not look at it then.
bool readClaudeLine(std::string_view bytes, ClaudeLine &line) {
    od::document document;
    if (!reader().iterate(bytes, document))
        return false;
    od::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS)
        return false;
    const bool whole = forEachMember(object, [&](std::string_view key, od::value &member) {
        if (key == "type")
            return readText(member, line.type);
        if (key == "timestamp")
            return readText(member, line.timestamp);
        if (key == "cwd")
            return readText(member, line.cwd);
        if (key == "subtype")
            return readText(member, line.subtype);
        if (key == "isSidechain")
            return readBool(member, line.isSidechain);
        if (key == "isMeta")
            return readBool(member, line.isMeta);
        if (key == "isCompactSummary")
            return readBool(member, line.isCompactSummary);
        if (key == "preventedContinuation")
            return readBool(member, line.preventedContinuation);
        if (key == "message")
            return readMessage(member, line.message);
        return true;
    });
    return whole && endsAfterObject(document);
}

// Only the payload's type and cwd are kept; hasPayload tells a payload object without these from
// no payload object at all.
struct CodexLine {
    std::optional<std::string_view> type, timestamp;
    bool hasPayload = false;
    std::optional<std::string_view> payloadType, payloadCwd;
};

bool readCodexLine(std::string_view bytes, CodexLine &line) {
    od::document document;
    if (!reader().iterate(bytes, document))
        return false;
    od::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS)
        return false;
    const bool whole = forEachMember(object, [&](std::string_view key, od::value &member) {
        if (key == "type")
            return readText(member, line.type);
        if (key == "timestamp")
            return readText(member, line.timestamp);
        if (key == "payload") {
            // A repeated payload replaces the earlier one entirely, even when the later one is not
            // an object.
            line.hasPayload = false;
            line.payloadType.reset();
            line.payloadCwd.reset();
            od::json_type type{};
            if (!typeOf(member, type))
                return false;
            if (type != od::json_type::object)
                return true;
            od::object payload;
            if (member.get_object().get(payload) != simdjson::SUCCESS)
                return false;
            line.hasPayload = true;
            return forEachMember(payload, [&](std::string_view name, od::value &value) {
                if (name == "type")
                    return readText(value, line.payloadType);
                if (name == "cwd")
                    return readText(value, line.payloadCwd);
                return true;
            });
        }
        return true;
    });
    return whole && endsAfterObject(document);
}

// ---- the entry's steps ------------------------------------------------------------------------------------------

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The last component of a path as the platform's path functions give it: trailing slashes do not count, and
// the root alone is "/".
QString lastComponent(std::string_view path) {
    // Stops at one character so that "/" and "//" both end as the root. "/work/app//" gives "app",
    // a path without slashes gives itself, and an empty path stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return QStringLiteral("/");
    const std::size_t slash = path.rfind('/');
    return text(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A missing or unreadable timestamp falls back to the time of reading, so such a line still counts
// as activity.
QDateTime lineTime(const std::optional<std::string_view> &timestamp, const QDateTime &now) {
    if (timestamp) {
        if (auto parsed = AwakeSessionTracker::parseTime(*timestamp))
            return *parsed;
    }
    return now;
}

// True for a path such as "/logs/subagents/x.jsonl" or a file name such as "agent-7.jsonl".
// Without a slash lastIndexOf gives -1, so mid(0) tests the whole path.
bool isBackgroundPath(const QString &path) {
    if (path.contains(QLatin1String("/subagents/")))
        return true;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1String("agent-"));
}

// A new entry starts out as not working, and the caller's next step decides otherwise. For a known
// path the tool and time arguments are ignored. The reference points into the hash, so it must not
// be kept across another insertion or removal.
Entry &takeOrCreate(QHash<QString, Entry> &entries, const QString &path, Tool tool, const QDateTime &at) {
    auto found = entries.find(path);
    if (found == entries.end()) {
        Entry entry;
        entry.tool = tool;
        entry.project = AwakeSessionTracker::projectName(path);
        entry.working = false;
        entry.doing = QStringLiteral("Turn ended");
        entry.since = at;
        entry.lastLine = at;
        entry.background = isBackgroundPath(path);
        found = entries.insert(path, entry);
    }
    return *found;
}

// Only moves forward, so a line with an older timestamp cannot make the session look quieter than
// it is.
void touch(Entry &entry, const QDateTime &at) {
    if (at > entry.lastLine)
        entry.lastLine = at;
}

// `since` changes only when the turn begins: with steps at 10:00 and 10:05 it stays 10:00.
void startTurn(Entry &entry, const QDateTime &at) {
    if (!entry.working)
        entry.since = at;
    entry.working = true;
}

// A second end leaves `since` alone, so the two listed hours run from the first one.
void endTurn(Entry &entry, const QDateTime &at) {
    if (entry.working)
        entry.since = at;
    entry.working = false;
}

} // namespace

// Checks run from cheap to dear: the byte markers settle many lines, and only the remaining ones
// are parsed.
void AwakeSessionTracker::ingestClaude(std::string_view bytes, const QString &path, const QDateTime &now) {
    const ClaudeMarkers markers = claudeMarkers(bytes);
    if (markers.apiRequest)
        return;
    // A tool's result is recognised by its bytes and never parsed, so its own timestamp is not
    // read and `now` stands in.
    if (markers.user && contains(bytes, "\"tool_use_id\"")) {
        Entry &entry = takeOrCreate(entries, path, Tool::claude, now);
        touch(entry, now);
        if (entry.background) {
            // Not working plus background keeps the entry out of sessions() until a later line
            // starts its turn again.
            endTurn(entry, now);
            entry.doing = QStringLiteral("Between steps");
        } else {
            startTurn(entry, now);
        }
        return;
    }
    if (!markers.user && !markers.assistant && !markers.system)
        return;

    ClaudeLine line;
    // Nothing has been changed up to here, so a broken or cut-off line leaves the entries as they
    // were.
    if (!readClaudeLine(bytes, line) || !line.type)
        return;
    const QDateTime t = lineTime(line.timestamp, now);
    // Called only from the branches that act on the line, so lines they pass over neither create
    // an entry nor count as activity.
    const auto update = [&]() -> Entry & {
        Entry &entry = takeOrCreate(entries, path, Tool::claude, t);
        // The working directory's name replaces the guess that takeOrCreate made from the log's
        // folder.
        if (line.cwd && !line.cwd->empty())
            entry.project = lastComponent(*line.cwd);
        // Only ever sets the mark: a later line without isSidechain does not make the session a
        // foreground one again.
        if (line.isSidechain == true)
            entry.background = true;
        touch(entry, t);
        return entry;
    };

    if (*line.type == "user") {
        if (line.isMeta == true || line.isCompactSummary == true || !line.message.text)
            return;
        const std::string_view prompt = *line.message.text;
        if (prompt.starts_with("[Request interrupted")) {
            Entry &entry = update();
            endTurn(entry, t);
            entry.doing = QStringLiteral("Stopped by you");
        } else if (!prompt.starts_with("<")) {
            // Prompts that begin with "<" have been passed over by now and do not start a turn.
            Entry &entry = update();
            entry.working = true;
            // Unlike startTurn this resets the time even when the entry is already working,
            // because a prompt begins a new turn although no end of the last one was seen.
            entry.since = t;
            entry.doing = QStringLiteral("Thinking");
        }
    } else if (*line.type == "assistant") {
        Entry &entry = update();
        noteAssistant(entry, line.message.stopReason, line.message.tools, t);
    } else if (*line.type == "system") {
        // A missing flag compares unequal to true, so only an explicit true keeps the turn open.
        if (line.subtype == std::string_view("stop_hook_summary") && line.preventedContinuation != true) {
            Entry &entry = update();
            endTurn(entry, t);
            entry.doing = QStringLiteral("Turn ended");
        }
    }
}

// Unlike Claude Code's lines, these carry the session's details inside a payload object, and a
// line without one is dropped.
void AwakeSessionTracker::ingestCodex(std::string_view bytes, const QString &path, const QDateTime &now) {
    const CodexMarkers markers = codexMarkers(bytes);
    // These lines are not parsed: they prove activity at `now` for a known session, but do not
    // create an entry.
    if (markers.responseItem) {
        if (const auto found = entries.find(path); found != entries.end())
            touch(*found, now);
        return;
    }
    if (!markers.eventMsg && !markers.sessionMeta)
        return;

    CodexLine line;
    if (!readCodexLine(bytes, line) || !line.hasPayload)
        return;
    const QDateTime t = lineTime(line.timestamp, now);
    const std::string_view kind = line.payloadType.value_or(std::string_view());

    if (line.type == std::string_view("session_meta")) {
        Entry &entry = takeOrCreate(entries, path, Tool::codex, t);
        if (line.payloadCwd) {
            const QString project = lastComponent(*line.payloadCwd);
            // An empty cwd gives an empty name, and the guess from the path is then kept.
            if (!project.isEmpty())
                entry.project = project;
        }
        touch(entry, t);
    } else if (line.payloadType && (kind == "task_started" || kind == "user_message")) {
        Entry &entry = takeOrCreate(entries, path, Tool::codex, t);
        touch(entry, t);
        startTurn(entry, t);
        entry.doing = QStringLiteral("Working");
    } else if (line.payloadType && (kind == "task_complete" || kind == "turn_aborted")) {
        Entry &entry = takeOrCreate(entries, path, Tool::codex, t);
        touch(entry, t);
        endTurn(entry, t);
        entry.doing = kind == "task_complete" ? QStringLiteral("Turn ended") : QStringLiteral("Stopped by you");
    } else if (line.payloadType && kind == "token_count") {
        Entry &entry = takeOrCreate(entries, path, Tool::codex, t);
        touch(entry, t);
        // Token counts mark activity only and leave the turn's state alone.
        entry.lastToken = t;
    } else if (const auto found = entries.find(path); found != entries.end()) {
        // Other events count as activity for a known session but are no reason to create one.
        touch(*found, t);
    }
}

void AwakeSessionTracker::prune(const QDateTime &now) {
    // An entry goes at exactly one day of silence, whether or not it is marked as working.
    entries.removeIf([&](const QHash<QString, Entry>::iterator &it) { return it->lastLine.msecsTo(now) >= keptMs; });
}

// Derives each state from the entry's age at `now` and stores nothing, so a silent session moves
// from working to ended to unlisted without any new line.
QList<AwakeSession> AwakeSessionTracker::sessions(const QDateTime &now, const QSet<QString> &skipped) const {
    // In the order of the paths first, so that equal `since` values come out the same way every time.
    QStringList paths = entries.keys();
    std::sort(paths.begin(), paths.end());
    QList<AwakeSession> result;
    for (const QString &path : paths) {
        const Entry &entry = entries[path];
        AwakeSession session;
        session.id = path;
        session.tool = entry.tool;
        session.project = entry.project;
        session.lastToken = entry.lastToken;
        // Skipped sessions stay in the list with a mark; lastActivity leaves them out instead.
        session.ignored = skipped.contains(path);
        if (entry.working) {
            // With the last line two hours back, 7,200,000 ms is over the first limit and under
            // the second, so the session shows as ended. At four hours it is not listed.
            const std::int64_t age = entry.lastLine.msecsTo(now);
            if (age <= workingListedMs) {
                session.state = AwakeSession::State::working;
                session.doing = entry.doing;
                session.since = entry.since;
            } else if (age <= endedListedMs) {
                session.state = AwakeSession::State::ended;
                session.doing =
                    QStringLiteral("Nothing written for ") + QString::number(90) + QStringLiteral(" minutes");
                // The last line is the latest sign of life, so the ended state is dated from it
                // and not from the start of the turn.
                session.since = entry.lastLine;
            } else {
                continue;
            }
        } else {
            // A background agent whose turn is over is left out at once, whatever its age.
            if (entry.since.msecsTo(now) > finishedListedMs || entry.background)
                continue;
            session.state = AwakeSession::State::finished;
            session.doing = entry.doing;
            session.since = entry.since;
        }
        // Done after the state is chosen, so the prefix lands on the working and the ended text
        // alike.
        if (entry.background)
            session.doing = QStringLiteral("Background agent · ") + session.doing;
        result.append(session);
    }
    // Newest first; being stable, it keeps the path order among equal times.
    std::stable_sort(result.begin(), result.end(),
                     [](const AwakeSession &a, const AwakeSession &b) { return a.since > b.since; });
    return result;
}

// Finished and background entries count too, as does one too old for sessions() until prune
// removes it. None is returned when no entry passes the filters.
std::optional<QDateTime> AwakeSessionTracker::lastActivity(const QSet<QString> &skipped,
                                                           const AwakeSession::Tools &tools,
                                                           const QHash<QString, QDateTime> &cutoffs) const {
    std::optional<QDateTime> latest;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (skipped.contains(it.key()) || tools.count(it->tool) == 0)
            continue;
        QDateTime activity = it->lastLine;
        if (it->lastToken && *it->lastToken > activity)
            activity = *it->lastToken;
        const auto cutoff = cutoffs.constFind(it.key());
        // Activity must be later than the path's cutoff: with a cutoff of 10:00, activity at 10:00
        // is passed over and at 10:01 it counts.
        if (cutoff != cutoffs.cend() && activity <= *cutoff)
            continue;
        if (!latest || activity > *latest)
            latest = activity;
    }
    return latest;
}

// Takes the last dash-separated piece of the log's folder: "/logs/-home-me-app/x.jsonl" gives
// "app". A path without a slash gives an empty name, and a folder made only of dashes is returned
// whole.
QString AwakeSessionTracker::projectName(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString folder = folderPath.isEmpty() ? QString() : lastComponent(folderPath.toStdString());
    const QStringList pieces = folder.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? folder : pieces.last();
}

// Names are matched exactly, case included; an unknown tool gets the general "Working".
QString AwakeSessionTracker::doingPhrase(std::string_view name) {
    if (name == "Bash")
        return QStringLiteral("Running a command");
    if (name == "Edit" || name == "MultiEdit" || name == "Write" || name == "NotebookEdit")
        return QStringLiteral("Editing files");
    if (name == "Read" || name == "Grep" || name == "Glob")
        return QStringLiteral("Reading");
    if (name == "Task" || name == "Agent")
        return QStringLiteral("Running an agent");
    if (name == "WebSearch" || name == "WebFetch")
        return QStringLiteral("Looking something up");
    return QStringLiteral("Working");
}

std::optional<QDateTime> AwakeSessionTracker::parseTime(std::string_view value) {
    return InternetDateTime::parse(text(value), InternetDateTime::Fraction::required);
}

// Shows the last tool called: Read followed by Bash gives "Running a command". With no tool call
// the previous phrase stays.
void AwakeSessionTracker::noteAssistant(Entry &entry, std::optional<std::string_view> stopReason,
                                        const std::vector<std::string_view> &tools, const QDateTime &at) {
    touch(entry, at); // the token's time is never later than the last line's
    entry.lastToken = at;
    // A line without a stop reason counts as still running. Any reason other than these two, such
    // as "end_turn", ends the turn.
    if (!stopReason || *stopReason == "tool_use" || *stopReason == "pause_turn") {
        startTurn(entry, at);
        if (!tools.empty())
            entry.doing = doingPhrase(tools.back());
    } else {
        endTurn(entry, at);
        entry.doing = QStringLiteral("Turn ended");
    }
}

} // namespace tarnwick
