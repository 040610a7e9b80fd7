/*
 * Checks the two readers of a session's files. parseVibeStats turns the meta JSON into ids, model
 * and running totals; parseVibeMessages goes through JSON lines and counts the lines added and
 * removed by the assistant's tool calls. Both are strict about what qualifies as a session or a
 * message, and lenient about single values inside one, which count as zero or are skipped.
 */
#include "usage/VibeSessionStats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;
using tarnwick::parseVibeMessages;
using tarnwick::parseVibeStats;
using tarnwick::vibeLineCount;
using tarnwick::VibeLineCounts;
using tarnwick::vibeModel;
using tarnwick::VibeSessionStats;

namespace {

QByteArray bytes(const json &value) {
    return QByteArray::fromStdString(value.dump());
}

// One assistant line of messages.jsonl with the given tool calls, each {"function": {name, arguments}}.
std::string assistantLine(const json &calls, const std::string &role = "assistant") {
    // dump() escapes line feeds inside strings, so each message stays on one physical line and the
    // "\n" added here is its only real one.
    return json{{"role", role}, {"content", ""}, {"tool_calls", calls}}.dump() + "\n";
}

json call(const std::string &name, const json &arguments) {
    // The arguments are JSON text inside a JSON string, as the messages file has them, so they
    // need a second parse once the line itself is read.
    return {{"id", "c1"}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
}

} // namespace

TEST(VibeSessionStatsTest, ReadsAFullMetaFile) {
    const json meta = {
        {"session_id", "s-1"},
        {"parent_session_id", "p-0"},
        {"git_branch", "main"},
        {"config", {{"model", "devstral-medium"}}},
        {"stats", {{"session_prompt_tokens", 1000}, {"session_completion_tokens", 200}, {"session_cost", 0.05}}},
        {"unknown", {1, 2, 3}},
    };
    const auto stats = parseVibeStats(bytes(meta));
    ASSERT_TRUE(stats);
    // The model comes before the branch in the struct, although the branch comes first in the JSON
    // above. The unknown key has no effect.
    EXPECT_EQ(*stats, (VibeSessionStats{"s-1", "p-0", "devstral-medium", "main", 1000, 200, 0.05}));
}

TEST(VibeSessionStatsTest, OnlyAnIdAndEmptyStatsGiveZeroTotalsAndNoModel) {
    const auto stats = parseVibeStats(R"({"session_id":"s","stats":{}})");
    ASSERT_TRUE(stats);
    // A missing parent or branch is nullopt, but a missing model is an empty string.
    EXPECT_EQ(*stats, (VibeSessionStats{"s", std::nullopt, "", std::nullopt, 0, 0, 0.0}));
}

TEST(VibeSessionStatsTest, FilesThatAreNoSessionYieldNothing) {
    for (const char *text : {
             "",
             "not json",
             "[]",
             "\"s\"",
             "42",
             R"({"stats":{}})",
             R"({"session_id":7,"stats":{}})",
             R"({"session_id":"s"})",
             R"({"session_id":"s","stats":[]})",
             R"({"session_id":"s","stats":null})",
             R"({"session_id":"s","stats":{}} trailing)",
         }) {
        // A session needs a string session_id and an object under stats: the number 7, an array
        // and null are all refused. The last text holds a complete object and fails because of
        // what follows it.
        EXPECT_FALSE(parseVibeStats(QByteArray(text))) << text;
    }
}

TEST(VibeSessionStatsTest, TotalsOfAnotherTypeCountAsZero) {
    struct Case {
        json stats;
        std::int64_t prompt;
        std::int64_t completion;
        double cost;
    };
    // Whole numbers count even when written as 12.0, but 12.5 gives 0. Text, booleans and null
    // give 0 as well, as do 2^64 - 1 and 1e300, which lie beyond the signed 64-bit range. A
    // negative total such as -4 is kept, and a cost may be an integer: 3 becomes 3.0.
    const Case cases[] = {
        {{{"session_prompt_tokens", 12.5}, {"session_completion_tokens", "7"}, {"session_cost", 3}}, 0, 0, 3.0},
        {{{"session_prompt_tokens", 12.0}, {"session_completion_tokens", true}, {"session_cost", "1"}}, 12, 0, 0},
        {{{"session_prompt_tokens", 18446744073709551615ull}, {"session_completion_tokens", -4}}, 0, -4, 0},
        {{{"session_prompt_tokens", 1e300}, {"session_completion_tokens", nullptr}, {"session_cost", 0.25}},
         0,
         0,
         0.25},
    };
    for (const Case &c : cases) {
        const auto stats = parseVibeStats(bytes({{"session_id", "s"}, {"stats", c.stats}}));
        ASSERT_TRUE(stats) << c.stats.dump();
        EXPECT_EQ(stats->promptTokens, c.prompt) << c.stats.dump();
        EXPECT_EQ(stats->completionTokens, c.completion) << c.stats.dump();
        EXPECT_EQ(stats->cost, c.cost) << c.stats.dump();
    }
}

TEST(VibeSessionStatsTest, ModelFallsBackFromConfigToTheProfileOverride) {
    struct Case {
        json meta;
        std::string model;
    };
    const json profile = {{"overrides", {{"model", "profile-model"}}}};
    // The config wins only with a non-empty string. An empty text, a number or a config that is
    // itself a string falls through to the profile, and if that has no usable model either, the
    // result is empty.
    const Case cases[] = {
        {{{"config", {{"model", "config-model"}}}, {"agent_profile", profile}}, "config-model"},
        {{{"config", {{"model", ""}}}, {"agent_profile", profile}}, "profile-model"},
        {{{"config", {{"model", 5}}}, {"agent_profile", profile}}, "profile-model"},
        {{{"config", "devstral"}, {"agent_profile", profile}}, "profile-model"},
        {{{"agent_profile", {{"overrides", {{"model", ""}}}}}}, ""},
        {{{"agent_profile", {{"overrides", "x"}}}}, ""},
        {json::object(), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vibeModel(c.meta), c.model) << c.meta.dump();
    }
}

TEST(VibeSessionStatsTest, LineCountsFollowLineFeeds) {
    EXPECT_EQ(vibeLineCount(""), 0);
    EXPECT_EQ(vibeLineCount("a"), 1);
    // A line feed ends a line and does not start another, so "a\n" is one line, while "a\nb" is
    // one ended line plus an unfinished one.
    EXPECT_EQ(vibeLineCount("a\n"), 1);
    EXPECT_EQ(vibeLineCount("a\nb"), 2);
    EXPECT_EQ(vibeLineCount("a\n\nc\n"), 3);
    // A lone line feed is one empty line, unlike the empty text, which has none.
    EXPECT_EQ(vibeLineCount("\n"), 1);
    // The carriage return is just another character of its line and adds nothing to the count.
    EXPECT_EQ(vibeLineCount("a\r\nb\r\n"), 2);
}

TEST(VibeSessionStatsTest, WritesAndEditsAreCounted) {
    const std::string text = assistantLine(json::array({call("write_file", {{"path", "a"}, {"content", "x\ny\n"}})})) +
                             assistantLine(json::array({call("edit", {{"old_string", "a\nb"}, {"new_string", "c"}})}));
    // The write adds 2 lines and removes none; the edit adds 1 for "c" and removes 2 for "a\nb".
    // That makes 3 added and 2 removed.
    EXPECT_EQ(parseVibeMessages(QByteArray::fromStdString(text)), (VibeLineCounts{3, 2}));
}

TEST(VibeSessionStatsTest, NothingIsCountedFromLinesThatDoNotQualify) {
    // This call would add 2 lines in a message that qualifies, so a case wrongly accepted shows up
    // in the count.
    const json write = call("write_file", {{"content", "x\ny\n"}});
    // The role must match exactly, including its case. An element that is no object, like the 5,
    // voids the whole tool_calls array, including the good write beside it. A single call in place
    // of an array and a tool other than write_file or edit count for nothing too.
    const std::string cases[] = {
        "",
        "\n\n",
        "not json\n",
        "[1,2]\n",
        assistantLine(json::array({write}), "user"),
        assistantLine(json::array({write}), "Assistant"),
        assistantLine(json::array({write, 5})),
        json{{"role", "assistant"}, {"tool_calls", write}}.dump() + "\n",
        json{{"role", "assistant"}}.dump() + "\n",
        assistantLine(json::array({call("read_file", {{"content", "x\n"}})})),
    };
    for (const std::string &text : cases) {
        EXPECT_EQ(parseVibeMessages(QByteArray::fromStdString(text)), (VibeLineCounts{0, 0})) << text;
    }
}

TEST(VibeSessionStatsTest, BadCallsAreSkippedWhileTheirNeighboursCount) {
    const json good = call("write_file", {{"content", "one"}});
    // Every element here is an object, so the array is accepted and each call is judged on its
    // own. An edit with only one usable string still counts that side.
    const json calls = json::array({
        good,
        json::object(),
        {{"function", "write_file"}},
        {{"function", {{"name", "write_file"}}}},
        {{"function", {{"name", "write_file"}, {"arguments", "not json"}}}},
        {{"function", {{"name", "write_file"}, {"arguments", "[1]"}}}},
        {{"function", {{"name", 3}, {"arguments", "{}"}}}},
        call("write_file", {{"content", 5}}),
        call("edit", {{"new_string", "a\nb\n"}}),
        call("edit", {{"old_string", "a"}, {"new_string", nullptr}}),
        good,
    });
    // Blank lines between messages and a last line without its line feed change nothing.
    std::string last = assistantLine(json::array({good}));
    // Removes the closing line feed, so the text ends in the middle of a line that must still be
    // read.
    last.pop_back();
    const std::string trimmed = "\n" + assistantLine(calls) + "\n" + last;
    // Added: 1 for the first good call, 2 for the edit without an old string, 1 for the second
    // good call and 1 for the last message. Removed: 1 for the "a" of the edit whose new string is
    // null.
    EXPECT_EQ(parseVibeMessages(QByteArray::fromStdString(trimmed)), (VibeLineCounts{1 + 2 + 1 + 1, 1}));
}
