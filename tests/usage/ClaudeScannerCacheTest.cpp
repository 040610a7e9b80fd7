/*
 * Checks how the per-log scan states are written to and read from the JSON cache, comparing them
 * with hand-written JSON. One filled-in state, its JSON and a variant in the former form serve as
 * shared fixtures; tests copy them and change one thing at a time. Single records and states are
 * converted first, then whole caches go through encode, decode and load. Decode throws a
 * DecodingError on a fault, while load turns the same fault into an empty cache. A few tests cover
 * helpers of the state itself: cutting text, bounded sums and hashing.
 */
#include "usage/ClaudeScannerCache.h"
#include "usage/ClaudeCacheJson.h"
#include "usage/JsonWriter.h"

#include "service/DecodingError.h"

#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <unordered_set>

using tarnwick::ClaudeCacheJson;
using tarnwick::ClaudeFileState;
using tarnwick::ClaudeScannerCache;
using tarnwick::CountedReply;
using tarnwick::DecodingError;
using tarnwick::ModelTokenRecord;
using tarnwick::ToolCallRecord;
using Json = nlohmann::json;

namespace {

// Must stay in step with fullStateJson, which spells out the same values by hand. countingRules
// isn't set here, so the state keeps its default, which the JSON shows as 2.
ClaudeFileState fullState() {
    ClaudeFileState state;
    state.mtimeUnixMs = 1748772000123;
    state.size = 4096;
    state.parsedBytes = 4000;
    state.sessionId = "S1";
    state.startedAt = "2025-06-01T10:00:00.000Z";
    state.inputTokens = 12;
    state.outputTokens = 3;
    state.cacheReadTokens = 100;
    state.cacheCreationTokens = 40;
    state.cacheCreation1hTokens = 30;
    state.firstPrompt = "Fix the build";
    state.lastUploadedTokens = 15;
    state.sessionTitle = "Build fix";
    state.gitBranch = "main";
    state.primaryModel = "claude-opus-4";
    state.toolCallCount = 2;
    state.toolErrorCount = 1;
    state.filesModifiedCount = 1;
    state.planModeTurns = 1;
    state.executionTurns = 1;
    // The record's order is name, error flag, path, time, but the written list puts the time
    // before the path: this first call becomes ["Write", true, "T1", "/f"]. The second has
    // neither, so its list ends after the flag.
    state.toolCalls = {ToolCallRecord{"Write", true, "/f", "T1"}, ToolCallRecord{"Bash", false, {}, {}}};
    state.modelUsage["claude-opus-4"] = ModelTokenRecord{12, 3, 100, 40, 30, 1};
    state.filesModified = {"/f"};
    // Set to false rather than left absent: an absent flag is left out of the JSON, a false one is
    // written.
    state.countsEveryLine = false;
    state.entrypoint = "cli";
    // The second reply covers the odd cases: quotes in its id that need escaping, no model, which
    // is written as null, and a time of 0.
    state.recentReplies = {CountedReply{"msg_01A", "claude-opus-4", 12, 3, 100, 40, 30, 1748772000},
                           CountedReply{"msg_\"02\"", {}, 0, 1, 0, 0, 0, 0}};
    return state;
}

// The same state as earlier releases kept it: counted by rules before the numbered ones, no reply's time known.
ClaudeFileState formerState() {
    // Differs from fullState() only in what the former JSON can't tell, so it is the expected
    // result of decoding formerStateJson.
    ClaudeFileState state = fullState();
    // 0 is what a state without a countingRules key reads as.
    state.countingRules = 0;
    // The times are kept in a list of their own beside the replies, so without that list each
    // reply still decodes, with a time of 0.
    for (CountedReply &reply : state.recentReplies)
        reply.seenAt = 0;
    return state;
}

// The member names are the keys, but for the tool calls, which are lists; absent members are left out.
const Json fullStateJson = Json::parse(R"({
    "mtimeUnixMs": 1748772000123, "size": 4096, "parsedBytes": 4000, "sessionId": "S1",
    "startedAt": "2025-06-01T10:00:00.000Z", "inputTokens": 12, "outputTokens": 3, "cacheReadTokens": 100,
    "cacheCreationTokens": 40, "cacheCreation1hTokens": 30, "firstPrompt": "Fix the build", "lastUploadedTokens": 15,
    "sessionTitle": "Build fix", "gitBranch": "main", "primaryModel": "claude-opus-4", "toolCallCount": 2,
    "toolErrorCount": 1, "filesModifiedCount": 1, "planModeTurns": 1, "executionTurns": 1,
    "toolCalls": [["Write", true, "T1", "/f"], ["Bash", false]],
    "modelUsage": {"claude-opus-4": {"inputTokens": 12, "outputTokens": 3, "cacheReadTokens": 100,
                                     "cacheCreationTokens": 40, "cacheCreation1hTokens": 30, "messageCount": 1}},
    "filesModified": ["/f"], "countsEveryLine": false, "entrypoint": "cli",
    "recentReplies": [["msg_01A", "claude-opus-4", 12, 3, 100, 40, 30], ["msg_\"02\"", null, 0, 1, 0, 0, 0]],
    "recentReplyTimes": [1748772000, 0], "countingRules": 2
})");

// The same state as earlier releases wrote it, its tool calls as objects, without the counting rules' number and
// the replies' times.
const Json formerStateJson = [] {
    // Copying fullStateJson is sound because it is defined above in the same source file, and such
    // objects are initialized in order of definition.
    Json json = fullStateJson;
    tarnwick::test::toFormerToolCalls(json);
    json.erase("countingRules");
    json.erase("recentReplyTimes");
    return json;
}();

// What a default state writes: plain counters appear as 0 and the required collections as empty,
// while unset optional members and the empty reply lists have no key at all.
const Json freshStateJson = Json::parse(R"({
    "mtimeUnixMs": 0, "size": 0, "parsedBytes": 0, "inputTokens": 0, "outputTokens": 0, "cacheReadTokens": 0,
    "cacheCreationTokens": 0, "lastUploadedTokens": 0, "toolCallCount": 0, "toolErrorCount": 0,
    "filesModifiedCount": 0, "planModeTurns": 0, "executionTurns": 0, "toolCalls": [], "modelUsage": {},
    "filesModified": [], "countingRules": 2
})");

// Wraps one state in an otherwise sound version 2 cache, so that a failure in a test comes from
// the state given or from the edit made afterwards.
Json cacheWith(const Json &state) {
    // nlohmann reads a braced list whose elements are all pairs starting with a string as an
    // object, so "files" becomes an object with the log's path as its one key.
    Json cache = {{"version", 2},
                  {"lastScanUnixMs", 1748772000000},
                  {"files", {{"/home/alice/.claude/projects/p/S1.jsonl", state}}}};
    return cache;
}

QByteArray bytesOf(const Json &json) {
    return QByteArray::fromStdString(json.dump());
}

TEST(ClaudeFileState, WritesItsMemberNamesAndLeavesAbsentMembersOut) {
    // Compares parsed values, so neither key order nor spacing matters here; the exact text of a
    // tool call is pinned in its own test.
    EXPECT_EQ(Json(fullState()), fullStateJson);
    EXPECT_EQ(Json(ClaudeFileState{}), freshStateJson);
}

TEST(ClaudeFileState, ReadsBackWhatItWrote) {
    EXPECT_EQ(fullStateJson.get<ClaudeFileState>(), fullState());
    EXPECT_EQ(freshStateJson.get<ClaudeFileState>(), ClaudeFileState{});
    // Makes sure the fixture really holds the object form. If it still held lists, the next check
    // would pass without having read the former form.
    ASSERT_TRUE(formerStateJson.at("toolCalls").at(0).is_object());
    EXPECT_EQ(formerStateJson.get<ClaudeFileState>(), formerState());
}

// Each member of a tool call present or absent, absent ones before present ones written as null, texts with what
// JSON escapes; each reads back as it was, alone and within a state.
TEST(ToolCallRecord, IsWrittenAsAListAndReadBack) {
    const std::string when = "2025-07-06T05:07:02.815Z";
    const std::vector<std::pair<ToolCallRecord, std::string>> cases = {
        {{"Bash", false, {}, when}, R"(["Bash",false,"2025-07-06T05:07:02.815Z"])"},
        {{"Read", false, "/src/a.cpp", when}, R"(["Read",false,"2025-07-06T05:07:02.815Z","/src/a.cpp"])"},
        {{"Grep", true, "/src", {}}, R"(["Grep",true,null,"/src"])"},
        {{"Bash", false, {}, {}}, R"(["Bash",false])"},
        {{"Edit", true, {}, {}}, R"(["Edit",true])"},
        {{"", false, "", ""}, R"(["",false,"",""])"},
        {{"say \"hi\"\\", false, "/tab\there/\x01\xc3\xa9", "line\nbreak"},
         R"(["say \"hi\"\\",false,"line\nbreak","/tab\there/\u0001)"
         "\xc3\xa9"
         R"("])"},
    };
    for (const auto &[record, text] : cases) {
        SCOPED_TRACE(text);
        std::string written;
        tarnwick::JsonWriter writer(written);
        // The writer appends to the string it was given, so the comparison below is on exact
        // bytes: the order of the elements, the null that holds a place, and the escapes.
        ClaudeCacheJson::write(writer, record);
        EXPECT_EQ(written, text);
        EXPECT_EQ(ClaudeCacheJson::decodeToolCallRecord(text), record);
        ClaudeScannerCache cache;
        cache.files[QStringLiteral("/l")] = fullState();
        // Puts the record first and last with a short call between them, so that a call's optional
        // elements are also read correctly next to a neighbour of another length.
        cache.files[QStringLiteral("/l")].toolCalls = {record, ToolCallRecord{"Bash", false, {}, {}}, record};
        EXPECT_EQ(ClaudeScannerCache::decode(cache.encode()), cache);
    }
    // Absent members written as null at the end read as absent too.
    EXPECT_EQ(ClaudeCacheJson::decodeToolCallRecord(R"(["Bash",false,null])"), (ToolCallRecord{"Bash", false, {}, {}}));
    EXPECT_EQ(ClaudeCacheJson::decodeToolCallRecord(R"(["Bash",false,null,null])"),
              (ToolCallRecord{"Bash", false, {}, {}}));
}

// A tool call that is neither a sound list nor a sound object fails the state, and a cache holding one is read
// again from the logs, whichever form it has.
TEST(ToolCallRecord, MalformedCallsAreRefused) {
    // The list form needs a text and a boolean, then takes at most a time and a path. Lists of
    // none, one or five elements fail, even when the fifth is null, and null is no substitute for
    // the name or the flag.
    const char *malformed[] = {
        R"([])",
        R"(["Bash"])",
        R"([null,false])",
        R"([3,false])",
        R"([["Bash"],false])",
        R"(["Bash",null])",
        R"(["Bash","false"])",
        R"(["Bash",0])",
        R"(["Bash",false,3])",
        R"(["Bash",false,"T",{}])",
        R"(["Bash",false,"T","/f",null])",
        R"(["Bash",false,"T","/f","extra"])",
        R"("Bash")",
        R"(null)",
        R"(true)",
        R"({"isError":false})",
        R"({"toolName":"Bash","isError":"no"})",
    };
    for (const char *call : malformed) {
        SCOPED_TRACE(call);
        EXPECT_THROW(ClaudeCacheJson::decodeToolCallRecord(call), DecodingError);
        Json state = fullStateJson;
        // Replaces the second call, so the fault comes after one that decodes well and the state
        // must still fail as a whole.
        state["toolCalls"][1] = Json::parse(call);
        EXPECT_THROW(state.get<ClaudeFileState>(), DecodingError);
        // load doesn't pass the error on: it gives a default cache and doesn't ask for it to be
        // written back.
        const auto loaded = ClaudeScannerCache::load(bytesOf(cacheWith(state)));
        EXPECT_EQ(loaded.cache, ClaudeScannerCache{});
        EXPECT_FALSE(loaded.writeBack);
    }
}

TEST(ClaudeFileState, OptionalMembersMayBeMissingOrNull) {
    Json json = fullStateJson;
    json.erase("cacheCreation1hTokens");
    json.erase("countsEveryLine");
    json["entrypoint"] = nullptr;
    json["unknownKey"] = "ignored";
    // The list of reply times stays in place with its two entries; times without replies must not
    // fail the state.
    json["recentReplies"] = nullptr;
    const auto state = json.get<ClaudeFileState>();
    EXPECT_TRUE(state.recentReplies.empty());
    // Tests presence, not value: an optional holding 0 or false would count as true here, so a
    // missing key must not be read as 0 or false.
    EXPECT_FALSE(state.cacheCreation1hTokens);
    EXPECT_FALSE(state.countsEveryLine);
    EXPECT_FALSE(state.entrypoint);
    EXPECT_EQ(state.sessionId, "S1");
}

TEST(ClaudeFileState, EveryRequiredMemberIsRequired) {
    // These are the keys of freshStateJson except countingRules, which may be missing because
    // states of the former form lack it.
    const char *required[] = {"mtimeUnixMs",         "size",
                              "parsedBytes",         "inputTokens",
                              "outputTokens",        "cacheReadTokens",
                              "cacheCreationTokens", "lastUploadedTokens",
                              "toolCallCount",       "toolErrorCount",
                              "filesModifiedCount",  "planModeTurns",
                              "executionTurns",      "toolCalls",
                              "modelUsage",          "filesModified"};
    for (const char *key : required) {
        // Each key gets new copies of the sound JSON, so that just one member is at fault and the
        // error can't come from an earlier round.
        Json missing = fullStateJson;
        missing.erase(key);
        EXPECT_THROW(missing.get<ClaudeFileState>(), DecodingError) << key << " missing";
        Json null = fullStateJson;
        null[key] = nullptr;
        EXPECT_THROW(null.get<ClaudeFileState>(), DecodingError) << key << " null";
    }
}

TEST(ClaudeFileState, MembersOfTheWrongTypeFailTheState) {
    // Each edit is a JSON pointer and the value put there. 9223372036854775808.0 is 2^63, one more
    // than a signed 64-bit integer holds, so it must be refused rather than wrapped. A reply's
    // list has exactly seven elements: the edits with six and with eight both fail. Its model may
    // be null, but not its id or its counts.
    const std::vector<std::pair<std::string, Json>> edits = {
        {"/size", "4096"},
        {"/inputTokens", 1.5},
        {"/inputTokens", 9223372036854775808.0},
        {"/sessionId", 5},
        {"/countsEveryLine", 1},
        {"/toolCalls", Json::object()},
        {"/toolCalls/0/0", nullptr},
        {"/toolCalls/0/1", "true"},
        {"/toolCalls/0/3", 3},
        {"/modelUsage", Json::array()},
        {"/modelUsage/claude-opus-4/messageCount", "1"},
        {"/modelUsage/claude-opus-4/cacheCreation1hTokens", "0"},
        {"/filesModified", "/f"},
        {"/filesModified/0", 7},
        {"/recentReplies", Json::object()},
        {"/recentReplies/0", "msg_01A"},
        {"/recentReplies/0", Json::parse(R"(["msg_01A", "m", 1, 2, 3, 4])")},
        {"/recentReplies/0", Json::parse(R"(["msg_01A", "m", 1, 2, 3, 4, 5, 6])")},
        {"/recentReplies/0/0", nullptr},
        {"/recentReplies/0/1", 7},
        {"/recentReplies/0/3", nullptr},
        {"/recentReplies/0/6", 0.5},
    };
    for (const auto &[pointer, value] : edits) {
        Json json = fullStateJson;
        json[Json::json_pointer(pointer)] = value;
        EXPECT_THROW(json.get<ClaudeFileState>(), DecodingError) << pointer << " = " << value.dump();
    }
    // Tool calls in the form earlier releases wrote are as strict.
    const std::vector<std::pair<std::string, Json>> formerEdits = {
        {"/toolCalls/0/toolName", nullptr},
        {"/toolCalls/0/isError", "true"},
        {"/toolCalls/1/filePath", 3},
        {"/toolCalls/1/timestamp", false},
    };
    for (const auto &[pointer, value] : formerEdits) {
        Json json = formerStateJson;
        // On a mutable document this operator creates a member that isn't there, so a call without
        // a path or time can still be given a faulty one.
        json[Json::json_pointer(pointer)] = value;
        EXPECT_THROW(json.get<ClaudeFileState>(), DecodingError) << pointer << " = " << value.dump();
    }
    // A whole number written with a fraction part still reads as that number.
    Json whole = fullStateJson;
    // Stored as a floating-point number, unlike the 4096 of the fixture; it is accepted because it
    // has no fraction, where 1.5 above is not.
    whole["size"] = 4096.0;
    EXPECT_EQ(whole.get<ClaudeFileState>().size, 4096);
}

TEST(ClaudeFileState, FilesModifiedIsASet) {
    Json json = fullStateJson;
    // Three plain strings make a JSON array. The repeated "/b" must fold into one entry instead of
    // failing the state.
    json["filesModified"] = {"/b", "/a", "/b"};
    const auto state = json.get<ClaudeFileState>();
    EXPECT_EQ(state.filesModified, (std::set<std::string, std::less<>>{"/a", "/b"}));
}

TEST(ClaudeFileState, FirstCharactersCountsUserPerceivedCharacters) {
    EXPECT_EQ(ClaudeFileState::firstCharacters("abc", 2), "ab");
    EXPECT_EQ(ClaudeFileState::firstCharacters("abc", 5), "abc");
    // "é" written as e + combining acute is one character of three bytes; a flag is one character of eight.
    const std::string accented = "e\xcc\x81";
    // Two regional indicators of four bytes each, which together show as one flag. Cutting by code
    // points would split it.
    const std::string flag = "\xf0\x9f\x87\xac\xf0\x9f\x87\xa7";
    EXPECT_EQ(ClaudeFileState::firstCharacters(accented + accented + "x", 2), accented + accented);
    // Two characters but nine bytes: the eight of the flag and one for "a".
    EXPECT_EQ(ClaudeFileState::firstCharacters(flag + "ab", 2), flag + "a");
    EXPECT_EQ(ClaudeFileState::firstCharacters(std::string(600, 'p'), 500), std::string(500, 'p'));
}

TEST(ClaudeFileState, SumsStopAtTheBounds) {
    // Adding past the bounds would be undefined behaviour for signed integers, so the sum stays at
    // the bound instead.
    EXPECT_EQ(ClaudeFileState::sum(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(ClaudeFileState::sum(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(ClaudeFileState::sum(2, 3), 5);
}

TEST(ToolCallRecord, EqualRecordsHashAlike) {
    const ToolCallRecord a{"Write", false, "/f", "T"};
    const ToolCallRecord b{"Write", false, "/f", "T"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ToolCallRecord>{}(a), std::hash<ToolCallRecord>{}(b));
    // Four records go in and three remain: a and b are equal, while the others differ from them in
    // the error flag or in having no path.
    const std::unordered_set<ToolCallRecord> set = {a, b, ToolCallRecord{"Write", true, "/f", "T"},
                                                    ToolCallRecord{"Write", false, {}, "T"}};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ClaudeScannerCache, RoundTripsThroughItsFile) {
    ClaudeScannerCache cache;
    cache.lastScanUnixMs = 1748772000000;
    cache.files[QStringLiteral("/home/alice/.claude/projects/-home-alice-code-app/S1.jsonl")] = fullState();
    // A default state beside the full one shows that absent members stay absent through the file
    // as well.
    cache.files[QStringLiteral("/home/alice/.claude/projects/-home-alice-code-app/S1/subagents/agent-1.jsonl")] =
        ClaudeFileState{};
    cache.worktreeProjects = ClaudeScannerCache::WorktreeProjects{
        {QStringLiteral("-home-alice--paseo-worktrees-app-x"), QStringLiteral("-home-alice-code-app")}};
    const QByteArray bytes = cache.encode();
    EXPECT_EQ(ClaudeScannerCache::decode(bytes), cache);
    const auto loaded = ClaudeScannerCache::load(bytes);
    EXPECT_EQ(loaded.cache, cache);
    EXPECT_FALSE(loaded.writeBack);

    // Parsed again without the project's decoder, so that a mistake made alike in encode and
    // decode would still show.
    const Json json = Json::parse(bytes.toStdString());
    EXPECT_EQ(json["version"], 2);
    EXPECT_EQ(json["lastScanUnixMs"], 1748772000000);
    EXPECT_EQ(json["files"]["/home/alice/.claude/projects/-home-alice-code-app/S1.jsonl"], fullStateJson);
    EXPECT_EQ(json["worktreeProjects"], Json({{"-home-alice--paseo-worktrees-app-x", "-home-alice-code-app"}}));
}

TEST(ClaudeScannerCache, ANewCacheHasNoFilesAndNoWorktreeMap) {
    const Json json = Json::parse(ClaudeScannerCache{}.encode().toStdString());
    // The worktree map has no key at all when unset, unlike files, which is written even when
    // empty.
    EXPECT_EQ(json, Json::parse(R"({"version":2,"lastScanUnixMs":0,"files":{}})"));
}

TEST(ClaudeScannerCache, AnOldVersionStartsOverKeepingTheWorktreeMap) {
    for (const Json &version : {Json(1), Json(nullptr), Json(0)}) {
        Json old = cacheWith(fullStateJson);
        // Null only marks the round in which the key is removed; it is never written as the
        // version.
        if (version.is_null())
            old.erase("version");
        else
            old["version"] = version;
        old["worktreeProjects"] = {{"wt", "main"}};
        // The states in the old file are sound, yet they are dropped along with the scan time.
        // Only the worktree map is carried over, and writeBack asks for the upgraded cache to be
        // saved.
        const auto loaded = ClaudeScannerCache::load(bytesOf(old));
        EXPECT_TRUE(loaded.writeBack) << version.dump();
        EXPECT_EQ(loaded.cache.version, 2);
        EXPECT_EQ(loaded.cache.lastScanUnixMs, 0);
        EXPECT_TRUE(loaded.cache.files.empty());
        EXPECT_EQ(loaded.cache.worktreeProjects,
                  ClaudeScannerCache::WorktreeProjects({{QStringLiteral("wt"), QStringLiteral("main")}}));
    }
    // Without a worktree map the upgraded cache has none either.
    Json old = cacheWith(fullStateJson);
    old["version"] = 1;
    EXPECT_FALSE(ClaudeScannerCache::load(bytesOf(old)).cache.worktreeProjects);
}

TEST(ClaudeScannerCache, AFaultAnywhereDropsTheWholeCache) {
    Json stateWithoutUpload = fullStateJson;
    stateWithoutUpload.erase("lastUploadedTokens");
    Json missingScan = cacheWith(fullStateJson);
    missingScan.erase("lastScanUnixMs");
    Json missingFiles = cacheWith(fullStateJson);
    missingFiles.erase("files");
    Json badMap = cacheWith(fullStateJson);
    // The states are sound here, but a fault in the map alone must drop them too.
    badMap["worktreeProjects"] = {{"wt", 3}};
    Json badVersion = cacheWith(fullStateJson);
    // A version of the wrong type is a fault, not an old version: the result has writeBack false,
    // where version 1 gives true.
    badVersion["version"] = "2";
    const std::vector<QByteArray> broken = {
        bytesOf(cacheWith(stateWithoutUpload)),
        bytesOf(missingScan),
        bytesOf(missingFiles),
        bytesOf(badMap),
        bytesOf(badVersion),
        QByteArray("{\"version\":2,"),
        QByteArray(),
        QByteArray("[]"),
    };
    for (const QByteArray &bytes : broken) {
        const auto loaded = ClaudeScannerCache::load(bytes);
        EXPECT_EQ(loaded.cache, ClaudeScannerCache{}) << bytes.toStdString();
        EXPECT_FALSE(loaded.writeBack);
        EXPECT_FALSE(loaded.cache.worktreeProjects);
    }
    // The same bytes through decode: the error reaches the caller, which load prevents.
    EXPECT_THROW(ClaudeScannerCache::decode(bytesOf(cacheWith(stateWithoutUpload))), DecodingError);
    // No file at all: an empty cache, written at the end of the next scan rather than now.
    const auto none = ClaudeScannerCache::load(std::nullopt);
    EXPECT_EQ(none.cache, ClaudeScannerCache{});
    EXPECT_FALSE(none.writeBack);
}

TEST(ClaudeScannerCache, OnlyOneJsonDocumentDecodes) {
    const std::string good = cacheWith(fullStateJson).dump();
    Json badEscape = cacheWith(fullStateJson);
    badEscape["files"]["/home/alice/.claude/projects/p/S1.jsonl"]["sessionId"] = "ESCAPE";
    std::string escaped = badEscape.dump();
    // The bad escape has to be put in after dump, since dump would escape a backslash in the value
    // and make it valid. Replacing the six letters of the marker leaves \q, which JSON doesn't
    // know.
    escaped.replace(escaped.find("ESCAPE"), 6, "\\q");
    const std::vector<std::string> broken = {good + " {}", good + "x", good.substr(0, good.size() - 1), escaped};
    for (const std::string &bad : broken) {
        EXPECT_THROW(ClaudeScannerCache::decode(QByteArray::fromStdString(bad)), DecodingError) << bad;
    }
    // White space after the document is allowed, unlike the second document or the stray letter
    // above.
    EXPECT_NO_THROW(ClaudeScannerCache::decode(QByteArray::fromStdString(good + " \n")));
}

TEST(ClaudeScannerCache, FaultsNameTheirKeyPath) {
    Json json = cacheWith(fullStateJson);
    json["files"]["/home/alice/.claude/projects/p/S1.jsonl"]["toolCalls"][1][1] = "no";
    Json former = cacheWith(formerStateJson);
    former["files"]["/home/alice/.claude/projects/p/S1.jsonl"]["toolCalls"][1]["isError"] = "no";
    // The path joins keys with dots and puts list indexes in brackets. The log's path is one key,
    // taken as it is although it contains dots itself. The same fault reads [1][1] in the list
    // form and [1].isError in the object form.
    const std::pair<Json, QString> cases[] = {
        {json, QStringLiteral("files./home/alice/.claude/projects/p/S1.jsonl.toolCalls[1][1]")},
        {former, QStringLiteral("files./home/alice/.claude/projects/p/S1.jsonl.toolCalls[1].isError")},
    };
    for (const auto &[broken, path] : cases) {
        // Caught by hand because the error's kind and path are checked; without the failure after
        // decode, a call that didn't throw would pass unnoticed.
        try {
            ClaudeScannerCache::decode(bytesOf(broken));
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::wrongType);
            EXPECT_EQ(error.path(), path);
        }
    }
}

// A file that earlier releases wrote, its tool calls as objects, is read as it is: nothing starts over, and the
// next save need not rewrite it. Its states keep that older rules counted them, for when their logs change.
TEST(ClaudeScannerCache, AFileOfTheFormerFormIsCarriedOver) {
    Json former = cacheWith(formerStateJson);
    // A second log with hardly any facts, so that the former form is also tried without tool calls
    // and replies.
    Json formerFresh = freshStateJson;
    formerFresh.erase("countingRules");
    former["files"]["/home/alice/.claude/projects/p/S2.jsonl"] = formerFresh;
    former["worktreeProjects"] = {{"wt", "main"}};
    const auto loaded = ClaudeScannerCache::load(bytesOf(former));
    EXPECT_FALSE(loaded.writeBack);
    EXPECT_EQ(loaded.cache.version, 2);
    EXPECT_EQ(loaded.cache.lastScanUnixMs, 1748772000000);
    ASSERT_EQ(loaded.cache.files.size(), 2u);
    EXPECT_EQ(loaded.cache.files.at(QStringLiteral("/home/alice/.claude/projects/p/S1.jsonl")), formerState());
    ClaudeFileState fresh;
    // The only difference from a default state: the missing key reads as 0 and not as the current
    // number.
    fresh.countingRules = 0;
    EXPECT_EQ(loaded.cache.files.at(QStringLiteral("/home/alice/.claude/projects/p/S2.jsonl")), fresh);
}

TEST(ClaudeScannerCache, ANewerVersionIsKept) {
    Json newer = cacheWith(fullStateJson);
    // Only lower or missing versions start over. This one keeps both its number and its states.
    newer["version"] = 3;
    const auto loaded = ClaudeScannerCache::load(bytesOf(newer));
    EXPECT_EQ(loaded.cache.version, 3);
    EXPECT_EQ(loaded.cache.files.size(), 1u);
    EXPECT_FALSE(loaded.writeBack);
}

} // namespace

// A cache of many logs is one JSON text that reads back as the cache, its states in path order.
TEST(ClaudeScannerCache, ALargeCacheEncodesAsOne) {
    // Covers no logs, a single one, the counts on both sides of 16 and some larger ones; each must
    // give one well-formed object without a missing or extra comma.
    for (const int count : {0, 1, 15, 16, 17, 100, 333}) {
        ClaudeScannerCache cache;
        cache.lastScanUnixMs = 9;
        for (int i = 0; i < count; ++i) {
            ClaudeFileState state = fullState();
            // Gives each state a value of its own, so that a state stored under another log's path
            // would show.
            state.parsedBytes = i;
            // Padded to four digits so that the order of the paths is the order of i; unpadded, 10
            // would come before 2.
            cache.files.emplace(QStringLiteral("/logs/%1.jsonl").arg(i, 4, 10, QLatin1Char('0')), state);
        }
        // Odd counts such as 15 and 333 carry a worktree map and even ones such as 16 don't, so
        // the text is tried with and without a member besides the files.
        if (count % 2 == 1)
            cache.worktreeProjects = ClaudeScannerCache::WorktreeProjects{{QStringLiteral("wt"), QStringLiteral("-m")}};
        const QByteArray bytes = cache.encode();
        EXPECT_EQ(ClaudeScannerCache::decode(bytes), cache) << count;
        const Json json = Json::parse(bytes.toStdString());
        ASSERT_EQ(json.at("files").size(), std::size_t(count));
        EXPECT_EQ(json.contains("worktreeProjects"), count % 2 == 1);
        std::int64_t expected = 0;
        // nlohmann's default objects keep their keys sorted, so this starts at /logs/0000.jsonl,
        // and parsedBytes must count up 0, 1, 2 in step with the paths.
        for (const auto &[path, state] : json.at("files").items())
            EXPECT_EQ(state.at("parsedBytes"), expected++) << path;
    }
}
