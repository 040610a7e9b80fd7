/*
 * Turns hand-built `ClaudeFileState` values into upload records and checks the JSON that comes
 * out, key by key and then byte by byte. A record takes two inputs: the state gives the counters,
 * texts and tool calls, and an `Origin` gives the session's identity, its project path and its
 * subagent totals. `SessionImportItem::fromState` feeds `SessionImportPayload::encode`, while
 * `EncodedSession::fromState` makes finished text that `SessionImportPayload::join` puts together.
 * The later tests hold the two routes to the same bytes, so a change to one has to be made in the
 * other.
 */
#include "usage/SessionImportItem.h"

#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using tarnwick::ClaudeFileState;
using tarnwick::ModelTokenRecord;
using tarnwick::SessionImportItem;
using tarnwick::SessionImportPayload;
using tarnwick::ToolCallRecord;
using Json = nlohmann::json;

namespace {

// The second tool call has no timestamp and the second model has no one-hour count, so one state
// covers both present and absent members. Tool calls are filled as name, error flag, path,
// timestamp. Model records are filled as input, output, cache read, cache creation, one-hour
// creation, message count, so the 5 of claude-haiku is its message count.
ClaudeFileState detailedState() {
    ClaudeFileState state;
    state.sessionId = "S1";
    state.startedAt = "2025-06-01T10:00:00.000Z";
    state.inputTokens = 12;
    state.outputTokens = 3;
    state.cacheReadTokens = 100;
    state.cacheCreationTokens = 40;
    state.cacheCreation1hTokens = 30;
    state.firstPrompt = "Fix the build";
    state.lastUploadedTokens = 0;
    state.sessionTitle = "Build fix";
    state.gitBranch = "main";
    state.primaryModel = "claude-opus-4";
    state.toolCallCount = 2;
    state.toolErrorCount = 1;
    state.filesModifiedCount = 1;
    state.planModeTurns = 4;
    state.executionTurns = 1;
    state.toolCalls = {ToolCallRecord{"Write", true, "/f", "T1"}, ToolCallRecord{"Glob", false, "**/*.h", {}}};
    state.modelUsage["claude-opus-4"] = ModelTokenRecord{12, 3, 100, 40, 30, 1};
    state.modelUsage["claude-haiku"] = ModelTokenRecord{1, 2, 3, 4, {}, 5};
    state.filesModified = {"/f"};
    state.entrypoint = "cli";
    return state;
}

// The subagent count and the 77 tokens exist only here and not in the state, so finding them in a
// record shows that they came from the origin.
SessionImportItem::Origin parentOrigin() {
    SessionImportItem::Origin origin;
    origin.sessionId = "S1";
    origin.projectPath = "code-app";
    origin.subagentCount = 1;
    origin.subagentTokens = 77;
    return origin;
}

Json itemJson(const SessionImportItem &item) {
    return Json(item);
}

// "model_usage" is in no particular order: compare it as a set.
Json sortedModels(Json json) {
    // The check comes first because `operator[]` on a mutable json adds a missing key as null, and
    // a record without models would then no longer equal its expected text.
    if (json.contains("model_usage")) {
        auto &models = json["model_usage"];
        // JSON arrays compare element by element, so both sides need one fixed order. Sorting by
        // name puts claude-haiku before claude-opus-4.
        std::sort(models.begin(), models.end(), [](const Json &a, const Json &b) {
            return a["model"].get<std::string>() < b["model"].get<std::string>();
        });
    }
    return json;
}

TEST(SessionImportItem, AParentRecordWithEveryDetail) {
    const auto item = SessionImportItem::fromState(detailedState(), parentOrigin(), true);
    // Absent values are treated in two ways here: the Glob call's missing timestamp leaves its key
    // out, while claude-haiku's missing one-hour count is written as 0. `lastUploadedTokens` and
    // the list of modified files have no key in the record; of the files only their count goes
    // out.
    EXPECT_EQ(sortedModels(itemJson(item)), Json::parse(R"({
        "session_id": "S1", "is_subagent": false, "project_path": "code-app",
        "started_at": "2025-06-01T10:00:00.000Z", "input_tokens": 12, "output_tokens": 3, "cache_read_tokens": 100,
        "cache_creation_tokens": 40, "subagent_count": 1, "subagent_tokens": 77, "first_prompt": "Fix the build",
        "session_title": "Build fix", "git_branch": "main", "primary_model": "claude-opus-4", "tool_call_count": 2,
        "tool_error_count": 1, "files_modified_count": 1, "plan_mode_turns": 4, "execution_turns": 1,
        "tool_calls": [{"tool_name": "Write", "is_error": true, "file_path": "/f", "timestamp": "T1"},
                       {"tool_name": "Glob", "is_error": false, "file_path": "**/*.h"}],
        "model_usage": [
            {"model": "claude-haiku", "input_tokens": 1, "output_tokens": 2, "cache_read_tokens": 3,
             "cache_creation_tokens": 4, "message_count": 5, "cache_creation_1h_tokens": 0},
            {"model": "claude-opus-4", "input_tokens": 12, "output_tokens": 3, "cache_read_tokens": 100,
             "cache_creation_tokens": 40, "message_count": 1, "cache_creation_1h_tokens": 30}],
        "entrypoint": "cli", "cache_creation_1h_tokens": 30
    })"));
}

TEST(SessionImportItem, WithoutDetailsThePromptTitleAndPathsStayHome) {
    const ClaudeFileState state = detailedState();
    // With the last argument false, the prompt, the title and the `file_path` of each tool call
    // are dropped. A call itself stays, with its name, error flag and any timestamp, so
    // `tool_call_count` still matches the list.
    const Json json = itemJson(SessionImportItem::fromState(state, parentOrigin(), false));
    EXPECT_FALSE(json.contains("first_prompt"));
    EXPECT_FALSE(json.contains("session_title"));
    EXPECT_EQ(json["tool_calls"], Json::parse(R"([{"tool_name": "Write", "is_error": true, "timestamp": "T1"},
                                                  {"tool_name": "Glob", "is_error": false}])"));
    // Everything else goes out unchanged.
    Json withDetails = itemJson(SessionImportItem::fromState(state, parentOrigin(), true));
    // The full record is cut down to the reduced one by hand. The comparison then covers each
    // remaining key, including `project_path` and `git_branch`, which go out in both modes.
    withDetails.erase("first_prompt");
    withDetails.erase("session_title");
    withDetails["tool_calls"] = json["tool_calls"];
    EXPECT_EQ(sortedModels(json), sortedModels(withDetails));
}

TEST(SessionImportItem, ASubagentRecord) {
    ClaudeFileState state;
    state.inputTokens = 5;
    state.outputTokens = 6;
    SessionImportItem::Origin origin;
    // The state has no session id of its own, so `agent-a1` in the record can only come from the
    // origin. `parent_session_id` appears because the origin names a parent.
    origin.sessionId = "agent-a1";
    origin.parentSessionId = "S1";
    origin.isSubagent = true;
    origin.projectPath = "code-app";
    EXPECT_EQ(itemJson(SessionImportItem::fromState(state, origin, true)), Json::parse(R"({
        "session_id": "agent-a1", "parent_session_id": "S1", "is_subagent": true, "project_path": "code-app",
        "input_tokens": 5, "output_tokens": 6, "cache_read_tokens": 0, "cache_creation_tokens": 0,
        "subagent_count": 0, "subagent_tokens": 0, "tool_call_count": 0, "tool_error_count": 0,
        "files_modified_count": 0, "plan_mode_turns": 0, "execution_turns": 0, "cache_creation_1h_tokens": 0
    })"));
}

TEST(SessionImportItem, AMinimalStateLeavesEveryOptionalKeyOut) {
    ClaudeFileState state;
    state.sessionId = "S";
    SessionImportItem::Origin origin;
    origin.sessionId = "S";
    const Json json = itemJson(SessionImportItem::fromState(state, origin, true));
    // These keys are left out when there is nothing to say. For `tool_calls` and `model_usage`
    // that means an empty collection gives no key at all, not an empty array.
    for (const char *key : {"parent_session_id", "project_path", "started_at", "first_prompt", "session_title",
                            "git_branch", "primary_model", "tool_calls", "model_usage", "entrypoint"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    for (const char *key : {"tool_call_count", "tool_error_count", "files_modified_count", "plan_mode_turns",
                            "execution_turns", "cache_creation_1h_tokens", "subagent_count", "subagent_tokens"}) {
        // `at()` throws when a key is missing, which fails the test. `operator[]` on a const json
        // must not be used with an absent key.
        EXPECT_EQ(json.at(key), 0) << key;
    }
    for (const auto &[key, value] : json.items())
        EXPECT_FALSE(value.is_null()) << key;
}

TEST(SessionImportItem, ALongFirstPromptGoesOutAsItsFirst500Characters) {
    ClaudeFileState state = detailedState();
    state.firstPrompt = std::string(300, 'a') + std::string(300, 'b'); // e.g. from an older cache
    const auto item = SessionImportItem::fromState(state, parentOrigin(), true);
    // The prompt has 600 characters; cutting at 500 keeps all 300 a's and the first 200 b's, so
    // the result shows that the tail is what goes. The item's own field is checked, which means
    // `fromState` makes the cut and not the encoding step.
    EXPECT_EQ(item.firstPrompt, std::string(300, 'a') + std::string(200, 'b'));
}

TEST(SessionImportPayload, WrapsTheSessions) {
    ClaudeFileState state;
    SessionImportItem::Origin a;
    a.sessionId = "A";
    SessionImportItem::Origin b;
    b.sessionId = "B";
    const std::vector<SessionImportItem> items = {SessionImportItem::fromState(state, a, true),
                                                  SessionImportItem::fromState(state, b, true)};
    const auto bytes = SessionImportPayload::encode(items);
    ASSERT_TRUE(bytes);
    const Json json = Json::parse(bytes->toStdString());
    // The body has `sessions` as its sole key, and the records keep the order of the list.
    ASSERT_EQ(json.size(), 1u);
    ASSERT_EQ(json["sessions"].size(), 2u);
    EXPECT_EQ(json["sessions"][0]["session_id"], "A");
    EXPECT_EQ(json["sessions"][1]["session_id"], "B");
    EXPECT_EQ(SessionImportPayload{items}.encode(), bytes);
    // An empty list still gives a body, one with an empty array, and does not count as a failure.
    EXPECT_EQ(Json::parse(SessionImportPayload::encode({})->toStdString()), Json::parse(R"({"sessions":[]})"));
}

TEST(SessionImportPayload, ATextThatIsNotUtf8CannotBeEncoded) {
    ClaudeFileState state;
    // The byte 0xff cannot occur in UTF-8, so JSON has no way to carry this branch name. The
    // result is then empty instead of a body with altered text.
    state.gitBranch = "\xff";
    SessionImportItem::Origin origin;
    origin.sessionId = "S";
    const std::vector<SessionImportItem> items = {SessionImportItem::fromState(state, origin, true)};
    EXPECT_FALSE(SessionImportPayload::encode(items));
}

} // namespace

// The records the scanner's workers encode straight from the states are the bytes of the items built from the
// same states, and bodies joined from them are the bodies encoded from the items.
TEST(EncodedSession, IsTheEncodedItemByteForByte) {
    using tarnwick::EncodedSession;
    ClaudeFileState bare;
    bare.sessionId = "S2";
    ClaudeFileState odd = detailedState();
    // The prompt is 600 x's followed by a quote, a backslash, a line feed and a two-byte
    // character. It is longer than 500 characters, so both routes have to cut it at the same
    // place.
    odd.firstPrompt = std::string(600, 'x') + "\"\\\n\xc3\xa9";
    odd.sessionTitle.reset();
    odd.toolCalls.push_back(ToolCallRecord{"Edit", false, std::nullopt, "T2"});
    SessionImportItem::Origin parent{"S1", std::nullopt, false, "code/app", 2, 90};
    SessionImportItem::Origin subagent{"agent-1", "S1", true, std::nullopt, 0, 0};
    std::vector<SessionImportItem> items;
    std::vector<EncodedSession> encoded;
    // Two states, two origins and two detail settings give eight records, added to both lists in
    // the same order so that the joined and the encoded bodies can be compared whole.
    for (const ClaudeFileState *state : {&bare, &odd}) {
        for (const auto &origin : {parent, subagent}) {
            for (const bool details : {true, false}) {
                const SessionImportItem item = SessionImportItem::fromState(*state, origin, details);
                const EncodedSession session = EncodedSession::fromState(*state, origin, details);
                EXPECT_TRUE(session.valid);
                // The bare state calls itself S2, yet its records carry S1 or agent-1: the
                // origin's id wins.
                EXPECT_EQ(session.sessionId, origin.sessionId);
                // Parsed values are compared here, so a mismatch shows up for one record; the
                // bytes are compared on the whole bodies after the loop.
                EXPECT_EQ(Json::parse(session.json), Json(item));
                items.push_back(item);
                encoded.push_back(session);
            }
        }
    }
    EXPECT_EQ(SessionImportPayload::join(encoded), SessionImportPayload::encode(items));
    EXPECT_EQ(SessionImportPayload::join({}), SessionImportPayload::encode({}));

    ClaudeFileState broken = detailedState();
    broken.gitBranch = "\xff";
    encoded.push_back(EncodedSession::fromState(broken, parent, true));
    EXPECT_FALSE(encoded.back().valid);
    // One invalid record is enough to refuse the body, although the eight before it are valid.
    EXPECT_FALSE(SessionImportPayload::join(encoded));
}

// A body of many megabytes is copied together in stretches on a few threads; it is the same bytes as one copied
// record by record, whatever the number and sizes of the records.
TEST(EncodedSession, ALargeBodyIsTheRecordsInOrder) {
    using tarnwick::EncodedSession;
    // The plain way to build the body, one append after another, gives the bytes that `join` must
    // match.
    const auto reference = [](const std::vector<EncodedSession> &records) {
        std::string body = "{\"sessions\":[";
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0)
                body += ',';
            body += records[i].json;
        }
        return QByteArray::fromStdString(body + "]}");
    };
    // The text is one repeated letter and not JSON, which is enough because joining copies records
    // without parsing them. Neighbours in a list get different letters, so a misplaced stretch
    // changes the bytes.
    const auto record = [](std::size_t size, char fill) {
        EncodedSession session;
        session.sessionId = std::string(1, fill);
        session.json = std::string(size, fill);
        return session;
    };
    std::vector<EncodedSession> many;
    // Each fifth record is tiny, with `i` bytes, and the first is empty; the others have from
    // 150000 to 449999 bytes. For i = 1 that is 150000 + 104729 = 254729.
    for (std::size_t i = 0; i < 41; ++i)
        many.push_back(record(i % 5 == 0 ? i : 150000 + (i * 104729) % 300000, char('a' + i % 26)));
    // An empty record at the end still needs its comma before the closing bracket.
    many.push_back(record(0, 'z'));
    // These are 5 MiB and 4 MiB, together above the 8 MiB checked below; the single record of 9
    // MiB has no boundary between records at all.
    std::vector<EncodedSession> two = {record(5 << 20, 'x'), record(4 << 20, 'y')};
    std::vector<EncodedSession> one = {record(9 << 20, 'q')};
    for (const auto *records : {&many, &two, &one}) {
        const auto body = SessionImportPayload::join(*records);
        ASSERT_TRUE(body);
        EXPECT_GT(body->size(), 8 << 20);
        // Comparing inside `EXPECT_TRUE` keeps a failure from printing megabytes of text, as
        // `EXPECT_EQ` would.
        EXPECT_TRUE(*body == reference(*records));
    }
}
