/*
 * Turns the state gathered from a session log into the JSON body of the import upload, by two
 * routes. One builds a SessionImportItem with fromState and writes it through write and encode;
 * the other writes the state directly with writeState into an EncodedSession, and join then
 * strings such records together. Both routes must give the same bytes, so keys, their order and
 * the rules for leaving a member out are kept in step in write and writeState. Bad text is noted
 * by the JsonWriter and checked once a record or body is complete.
 */
#include "usage/SessionImportItem.h"

#include "usage/HelperThreads.h"
#include "usage/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

} // namespace

// The origin is taken by value so that its strings can be moved into the item, while the state is
// only read and its strings are copied. The counts of subagents and their tokens come from the
// origin, the session's own totals from the state.
SessionImportItem SessionImportItem::fromState(const ClaudeFileState &state, Origin origin, bool sendSessionDetails) {
    SessionImportItem item;
    item.sessionId = std::move(origin.sessionId);
    item.parentSessionId = std::move(origin.parentSessionId);
    item.isSubagent = origin.isSubagent;
    item.projectPath = std::move(origin.projectPath);
    item.startedAt = state.startedAt;
    item.inputTokens = state.inputTokens;
    item.outputTokens = state.outputTokens;
    item.cacheReadTokens = state.cacheReadTokens;
    item.cacheCreationTokens = state.cacheCreationTokens;
    item.subagentCount = origin.subagentCount;
    item.subagentTokens = origin.subagentTokens;
    if (sendSessionDetails) {
        if (state.firstPrompt)
            item.firstPrompt =
                ClaudeFileState::firstCharacters(*state.firstPrompt, ClaudeFileState::maxFirstPromptCharacters);
        item.sessionTitle = state.sessionTitle;
    }
    item.gitBranch = state.gitBranch;
    item.primaryModel = state.primaryModel;
    item.toolCallCount = state.toolCallCount;
    item.toolErrorCount = state.toolErrorCount;
    item.filesModifiedCount = state.filesModifiedCount;
    item.planModeTurns = state.planModeTurns;
    item.executionTurns = state.executionTurns;
    item.toolCalls.reserve(state.toolCalls.size());
    // ToolCallImportItem and ModelUsageImportItem are filled by position in these two loops, so
    // their fields must stay in the order used here. Swapping two counters of the same type would
    // still compile and send wrong numbers.
    for (const ToolCallRecord &call : state.toolCalls) {
        item.toolCalls.push_back(ToolCallImportItem{call.toolName, call.isError,
                                                    sendSessionDetails ? call.filePath : std::nullopt, call.timestamp});
    }
    item.modelUsage.reserve(state.modelUsage.size());
    for (const auto &[model, record] : state.modelUsage) {
        item.modelUsage.push_back(ModelUsageImportItem{model, record.inputTokens, record.outputTokens,
                                                       record.cacheReadTokens, record.cacheCreationTokens,
                                                       record.messageCount, record.cacheCreation1hTokens.value_or(0)});
    }
    item.entrypoint = state.entrypoint;
    // An absent one-hour count becomes 0 here, so its key is still written; writeState does the
    // same with its own value_or.
    item.cacheCreation1hTokens = state.cacheCreation1hTokens.value_or(0);
    return item;
}

namespace {

// The keys are the upload format's own names: written as they are, without a look for what to escape.
template <std::size_t N>
void optionalMember(JsonWriter &w, const char (&key)[N], const std::optional<std::string> &value) {
    // Only absence drops the key: a value that is present but empty is still written as an empty
    // string.
    if (value) {
        w.plainKey(key);
        w.value(*value);
    }
}

// Counters are written even when 0, unlike the optional texts.
template <std::size_t N> void member(JsonWriter &w, const char (&key)[N], std::int64_t value) {
    w.plainKey(key);
    w.value(value);
}

// The overloads for the parts stand before the session's overload, which calls them by plain name
// and needs them declared by then.
void write(JsonWriter &w, const ToolCallImportItem &item) {
    w.beginObject();
    w.plainKey("tool_name");
    w.value(item.toolName);
    w.plainKey("is_error");
    w.value(item.isError);
    optionalMember(w, "file_path", item.filePath);
    optionalMember(w, "timestamp", item.timestamp);
    w.endObject();
}

void write(JsonWriter &w, const ModelUsageImportItem &item) {
    w.beginObject();
    w.plainKey("model");
    w.value(item.model);
    member(w, "input_tokens", item.inputTokens);
    member(w, "output_tokens", item.outputTokens);
    member(w, "cache_read_tokens", item.cacheReadTokens);
    member(w, "cache_creation_tokens", item.cacheCreationTokens);
    member(w, "message_count", item.messageCount);
    member(w, "cache_creation_1h_tokens", item.cacheCreation1hTokens);
    w.endObject();
}

// The order of the keys here is the order writeState repeats. A member added, moved or made
// optional in one has to change in the other, or the two routes stop giving the same bytes.
void write(JsonWriter &w, const SessionImportItem &item) {
    w.beginObject();
    w.plainKey("session_id");
    w.value(item.sessionId);
    optionalMember(w, "parent_session_id", item.parentSessionId);
    w.plainKey("is_subagent");
    w.value(item.isSubagent);
    optionalMember(w, "project_path", item.projectPath);
    optionalMember(w, "started_at", item.startedAt);
    member(w, "input_tokens", item.inputTokens);
    member(w, "output_tokens", item.outputTokens);
    member(w, "cache_read_tokens", item.cacheReadTokens);
    member(w, "cache_creation_tokens", item.cacheCreationTokens);
    member(w, "subagent_count", item.subagentCount);
    member(w, "subagent_tokens", item.subagentTokens);
    optionalMember(w, "first_prompt", item.firstPrompt);
    optionalMember(w, "session_title", item.sessionTitle);
    optionalMember(w, "git_branch", item.gitBranch);
    optionalMember(w, "primary_model", item.primaryModel);
    member(w, "tool_call_count", item.toolCallCount);
    member(w, "tool_error_count", item.toolErrorCount);
    member(w, "files_modified_count", item.filesModifiedCount);
    member(w, "plan_mode_turns", item.planModeTurns);
    member(w, "execution_turns", item.executionTurns);
    if (!item.toolCalls.empty()) {
        w.plainKey("tool_calls");
        w.beginArray();
        for (const ToolCallImportItem &call : item.toolCalls)
            write(w, call);
        w.endArray();
    }
    if (!item.modelUsage.empty()) {
        w.plainKey("model_usage");
        w.beginArray();
        for (const ModelUsageImportItem &model : item.modelUsage)
            write(w, model);
        w.endArray();
    }
    optionalMember(w, "entrypoint", item.entrypoint);
    member(w, "cache_creation_1h_tokens", item.cacheCreation1hTokens);
    w.endObject();
}

// What write(fromState(state, origin, details)) writes, read from the state where it lies.
void writeState(JsonWriter &w, const ClaudeFileState &state, const SessionImportItem::Origin &origin, bool details) {
    w.beginObject();
    w.plainKey("session_id");
    w.value(origin.sessionId);
    optionalMember(w, "parent_session_id", origin.parentSessionId);
    w.plainKey("is_subagent");
    w.value(origin.isSubagent);
    optionalMember(w, "project_path", origin.projectPath);
    optionalMember(w, "started_at", state.startedAt);
    member(w, "input_tokens", state.inputTokens);
    member(w, "output_tokens", state.outputTokens);
    member(w, "cache_read_tokens", state.cacheReadTokens);
    member(w, "cache_creation_tokens", state.cacheCreationTokens);
    member(w, "subagent_count", origin.subagentCount);
    member(w, "subagent_tokens", origin.subagentTokens);
    // On the item route fromState has already emptied the withheld members and the writer just
    // skips them; here the flag itself must be tested, at the prompt and title and again at each
    // call's file path. A new member that counts as a session detail needs its test in both
    // places.
    if (details) {
        if (state.firstPrompt) {
            w.plainKey("first_prompt");
            // The prompt is cut to the same length as in fromState, so that a long one gives the
            // same text on both routes.
            w.value(ClaudeFileState::firstCharacters(*state.firstPrompt, ClaudeFileState::maxFirstPromptCharacters));
        }
        optionalMember(w, "session_title", state.sessionTitle);
    }
    optionalMember(w, "git_branch", state.gitBranch);
    optionalMember(w, "primary_model", state.primaryModel);
    member(w, "tool_call_count", state.toolCallCount);
    member(w, "tool_error_count", state.toolErrorCount);
    member(w, "files_modified_count", state.filesModifiedCount);
    member(w, "plan_mode_turns", state.planModeTurns);
    member(w, "execution_turns", state.executionTurns);
    if (!state.toolCalls.empty()) {
        w.plainKey("tool_calls");
        w.beginArray();
        for (const ToolCallRecord &call : state.toolCalls) {
            w.beginObject();
            w.plainKey("tool_name");
            w.value(call.toolName);
            w.plainKey("is_error");
            w.value(call.isError);
            if (details)
                optionalMember(w, "file_path", call.filePath);
            optionalMember(w, "timestamp", call.timestamp);
            w.endObject();
        }
        w.endArray();
    }
    if (!state.modelUsage.empty()) {
        w.plainKey("model_usage");
        w.beginArray();
        for (const auto &[model, record] : state.modelUsage) {
            w.beginObject();
            w.plainKey("model");
            w.value(model);
            member(w, "input_tokens", record.inputTokens);
            member(w, "output_tokens", record.outputTokens);
            member(w, "cache_read_tokens", record.cacheReadTokens);
            member(w, "cache_creation_tokens", record.cacheCreationTokens);
            member(w, "message_count", record.messageCount);
            member(w, "cache_creation_1h_tokens", record.cacheCreation1hTokens.value_or(0));
            w.endObject();
        }
        w.endArray();
    }
    optionalMember(w, "entrypoint", state.entrypoint);
    member(w, "cache_creation_1h_tokens", state.cacheCreation1hTokens.value_or(0));
    w.endObject();
}

// Goes through text and back: the value is written as for the upload, then parsed. Json::parse
// throws when the text is not valid JSON. The resulting object keeps its keys sorted by name, so
// dumping it need not give the upload's bytes.
template <typename T> Json encoded(const T &value) {
    std::string text;
    JsonWriter writer(text);
    write(writer, value);
    return Json::parse(text);
}

} // namespace

// The JSON form has one writer, the one the upload uses; these go through it.
void to_json(Json &json, const ToolCallImportItem &item) {
    json = encoded(item);
}
void to_json(Json &json, const ModelUsageImportItem &item) {
    json = encoded(item);
}
void to_json(Json &json, const SessionImportItem &item) {
    json = encoded(item);
}

// A payload that cannot be encoded becomes a body with an empty session list here, whereas encode
// reports it as nothing.
void to_json(Json &json, const SessionImportPayload &payload) {
    const auto bytes = payload.encode();
    json = Json::parse(bytes ? bytes->toStdString() : std::string("{\"sessions\":[]}"));
}

// Validity is asked once, after the last session is written, so one bad text in any session costs
// the whole body and not just its own record.
std::optional<QByteArray> SessionImportPayload::encode(std::span<const SessionImportItem> sessions) {
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.plainKey("sessions");
    w.beginArray();
    for (const SessionImportItem &item : sessions)
        write(w, item);
    w.endArray();
    w.endObject();
    if (!w.valid())
        return std::nullopt; // a text that is not valid UTF-8
    return QByteArray::fromStdString(text);
}

// The record is returned even when a text was bad, with `valid` false; join is what refuses it.
// The flag has to be read after writeState, since it covers what has been written so far.
EncodedSession EncodedSession::fromState(const ClaudeFileState &state, const SessionImportItem::Origin &origin,
                                         bool sendSessionDetails) {
    EncodedSession session;
    session.sessionId = origin.sessionId;
    JsonWriter w(session.json);
    writeState(w, state, origin, sendSessionDetails);
    session.valid = w.valid();
    return session;
}

namespace {

// Maps in at once the pages of a large buffer about to be written whole: a first scan's body is fresh memory, and
// one fault per page cost twice the copy itself. Nothing happens where the system cannot do it.
void prefault(char *data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    constexpr std::size_t from = std::size_t(1) << 20;
    // Smaller buffers are left to fault in page by page as they are written.
    if (size < from)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so only pages lying wholly inside the buffer are
    // mapped. With 4096-byte pages, data at 40976 and a size of 1048576, the range runs from 45056
    // to 1089536, which is 255 pages. The partial pages at both ends fault in during the copy. The
    // mask works because a page size is a power of two.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    // The result is ignored because a failure only means the pages fault in later, during the
    // copy. The call leaves the contents as they are, so the head and tail that join has already
    // written survive it.
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

// From this size on a body is copied together on a few threads, each faulting in and filling its own stretch: for a
// first scan's body of tens of megabytes, mapping in the fresh pages and copying the records take several
// milliseconds on one core, the whole of the time between the file work and the upload.
constexpr std::size_t joinedInStretchesFrom = std::size_t(8) << 20;
constexpr unsigned maxJoiningThreads = 4;

// Copies records [first, last) into the body at `at`, each after a comma but the body's first.
void copyRecords(char *body, std::size_t at, std::span<const EncodedSession> sessions, std::size_t first,
                 std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        // The comma belongs to the record after it, and `i` counts from the start of the body, not
        // of the stretch. A stretch that begins at record 5 therefore starts with a comma, and
        // none ends with one.
        if (i > 0)
            body[at++] = ',';
        const std::string &json = sessions[i].json;
        if (!json.empty())
            std::memcpy(body + at, json.data(), json.size());
        at += json.size();
    }
}

} // namespace

// Measures first, then fills a buffer of exactly that size. For two records of 10 and 20 bytes: 13
// for the head and 2 for the tail, plus 11 and 21 with a comma each, less one comma, makes 46. An
// empty list gives just head and tail.
std::optional<QByteArray> SessionImportPayload::join(std::span<const EncodedSession> sessions) {
    static constexpr std::string_view head = "{\"sessions\":[";
    static constexpr std::string_view tail = "]}";
    std::size_t size = head.size() + tail.size();
    for (const EncodedSession &session : sessions) {
        if (!session.valid)
            return std::nullopt;
        size += session.json.size() + 1;
    }
    if (!sessions.empty())
        --size; // no comma before the first record
    // The bytes start out uninitialized, so head, tail and records together must cover every one
    // of them; the size above and what copyRecords writes have to agree exactly.
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    char *const out = body.data();
    std::memcpy(out, head.data(), head.size());
    std::memcpy(out + size - tail.size(), tail.data(), tail.size());

    // hardware_concurrency may return 0 when the number is not known; that counts as one core.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than records, since a record is not split. An empty list is far below the
    // size limit and takes the single-thread path.
    const unsigned threads =
        size < joinedInStretchesFrom ? 1 : std::min({maxJoiningThreads, cores, unsigned(sessions.size())});
    if (threads <= 1) {
        prefault(out, size);
        copyRecords(out, head.size(), sessions, 0, sessions.size());
        return body;
    }
    // Stretches of about equal bytes, cut between records, each filled on a thread of its own.
    std::vector<std::size_t> firsts{0};           // each stretch's first record
    // Runs in parallel with `firsts`: entry k of both describes stretch k.
    std::vector<std::size_t> starts{head.size()}; // and where it starts in the body
    std::size_t at = head.size();
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // Taken before the comma is counted, because copyRecords writes that comma at the start of
        // the stretch.
        const std::size_t begin = at;
        at += sessions[i].json.size() + (i > 0 ? 1 : 0);
        // Stretch k opens at the first record that begins at or past k/threads of the size. With
        // 12,000,000 bytes and 4 threads the marks are 3, 6 and 9 million. If record 0 has
        // 7,000,000 bytes, record 1 begins at 7,000,013 and opens stretch 1, record 2 is past the
        // second mark and opens stretch 2, and stretch 3 waits for a record from 9 million on.
        // Large records can thus leave fewer stretches than threads. The last condition keeps a
        // stretch from being empty.
        if (firsts.size() < threads && begin >= size * firsts.size() / threads && i > firsts.back()) {
            firsts.push_back(i);
            starts.push_back(begin);
        }
    }
    // One closing entry in each list, so that stretch + 1 is a valid index for the last stretch
    // too; its bytes end where the tail begins.
    firsts.push_back(sessions.size());
    starts.push_back(size - tail.size());
    const std::size_t stretches = firsts.size() - 1;
    // The stretches cover separate byte ranges and only read the records, so they need no lock.
    // The lambda refers to this function's locals and the body is returned right after, so all
    // stretches must be finished when this call comes back.
    onHelperThreads(stretches, int(stretches), [&](std::size_t stretch) {
        // Two neighbours may share the page at their border. As prefault rounds inwards, neither
        // maps that page ahead, and it faults in with the first write to it.
        prefault(out + starts[stretch], starts[stretch + 1] - starts[stretch]);
        copyRecords(out, starts[stretch], sessions, firsts[stretch], firsts[stretch + 1]);
    });
    return body;
}

} // namespace tarnwick
