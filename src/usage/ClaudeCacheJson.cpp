/*
 * Reads and writes the scanner's cache as JSON: whole caches, single file states, tool calls,
 * model totals and journal lines. Each decode function hands its text to decodeDocument, which
 * runs one of the read functions over simdjson's forward-only values. Those build on members(),
 * elements(), Required and optional(), so a fault travels outwards as a DecodingError that gathers
 * a key or index at each level. In the other direction the write functions emit members through a
 * JsonWriter, leaving out absent ones, and encode() can spread the file states over several
 * threads while its sink still receives the text in order. The readers and writers must agree on
 * member names, list positions and what an absent member means.
 */
#include "usage/ClaudeCacheJson.h"

#include "service/DecodingError.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick {

namespace {

namespace od = simdjson::ondemand;
using Kind = DecodingError::Kind;

[[noreturn]] void notJson(simdjson::error_code error) {
    throw DecodingError(Kind::invalidJson, {}, QString::fromUtf8(simdjson::error_message(error)));
}

// Turns any simdjson error into invalidJson. Readers that want the milder wrongType must therefore
// look at typeOf() before they ask simdjson for a value, since a mismatch found here would be
// reported as broken JSON.
void check(simdjson::error_code error) {
    if (error != simdjson::SUCCESS)
        notJson(error);
}

[[noreturn]] void wrongType(const char *expected) {
    throw DecodingError(Kind::wrongType, {}, QString::fromUtf8(expected));
}

// Only peeks at the value without consuming it, which is why a caller can test the type, or test
// for null, and then still read the same value.
od::json_type typeOf(od::value &value) {
    od::json_type type{};
    check(value.type().get(type));
    return type;
}

// Accepts any number whose value is whole, however it is written: 12 is taken by get_int64, while
// 12.0 and 1.2e1 fail there and are read again as a double. 12.5 is refused as wrongType, and so
// is the text "12".
std::int64_t integer(od::value &value) {
    if (typeOf(value) != od::json_type::number)
        wrongType("an integer");
    std::int64_t whole = 0;
    const auto error = value.get_int64().get(whole);
    if (error == simdjson::SUCCESS)
        return whole;
    double floating = 0;
    check(value.get_double().get(floating));
    if (!std::isfinite(floating) || std::trunc(floating) != floating)
        wrongType("a whole number");
    // The limits are uneven because -2^63 fits in an int64 and 2^63 does not. Casting a double
    // outside the range is undefined behaviour, so the test has to come before the cast. The
    // literal 9223372036854775808 fails get_int64, becomes exactly 2^63 as a double and ends here
    // as numberOutOfRange.
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (floating < -bound || floating >= bound)
        throw DecodingError(Kind::numberOutOfRange, {});
    return static_cast<std::int64_t>(floating);
}

std::string text(od::value &value) {
    if (typeOf(value) != od::json_type::string)
        wrongType("a text");
    std::string_view view;
    check(value.get_string().get(view));
    // The view points into memory owned by the parser, which is gone once decodeDocument returns,
    // so the text is copied here.
    return std::string(view);
}

bool boolean(od::value &value) {
    if (typeOf(value) != od::json_type::boolean)
        wrongType("true or false");
    bool flag = false;
    check(value.get_bool().get(flag));
    return flag;
}

bool isNull(od::value &value) {
    return typeOf(value) == od::json_type::null;
}

// Calls visit(key, value) for every member of an object; a fault inside a member names its key.
template <typename Visit> void members(od::value &value, Visit &&visit) {
    if (typeOf(value) != od::json_type::object)
        wrongType("an object");
    od::object object;
    check(value.get_object().get(object));
    // The object can be walked once, front to back, so visit has to read a value during its own
    // call. A value that visit leaves alone is skipped, which is how members with unknown keys are
    // ignored. A key that occurs twice is visited twice.
    for (auto member : object) {
        od::field field;
        check(std::move(member).get(field));
        std::string_view key;
        check(field.unescaped_key().get(key));
        try {
            visit(key, field.value());
        } catch (const DecodingError &error) {
            // Each enclosing members() or elements() adds its own step as the fault unwinds, so
            // the path is built from the inside out. A bad size in a cache gathers "size", then
            // the log's path, then "files".
            throw error.insideKey(QString::fromUtf8(key.data(), qsizetype(key.size())));
        }
    }
}

// Calls visit(element) for every element of a list; a fault inside an element names its index.
template <typename Visit> void elements(od::value &value, Visit &&visit) {
    if (typeOf(value) != od::json_type::array)
        wrongType("a list");
    od::array array;
    check(value.get_array().get(array));
    std::size_t index = 0;
    for (auto item : array) {
        od::value element;
        check(std::move(item).get(element));
        try {
            visit(element);
        } catch (const DecodingError &error) {
            // The index counts from 0 and is raised only after visit returns, so it still belongs
            // to the element that failed.
            throw error.insideIndex(index);
        }
        ++index;
    }
}

// The members an object has been seen to hold, to tell the missing required ones at its end.
template <std::size_t N> class Required {
public:
    // The position of a key in this array is the index that take() must be given for it; nothing
    // checks that the two agree. The bits live in one 64-bit word, so there can be at most 64
    // keys.
    explicit Required(const std::array<const char *, N> &keys)
        : keys_(keys) {}
    // Reads a required member: null is refused here, the reader refuses other wrong types.
    template <typename T, typename Read> void take(od::value &value, std::size_t index, T &into, Read read) {
        if (isNull(value))
            throw DecodingError(Kind::nullValue, {});
        into = read(value);
        // Set only after the read succeeded. A repeated key sets the same bit again and overwrites
        // the value, so the last one wins.
        seen_ |= std::uint64_t(1) << index;
    }
    void finish() const {
        std::size_t index = 0;
        for (const char *key : keys_) {
            // Reports the first missing key in the order of the array, not of the document. If
            // readModel saw all but outputTokens and messageCount, the bits are 0b01101 and the
            // fault names outputTokens, at index 1. It must run after the whole object has been
            // walked.
            if ((seen_ & (std::uint64_t(1) << index)) == 0)
                throw DecodingError(Kind::missingKey, QString::fromUtf8(key));
            ++index;
        }
    }

private:
    std::array<const char *, N> keys_;
    std::uint64_t seen_ = 0;
};

// For members that may be absent: null and a missing key both end as an empty optional. Anything
// else must satisfy the reader, so a wrong type is still a fault and does not count as absent.
template <typename T, typename Read> void optional(od::value &value, std::optional<T> &into, Read read) {
    if (isNull(value))
        into.reset();
    else
        into = read(value);
}

ModelTokenRecord readModel(od::value &value) {
    ModelTokenRecord record;
    // The indices passed below follow this list. The optional cacheCreation1hTokens has none, so
    // messageCount is 4 although it is the sixth member written.
    Required<5> required({"inputTokens", "outputTokens", "cacheReadTokens", "cacheCreationTokens", "messageCount"});
    members(value, [&](std::string_view key, od::value &member) {
        if (key == "inputTokens")
            required.take(member, 0, record.inputTokens, integer);
        else if (key == "outputTokens")
            required.take(member, 1, record.outputTokens, integer);
        else if (key == "cacheReadTokens")
            required.take(member, 2, record.cacheReadTokens, integer);
        else if (key == "cacheCreationTokens")
            required.take(member, 3, record.cacheCreationTokens, integer);
        else if (key == "cacheCreation1hTokens")
            optional(member, record.cacheCreation1hTokens, integer);
        else if (key == "messageCount")
            required.take(member, 4, record.messageCount, integer);
    });
    required.finish();
    return record;
}

// A tool call as its members in a fixed order (see ClaudeCacheJson::write), which is how it is written: a list
// of two to four members, a null standing for an absent one.
ToolCallRecord readToolCallList(od::value &value) {
    ToolCallRecord record;
    std::size_t count = 0;
    // The first two positions have no member names for Required to track, so null is refused here
    // and their presence is checked by the count after the walk.
    const auto required = [](od::value &member, auto read) {
        if (isNull(member))
            throw DecodingError(Kind::nullValue, {});
        return read(member);
    };
    elements(value, [&](od::value &member) {
        // The count is raised as the case is chosen, so after the walk it holds the number of
        // members seen. ["Read", false, null, "/a"] leaves the timestamp empty, sets the path and
        // ends with 4; a fifth member falls to the default.
        switch (count++) {
        case 0:
            record.toolName = required(member, text);
            break;
        case 1:
            record.isError = required(member, boolean);
            break;
        case 2:
            optional(member, record.timestamp, text);
            break;
        case 3:
            optional(member, record.filePath, text);
            break;
        default:
            throw DecodingError(Kind::wrongType, {}, QStringLiteral("at most four members"));
        }
    });
    if (count < 2)
        wrongType("a list of at least a name and an error flag");
    return record;
}

// A tool call as an object of its member names, the form files written by earlier releases hold.
ToolCallRecord readToolCallObject(od::value &value) {
    ToolCallRecord record;
    Required<2> required({"toolName", "isError"});
    members(value, [&](std::string_view key, od::value &member) {
        if (key == "toolName")
            required.take(member, 0, record.toolName, text);
        else if (key == "isError")
            required.take(member, 1, record.isError, boolean);
        else if (key == "filePath")
            optional(member, record.filePath, text);
        else if (key == "timestamp")
            optional(member, record.timestamp, text);
    });
    required.finish();
    return record;
}

// Chooses the form for each call by its JSON type, so one toolCalls list may hold both lists and
// objects.
ToolCallRecord readToolCall(od::value &value) {
    const od::json_type type = typeOf(value);
    if (type == od::json_type::array)
        return readToolCallList(value);
    if (type != od::json_type::object)
        wrongType("a list or an object");
    return readToolCallObject(value);
}

// A counted reply as the list [messageId, model, input, output, cacheRead, cacheCreation, cacheCreation1h], the
// model null when absent.
CountedReply readCountedReply(od::value &value) {
    CountedReply reply;
    std::size_t count = 0;
    elements(value, [&](od::value &member) {
        // Tested before the count is raised, so 1 is the position of the model, the one place
        // where null stands for an absent value.
        if (count != 1 && isNull(member))
            throw DecodingError(Kind::nullValue, {});
        switch (count++) {
        case 0:
            reply.messageId = text(member);
            break;
        case 1:
            optional(member, reply.model, text);
            break;
        case 2:
            reply.input = integer(member);
            break;
        case 3:
            reply.output = integer(member);
            break;
        case 4:
            reply.cacheRead = integer(member);
            break;
        case 5:
            reply.cacheCreation = integer(member);
            break;
        case 6:
            reply.cacheCreation1h = integer(member);
            break;
        default:
            throw DecodingError(Kind::wrongType, {}, QStringLiteral("at most seven members"));
        }
    });
    // Unlike a tool call, a reply has no shorter form: trailing members are always written, so six
    // members are as wrong as eight.
    if (count != 7)
        wrongType("a list of a message id, a model and five token counts");
    return reply;
}

ClaudeFileState readState(od::value &value) {
    ClaudeFileState s;
    s.countingRules = 0; // a state without the member was counted by a release before the numbers
    // Times come in a list of their own, and JSON members may come in any order, so they are held
    // here until both lists have been read and can be matched by position.
    std::vector<std::int64_t> replyTimes;
    // These sixteen must be in every state, whatever release wrote it; a member added later has to
    // be optional, or states already on disk would no longer decode. The indices given to take()
    // below are positions in this list.
    Required<16> required({"mtimeUnixMs", "size", "parsedBytes", "inputTokens", "outputTokens", "cacheReadTokens",
                           "cacheCreationTokens", "lastUploadedTokens", "toolCallCount", "toolErrorCount",
                           "filesModifiedCount", "planModeTurns", "executionTurns", "toolCalls", "modelUsage",
                           "filesModified"});
    const auto toolCalls = [](od::value &list) {
        std::vector<ToolCallRecord> calls;
        elements(list, [&](od::value &element) { calls.push_back(readToolCall(element)); });
        return calls;
    };
    const auto modelUsage = [](od::value &object) {
        std::map<std::string, ModelTokenRecord, std::less<>> models;
        members(object, [&](std::string_view model, od::value &record) {
            models.insert_or_assign(std::string(model), readModel(record));
        });
        return models;
    };
    // The set drops repeated paths without a fault, so the number of elements read may be larger
    // than the size of the result.
    const auto paths = [](od::value &list) {
        std::set<std::string, std::less<>> set;
        elements(list, [&](od::value &element) { set.insert(text(element)); });
        return set;
    };
    // Null is taken as an empty list. The writer leaves the member out when there are no replies,
    // so absent, null and [] all give the same state.
    const auto recentReplies = [](od::value &list) {
        std::vector<CountedReply> replies;
        if (isNull(list))
            return replies;
        elements(list, [&](od::value &element) { replies.push_back(readCountedReply(element)); });
        return replies;
    };
    const auto times = [](od::value &list) {
        std::vector<std::int64_t> seconds;
        if (isNull(list))
            return seconds;
        elements(list, [&](od::value &element) { seconds.push_back(integer(element)); });
        return seconds;
    };
    members(value, [&](std::string_view key, od::value &member) {
        if (key == "mtimeUnixMs")
            required.take(member, 0, s.mtimeUnixMs, integer);
        else if (key == "size")
            required.take(member, 1, s.size, integer);
        else if (key == "parsedBytes")
            required.take(member, 2, s.parsedBytes, integer);
        else if (key == "sessionId")
            optional(member, s.sessionId, text);
        else if (key == "startedAt")
            optional(member, s.startedAt, text);
        else if (key == "inputTokens")
            required.take(member, 3, s.inputTokens, integer);
        else if (key == "outputTokens")
            required.take(member, 4, s.outputTokens, integer);
        else if (key == "cacheReadTokens")
            required.take(member, 5, s.cacheReadTokens, integer);
        else if (key == "cacheCreationTokens")
            required.take(member, 6, s.cacheCreationTokens, integer);
        else if (key == "cacheCreation1hTokens")
            optional(member, s.cacheCreation1hTokens, integer);
        else if (key == "firstPrompt")
            optional(member, s.firstPrompt, text);
        else if (key == "lastUploadedTokens")
            required.take(member, 7, s.lastUploadedTokens, integer);
        else if (key == "sessionTitle")
            optional(member, s.sessionTitle, text);
        else if (key == "gitBranch")
            optional(member, s.gitBranch, text);
        else if (key == "primaryModel")
            optional(member, s.primaryModel, text);
        else if (key == "toolCallCount")
            required.take(member, 8, s.toolCallCount, integer);
        else if (key == "toolErrorCount")
            required.take(member, 9, s.toolErrorCount, integer);
        else if (key == "filesModifiedCount")
            required.take(member, 10, s.filesModifiedCount, integer);
        else if (key == "planModeTurns")
            required.take(member, 11, s.planModeTurns, integer);
        else if (key == "executionTurns")
            required.take(member, 12, s.executionTurns, integer);
        else if (key == "toolCalls")
            required.take(member, 13, s.toolCalls, toolCalls);
        else if (key == "modelUsage")
            required.take(member, 14, s.modelUsage, modelUsage);
        else if (key == "filesModified")
            required.take(member, 15, s.filesModified, paths);
        else if (key == "countsEveryLine")
            optional(member, s.countsEveryLine, boolean);
        else if (key == "entrypoint")
            optional(member, s.entrypoint, text);
        else if (key == "recentReplies")
            s.recentReplies = recentReplies(member);
        else if (key == "recentReplyTimes")
            replyTimes = times(member);
        else if (key == "countingRules")
            s.countingRules = integer(member);
    });
    required.finish();
    // A reply without a time (a list cut short) is held as one whose lines carried none.
    for (std::size_t at = 0; at < replyTimes.size() && at < s.recentReplies.size(); ++at)
        s.recentReplies[at].seenAt = replyTimes[at];
    return s;
}

ClaudeScannerCache readCache(od::value &value) {
    ClaudeScannerCache cache;
    // Clears the version a newly built cache may carry, so that a file without the member is seen
    // to have none and is not mistaken for one of that version.
    cache.version.reset();
    Required<2> required({"lastScanUnixMs", "files"});
    const auto files = [](od::value &object) {
        ClaudeScannerCache::Files states;
        members(object, [&](std::string_view path, od::value &state) {
            // The fault path gains the log's path here through members(). One unreadable state
            // makes the whole decode fail; states are not dropped one by one.
            states.insert_or_assign(QString::fromUtf8(path.data(), qsizetype(path.size())), readState(state));
        });
        return states;
    };
    const auto worktreeProjects = [](od::value &object) {
        ClaudeScannerCache::WorktreeProjects map;
        members(object, [&](std::string_view folder, od::value &project) {
            map.insert_or_assign(QString::fromUtf8(folder.data(), qsizetype(folder.size())),
                                 QString::fromStdString(text(project)));
        });
        return map;
    };
    members(value, [&](std::string_view key, od::value &member) {
        if (key == "version")
            optional(member, cache.version, integer);
        else if (key == "lastScanUnixMs")
            required.take(member, 0, cache.lastScanUnixMs, integer);
        else if (key == "files")
            required.take(member, 1, cache.files, files);
        else if (key == "worktreeProjects")
            optional(member, cache.worktreeProjects, worktreeProjects);
    });
    required.finish();
    return cache;
}

ClaudeCacheJson::JournalEntry readJournalEntry(od::value &value) {
    ClaudeCacheJson::JournalEntry entry;
    // The version is required here, while a whole cache may lack one. The other members may be
    // missing, because encodeJournalEntry leaves them out when they have nothing to say.
    Required<3> required({"version", "lastScanUnixMs", "files"});
    members(value, [&](std::string_view key, od::value &member) {
        if (key == "version")
            required.take(member, 0, entry.version, integer);
        else if (key == "lastScanUnixMs")
            required.take(member, 1, entry.lastScanUnixMs, integer);
        else if (key == "files")
            required.take(member, 2, entry.files, [](od::value &object) {
                ClaudeScannerCache::Files states;
                members(object, [&](std::string_view path, od::value &state) {
                    states.insert_or_assign(QString::fromUtf8(path.data(), qsizetype(path.size())), readState(state));
                });
                return states;
            });
        else if (key == "changes")
            members(member, [&](std::string_view path, od::value &change) {
                ClaudeCacheJson::StateChange decoded;
                // Declared inside the visit so that each change starts with no bits set. Shared
                // between changes, the members of the first would hide those missing from the
                // second.
                Required<3> parts({"toolCallsFrom", "toolCallsKept", "state"});
                members(change, [&](std::string_view part, od::value &partValue) {
                    if (part == "toolCallsFrom")
                        parts.take(partValue, 0, decoded.toolCallsFrom, integer);
                    else if (part == "toolCallsKept")
                        parts.take(partValue, 1, decoded.toolCallsKept, integer);
                    else if (part == "state")
                        parts.take(partValue, 2, decoded.state, readState);
                });
                // Still inside the outer visit, so a missing part is reported under the path of
                // its change and not for the journal line as a whole.
                parts.finish();
                entry.changes.insert_or_assign(QString::fromUtf8(path.data(), qsizetype(path.size())),
                                               std::move(decoded));
            });
        else if (key == "removed")
            elements(member, [&](od::value &path) { entry.removed.push_back(QString::fromStdString(text(path))); });
        else if (key == "worktreeProjects")
            optional(member, entry.worktreeProjects, [](od::value &object) {
                ClaudeScannerCache::WorktreeProjects map;
                members(object, [&](std::string_view folder, od::value &project) {
                    map.insert_or_assign(QString::fromUtf8(folder.data(), qsizetype(folder.size())),
                                         QString::fromStdString(text(project)));
                });
                return map;
            });
    });
    required.finish();
    return entry;
}

// Parses one JSON document and reads its value with `read`; nothing may follow the value.
template <typename Read> auto decodeDocument(std::string_view json, Read read) {
    // simdjson reads a little past the end of its input, so the text is copied into a buffer with
    // the padding it needs. The copy, the parser and the document must all outlive the read, and
    // the result must own its data, because views into them end with this function.
    const simdjson::padded_string padded(json.data(), json.size());
    od::parser parser;
    od::document document;
    check(parser.iterate(padded).get(document));
    od::value root;
    check(document.get_value().get(root));
    // The reader must walk the whole value, since the test below depends on where the document's
    // position has come to rest. A fault in the value is thrown from here, before trailing text is
    // looked at.
    auto result = read(root);
    const char *rest = nullptr;
    // At the end of the input simdjson answers OUT_OF_BOUNDS, so that is the good case. For
    // {"a":1} {"b":2} it gives the place of the second object instead, and the text is refused.
    if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        notJson(simdjson::TRAILING_CONTENT);
    return result;
}

// The keys below are the format's own names: written as they are, without a look for what to escape.
template <std::size_t N>
void optionalMember(JsonWriter &writer, const char (&key)[N], const std::optional<std::string> &value) {
    // An absent value leaves the key out altogether instead of writing null; the readers treat
    // both alike, and the file stays smaller. The key parameter takes a character array, which
    // suits literals and keeps a run-time string from being passed unescaped.
    if (value) {
        writer.plainKey(key);
        writer.value(*value);
    }
}

template <std::size_t N>
void optionalMember(JsonWriter &writer, const char (&key)[N], const std::optional<std::int64_t> &value) {
    if (value) {
        writer.plainKey(key);
        writer.value(*value);
    }
}

template <std::size_t N> void member(JsonWriter &writer, const char (&key)[N], std::int64_t value) {
    writer.plainKey(key);
    writer.value(value);
}

} // namespace

void ClaudeCacheJson::write(JsonWriter &w, const ModelTokenRecord &record) {
    w.beginObject();
    member(w, "inputTokens", record.inputTokens);
    member(w, "outputTokens", record.outputTokens);
    member(w, "cacheReadTokens", record.cacheReadTokens);
    member(w, "cacheCreationTokens", record.cacheCreationTokens);
    optionalMember(w, "cacheCreation1hTokens", record.cacheCreation1hTokens);
    member(w, "messageCount", record.messageCount);
    w.endObject();
}

void ClaudeCacheJson::write(JsonWriter &w, const ToolCallRecord &record) {
    // A log keeps up to 500 of these, most of a state's bytes: a list in a fixed order spares each call its
    // member names.
    w.beginArray();
    // The order here is the one readToolCallList counts by, so changing it changes the meaning of
    // files already written.
    w.value(record.toolName);
    w.value(record.isError);
    // A null is written only to hold the place of the timestamp when a path follows. With neither
    // the list is ["Read",false], with a time alone it has three members, and with a path alone it
    // is ["Read",false,null,"/a"].
    if (record.timestamp)
        w.value(*record.timestamp);
    else if (record.filePath)
        w.null();
    if (record.filePath)
        w.value(*record.filePath);
    w.endArray();
}

void ClaudeCacheJson::write(JsonWriter &w, const ClaudeFileState &s) {
    w.beginObject();
    member(w, "mtimeUnixMs", s.mtimeUnixMs);
    member(w, "size", s.size);
    member(w, "parsedBytes", s.parsedBytes);
    optionalMember(w, "sessionId", s.sessionId);
    optionalMember(w, "startedAt", s.startedAt);
    member(w, "inputTokens", s.inputTokens);
    member(w, "outputTokens", s.outputTokens);
    member(w, "cacheReadTokens", s.cacheReadTokens);
    member(w, "cacheCreationTokens", s.cacheCreationTokens);
    optionalMember(w, "cacheCreation1hTokens", s.cacheCreation1hTokens);
    optionalMember(w, "firstPrompt", s.firstPrompt);
    member(w, "lastUploadedTokens", s.lastUploadedTokens);
    optionalMember(w, "sessionTitle", s.sessionTitle);
    optionalMember(w, "gitBranch", s.gitBranch);
    optionalMember(w, "primaryModel", s.primaryModel);
    member(w, "toolCallCount", s.toolCallCount);
    member(w, "toolErrorCount", s.toolErrorCount);
    member(w, "filesModifiedCount", s.filesModifiedCount);
    member(w, "planModeTurns", s.planModeTurns);
    member(w, "executionTurns", s.executionTurns);
    w.plainKey("toolCalls");
    w.beginArray();
    for (const ToolCallRecord &record : s.toolCalls)
        write(w, record);
    w.endArray();
    w.plainKey("modelUsage");
    w.beginObject();
    for (const auto &[model, record] : s.modelUsage) {
        // Model names are data, not names of the format, so they go through key() and not
        // plainKey(), which does not look for characters to escape.
        w.key(model);
        write(w, record);
    }
    w.endObject();
    w.plainKey("filesModified");
    w.beginArray();
    for (const std::string &path : s.filesModified)
        w.value(path);
    w.endArray();
    // Written out here because optionalMember has no form for a flag: a bool would convert to an
    // optional integer and be written as 1, which boolean() refuses when reading.
    if (s.countsEveryLine) {
        w.plainKey("countsEveryLine");
        w.value(*s.countsEveryLine);
    }
    optionalMember(w, "entrypoint", s.entrypoint);
    if (!s.recentReplies.empty()) {
        w.plainKey("recentReplies");
        w.beginArray();
        for (const CountedReply &reply : s.recentReplies) {
            w.beginArray();
            w.value(reply.messageId);
            if (reply.model)
                w.value(*reply.model);
            else
                w.null();
            // The order must match positions 2 to 6 in readCountedReply. The five are plain
            // integers, so two of them swapped would still decode without a fault.
            for (const std::int64_t count :
                 {reply.input, reply.output, reply.cacheRead, reply.cacheCreation, reply.cacheCreation1h})
                w.value(count);
            w.endArray();
        }
        w.endArray();
        // The times are left out when no reply has one, since 0 stands for a reply without a time.
        // As soon as one is set, all are written, zeros included, because the reader matches by
        // position: times 0 and 17 give [0,17].
        const bool timed = std::any_of(s.recentReplies.begin(), s.recentReplies.end(),
                                       [](const CountedReply &reply) { return reply.seenAt != 0; });
        if (timed) {
            w.plainKey("recentReplyTimes");
            w.beginArray();
            for (const CountedReply &reply : s.recentReplies)
                w.value(reply.seenAt);
            w.endArray();
        }
    }
    // 0 is what readState assumes when the member is missing, so leaving it out loses nothing.
    if (s.countingRules != 0) {
        w.plainKey("countingRules");
        w.value(s.countingRules);
    }
    w.endObject();
}

// With one thread orderedParts starts no helpers, so the parts are made and appended one after
// another on the calling thread.
std::string ClaudeCacheJson::encode(const ClaudeScannerCache &cache) {
    std::string out;
    encode(
        cache, [&out](std::string_view part) { out.append(part); }, 1);
    return out;
}

namespace {

// Makes `count` parts on up to `threads` threads (this one included) and hands them to `take` in order on this
// thread, each released once taken. At most `ahead` parts wait to be taken, which bounds the memory held.
// `make` writes part `at` into an empty string it is given, whose memory is reused from part to part: a fresh
// allocation for each part of this size is a fresh mapping, and faulting those in from many threads at once
// serialises on the process's memory map.
void orderedParts(std::size_t count, int threads, std::size_t ahead,
                  const std::function<void(std::size_t at, std::string &into)> &make,
                  const std::function<void(std::string_view)> &take) {
    // The calling thread is one of the threads but only takes when there are helpers, so 4 threads
    // give 3 makers. There are never more helpers than parts, and with none the loop below makes
    // and takes in turn, reusing one buffer.
    const std::size_t helpers = threads > 1 ? std::min<std::size_t>(std::size_t(threads) - 1, count) : 0;
    if (helpers == 0) {
        std::string part;
        for (std::size_t at = 0; at < count; ++at) {
            part.clear();
            make(at, part);
            take(part);
        }
        return;
    }
    // Guards everything declared below it down to the failure. These must be declared before the
    // pool, because the helpers use them by reference until they are joined.
    std::mutex mutex;
    // Serves both directions: helpers wait on it for room, the taking thread for its part. That is
    // why every change is announced with notify_all; notify_one could wake a thread that has
    // nothing to do.
    std::condition_variable changed;
    std::vector<std::optional<std::string>> made(count);
    std::vector<std::string> spare; // buffers of parts taken, to be made again
    std::size_t next = 0;           // the next part to make
    std::size_t taken = 0;          // parts taken so far
    bool stop = false;
    std::exception_ptr failure;

    const auto help = [&] {
        for (;;) {
            std::size_t at = 0;
            std::string part;
            {
                std::unique_lock lock(mutex);
                // Part numbers are claimed in order and only within the window. With ahead 8 and 3
                // parts taken, parts up to number 10 may be started. ahead must be at least 1,
                // since with 0 no part could ever be claimed and both sides would wait forever.
                changed.wait(lock, [&] { return stop || next >= count || next < taken + ahead; });
                if (stop || next >= count)
                    return;
                at = next++;
                if (!spare.empty()) {
                    part = std::move(spare.back());
                    spare.pop_back();
                }
            }
            try {
                // A reused buffer still holds the text of an earlier part; clearing it keeps the
                // memory.
                part.clear();
                // Runs without the lock, so several parts are made at once. make must therefore be
                // fit to be called from many threads, sharing only data that nobody changes
                // meanwhile.
                make(at, part);
                const std::lock_guard lock(mutex);
                made[at] = std::move(part);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // for the taking thread to throw again. Only the first is kept, and stop keeps the
                // other helpers from claiming more parts.
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    // Declared after the pool, so that it runs first when this is left, whichever way: the helpers stop before
    // they are joined.
    struct Stopper {
        std::mutex &mutex;
        std::condition_variable &changed;
        bool &stop;
        ~Stopper() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
        }
    } stopper{mutex, changed, stop};
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i)
        pool.emplace_back(help);
    for (std::size_t at = 0; at < count; ++at) {
        std::string part;
        {
            std::unique_lock lock(mutex);
            // A part already made is preferred to a failure, so parts finished before the fault
            // may still reach take in order. The exception is thrown only when the next part is
            // not there, and by then the sink may have received part of the text.
            changed.wait(lock, [&] { return made[at].has_value() || failure; });
            if (!made[at])
                std::rethrow_exception(failure);
            part = std::move(*made[at]);
            made[at].reset();
        }
        // Called without the lock, so a slow sink does not hold up the helpers. The view is good
        // only during the call, because the buffer then goes back to be filled again.
        take(part);
        {
            const std::lock_guard lock(mutex);
            // Counted only after take has returned, so a part still being written out also fills a
            // place in the window.
            ++taken;
            spare.push_back(std::move(part));
        }
        changed.notify_all();
    }
}

} // namespace

// The text reaches the sink as an opening, the runs of states and a closing, none of which is JSON
// by itself. The sink is called on the calling thread alone, and the cache must not change until
// this returns, as the helpers read it directly.
void ClaudeCacheJson::encode(const ClaudeScannerCache &cache, const Sink &sink, int threads) {
    std::string head;
    JsonWriter w(head);
    w.beginObject();
    optionalMember(w, "version", cache.version);
    member(w, "lastScanUnixMs", cache.lastScanUnixMs);
    w.plainKey("files");
    w.beginObject();
    sink(head);
    // Only the text is dropped; the writer still knows that it stands inside "files" in the outer
    // object, so what it writes next is the closing part.
    head.clear();

    // The states in runs of a few each: small enough to keep the threads busy and the memory low, large enough
    // that a run is worth a hand-over.
    const std::size_t count = cache.files.size();
    const std::size_t workers = std::size_t(std::max(threads, 1));
    // Aims at about eight runs for each worker, between 1 and 64 states long. For 1000 states and
    // 4 workers, 1000 / 32 gives 31 states a run and 33 runs, the last one shorter; one worker
    // would get 125, cut to 64.
    const std::size_t perRun = std::max<std::size_t>(1, std::min<std::size_t>(64, count / (workers * 8)));
    std::vector<ClaudeScannerCache::Files::const_iterator> starts;
    starts.reserve(count / perRun + 2);
    std::size_t index = 0;
    for (auto it = cache.files.begin(); it != cache.files.end(); ++it, ++index) {
        if (index % perRun == 0)
            starts.push_back(it);
    }
    const std::size_t runs = starts.size();
    // The end is added after the runs are counted, so run i covers starts[i] up to starts[i + 1]
    // with no special case for the last. An empty cache has no runs, and the sink gets the opening
    // and the closing alone.
    starts.push_back(cache.files.end());
    const auto makeRun = [&](std::size_t run, std::string &text) {
        JsonWriter rw(text);
        rw.beginObject(); // as if the run's states were the first of "files": the '{' is dropped below
        for (auto it = starts[run]; it != starts[run + 1]; ++it) {
            rw.key(it->first.toStdString());
            write(rw, it->second);
        }
        // Each run has at least one state, so its text starts with the brace. A first run {"a":…
        // becomes "a":…, a second {"b":… becomes ,"b":…, and joined they read as one object. The
        // runs leave their object open, as the closing part ends it once for all.
        if (run == 0)
            text.erase(0, 1);
        else
            text[0] = ','; // after the states of the runs before
    };
    orderedParts(runs, int(workers), workers * 2, makeRun, sink);

    // Closes "files", which was opened before the runs were sent.
    w.endObject();
    if (cache.worktreeProjects) {
        w.plainKey("worktreeProjects");
        w.beginObject();
        for (const auto &[folder, project] : *cache.worktreeProjects) {
            w.key(folder.toStdString());
            w.value(project.toStdString());
        }
        w.endObject();
    }
    w.endObject();
    sink(head);
}

std::string
ClaudeCacheJson::encodeJournalEntry(std::int64_t lastScanUnixMs,
                                    const std::vector<std::pair<QString, const ClaudeFileState *>> &files,
                                    const std::vector<ChangeOut> &changes, const std::vector<QString> &removed,
                                    const std::optional<ClaudeScannerCache::WorktreeProjects> *worktreeProjects) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    // Stamped with the current version whatever the caller holds, because readJournalEntry
    // requires the member.
    member(w, "version", ClaudeScannerCache::currentVersion);
    member(w, "lastScanUnixMs", lastScanUnixMs);
    // Written even when empty, since the reader requires it; "changes" and "removed" are left out
    // when empty and read back as empty. The state pointers here and in the changes are followed
    // without a test, so they must not be null and must live until this returns.
    w.plainKey("files");
    w.beginObject();
    for (const auto &[path, state] : files) {
        w.key(path.toStdString());
        write(w, *state);
    }
    w.endObject();
    if (!changes.empty()) {
        w.plainKey("changes");
        w.beginObject();
        for (const ChangeOut &change : changes) {
            w.key(change.path.toStdString());
            w.beginObject();
            member(w, "toolCallsFrom", change.toolCallsFrom);
            member(w, "toolCallsKept", change.toolCallsKept);
            w.plainKey("state");
            write(w, *change.state);
            w.endObject();
        }
        w.endObject();
    }
    if (!removed.empty()) {
        w.plainKey("removed");
        w.beginArray();
        for (const QString &path : removed)
            w.value(path.toStdString());
        w.endArray();
    }
    if (worktreeProjects && *worktreeProjects) {
        w.plainKey("worktreeProjects");
        w.beginObject();
        for (const auto &[folder, project] : **worktreeProjects) {
            w.key(folder.toStdString());
            w.value(project.toStdString());
        }
        w.endObject();
    }
    w.endObject();
    // No newline is added to the text; it is the bare JSON object that decodeJournalEntry takes,
    // and that function refuses anything but white space after it.
    return out;
}

// Like the decoders below, either returns a complete value or throws a DecodingError; nothing half
// read is handed back.
ClaudeCacheJson::JournalEntry ClaudeCacheJson::decodeJournalEntry(std::string_view json) {
    return decodeDocument(json, readJournalEntry);
}

ModelTokenRecord ClaudeCacheJson::decodeModelTokenRecord(std::string_view json) {
    return decodeDocument(json, readModel);
}

ToolCallRecord ClaudeCacheJson::decodeToolCallRecord(std::string_view json) {
    return decodeDocument(json, readToolCall);
}

ClaudeFileState ClaudeCacheJson::decodeFileState(std::string_view json) {
    return decodeDocument(json, readState);
}

ClaudeScannerCache ClaudeCacheJson::decodeCache(std::string_view json) {
    return decodeDocument(json, readCache);
}

} // namespace tarnwick
