/*
 * Feeds Codex session log lines through the usage pipeline and checks what comes out at each
 * stage. parseCodexLine turns one JSON line into an optional event, and CodexFileState::apply
 * folds that event into its running state, appending token and line increases to two caller-owned
 * vectors. Those increases are the input for the metrics body, while the newest rate limits have a
 * body of their own and the state itself is stored in the scanner cache. Order matters throughout:
 * session and model lines come before the usage they describe, and totals are running sums, so a
 * result depends on the lines applied earlier.
 */
#include "usage/CodexFileState.h"
#include "usage/CodexJSONLEvent.h"
#include "usage/CodexMetrics.h"
#include "usage/CodexQuotaSnapshotPayload.h"
#include "usage/CodexScannerCache.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tarnwick;
using Json = nlohmann::json;

namespace {

// The three counts are running totals for the session, not the usage of one turn, and stand in the
// same order as the fields of TokenTotals. The line has no rate limits and no last_token_usage; a
// test that needs the latter adds it to the parsed JSON.
std::string tokenLine(std::int64_t input, std::int64_t cached, std::int64_t output,
                      const char *timestamp = "2025-01-02T03:04:05.678Z") {
    return Json{{"type", "event_msg"},
                {"timestamp", timestamp},
                {"payload",
                 {{"type", "token_count"},
                  {"info",
                   {{"total_token_usage",
                     {{"input_tokens", input}, {"cached_input_tokens", cached}, {"output_tokens", output}}}}}}}}
        .dump();
}

// With info null there are no totals, which is what makes this line parse as RateLimits instead of
// TokenCount. Tests derive their variants by editing the parsed JSON.
const char *rateLine = R"({"type":"event_msg","timestamp":"T1","payload":{"type":"token_count","info":null,)"
                       R"("rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1735787045},)"
                       R"("plan_type":"plus"}}})";

TEST(CodexEventsTest, RateLimitsOnlyWithoutTotals) {
    const auto event = parseCodexLine(rateLine);
    ASSERT_TRUE(event);
    const auto *limits = std::get_if<CodexJSONLEvent::RateLimits>(&event->value);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->timestamp, "T1");
    EXPECT_EQ(limits->limits.primary, (CodexRateWindow{12.5, 300, 1735787045}));
    EXPECT_FALSE(limits->limits.secondary);
    EXPECT_EQ(limits->limits.planType, "plus");

    // Filling in info turns the same line into a TokenCount. Counts missing from total_token_usage
    // read as zero, so input_tokens 5 alone gives {5, 0, 0}.
    Json withTotals = Json::parse(rateLine);
    withTotals["payload"]["info"] = {{"total_token_usage", {{"input_tokens", 5}}}};
    const auto totals = parseCodexLine(withTotals.dump());
    ASSERT_TRUE(totals);
    const auto &count = std::get<CodexJSONLEvent::TokenCount>(totals->value);
    EXPECT_EQ(count.totals, (TokenTotals{5, 0, 0}));
    ASSERT_TRUE(count.rateLimits) << "a turn's line carries its rate limits too";
    EXPECT_EQ(count.rateLimits->primary, (CodexRateWindow{12.5, 300, 1735787045}));
    EXPECT_EQ(count.rateLimits->planType, "plus");

    // The file state takes both from the one line: the increase and the newest limits.
    CodexFileState state;
    std::vector<TokenEvent> tokens;
    std::vector<LineEvent> lines;
    state.apply(*totals, tokens, lines);
    ASSERT_TRUE(state.lastRateLimits);
    EXPECT_EQ(state.lastRateLimits->primary, (CodexRateWindow{12.5, 300, 1735787045}));

    // A window without its reset time is not kept. With the primary gone and no secondary, just
    // plan_type is left, and that does not make an event.
    Json noReset = Json::parse(rateLine);
    noReset["payload"]["rate_limits"]["primary"].erase("resets_at");
    EXPECT_FALSE(parseCodexLine(noReset.dump())) << "a plan type alone is dropped";
}

TEST(CodexEventsTest, LinesThatYieldNothing) {
    // In order: empty text, text that is not JSON, JSON that is not an object, a type that is not
    // a string, a session without an id, a turn without a payload, a token count with neither
    // totals nor limits, and an unknown type. Each has to give an empty result, not throw.
    for (const char *line : {"", "not json", "[1]", R"({"type":5})", R"({"type":"session_meta","payload":{}})",
                             R"({"type":"turn_context"})", R"({"type":"event_msg","payload":{"type":"token_count"}})",
                             R"({"type":"other"})"}) {
        EXPECT_FALSE(parseCodexLine(line)) << line;
    }
    // A total_token_usage that is present but empty still counts as totals, all zero, unlike the
    // missing info above, which yields no event.
    const auto empty = parseCodexLine(
        R"({"type":"event_msg","timestamp":"T","payload":{"type":"token_count","info":{"total_token_usage":{}}}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::get<CodexJSONLEvent::TokenCount>(empty->value).totals, (TokenTotals{0, 0, 0}));
}

TEST(CodexEventsTest, PatchAndFileChangeCounts) {
    // The --- and +++ file headers are not edits, so +x gives 1 added and -y and -z give 2
    // removed.
    EXPECT_EQ(countPatchLines("--- a/f\n+++ b/f\n+x\n-y\n-z"), std::make_pair(std::int64_t(1), std::int64_t(2)));
    EXPECT_EQ(countPatchLines(" context"), std::make_pair(std::int64_t(0), std::int64_t(0)));
    // Added: 3 from a, whose final newline does not start a fourth line, plus 1 from the diff in
    // c, making 4. Removed: 2 from b, whose last line counts without a newline, plus 1 from c,
    // making 3. The unknown kind d and the non-object e add nothing and do not spoil the rest.
    const Json payload = Json::parse(R"({"item":{"type":"FileChange","status":"completed","changes":{
        "a":{"type":"add","content":"1\n2\n3\n"},"b":{"type":"delete","content":"1\n2"},
        "c":{"type":"update","unified_diff":"+n\n-o"},"d":{"type":"rename"},"e":7}}})");
    const auto event = countFileChangeLines(payload, "T");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->value, CodexJSONLEvent::Value(CodexJSONLEvent::FileChangeApplied{"T", 4, 3}));
}

TEST(CodexEventsTest, TotalsBecomeIncreases) {
    CodexFileState state;
    std::vector<TokenEvent> tokens;
    std::vector<LineEvent> lines;
    // Dereferences the parse result without a check, so each line passed here must be one that
    // yields an event.
    const auto apply = [&](const std::string &line) { state.apply(*parseCodexLine(line), tokens, lines); };
    apply(tokenLine(10, 0, 1)); // before the model is known: absorbed, not sent
    apply(R"({"type":"session_meta","payload":{"id":"S","originator":"cli"}})");
    apply(R"({"type":"turn_context","payload":{"model":"gpt-5"}})");
    // The absorbed line still set the base, so this gives 100-10, 40-0 and 10-1, that is {90, 40,
    // 9}, and not the full totals.
    apply(tokenLine(100, 40, 10));
    apply(tokenLine(150, 60, 25));
    // Totals below the previous ones restart the base without an event. The next line is then
    // measured from 30, giving 45-30 = 15 input, which is why five token lines make three events.
    apply(tokenLine(30, 10, 5));
    apply(tokenLine(45, 10, 5));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].delta, (TokenTotals{90, 40, 9}));
    EXPECT_EQ(tokens[1].delta, (TokenTotals{50, 20, 15}));
    EXPECT_EQ(tokens[2].delta, (TokenTotals{15, 0, 0}));
    EXPECT_EQ(tokens[0].originator, "cli");
    EXPECT_EQ(state.lastTotals, (TokenTotals{45, 10, 5}));
}

// A forked session's totals go on from its parent's: with the parent's lines copied before the fork, those only move
// the base (nor do their edits count); without them, the first totals are based on what they held before their model
// call. The fork and its time stay in the state, through the cache.
TEST(CodexEventsTest, AForkCountsFromItsParentsTotals) {
    // Adds last_token_usage, the share of the totals that belongs to the latest model call. Totals
    // minus this share are what the session held before that call.
    const auto counted = [](std::int64_t input, std::int64_t cached, std::int64_t output, std::int64_t lastInput,
                            std::int64_t lastCached, std::int64_t lastOutput, const char *timestamp) {
        Json line = Json::parse(tokenLine(input, cached, output, timestamp));
        line["payload"]["info"]["last_token_usage"] = {
            {"input_tokens", lastInput}, {"cached_input_tokens", lastCached}, {"output_tokens", lastOutput}};
        return line.dump();
    };
    const std::string meta =
        R"({"type":"session_meta","timestamp":"2025-01-02T10:00:00.000Z","payload":{"id":"F","forked_from_id":"P"}})";
    const std::string copiedPatch =
        R"({"type":"response_item","timestamp":"2025-01-02T09:00:01.000Z","payload":{"type":"custom_tool_call",)"
        R"("name":"apply_patch","status":"completed","input":"+a
+b"}})";
    struct Case {
        const char *name;
        std::vector<std::string> lines;
    };
    // Both cases must end in the same single increase. With the parent's lines, stamped before the
    // fork's 10:00, the base moves to 150/60/25 and 180/70/32 leaves 30/10/7. Without them the
    // base comes from the line itself: 180-30, 70-10 and 32-7 give the same 150/60/25.
    const Case cases[] = {
        {"the parent's lines copied",
         {meta, R"({"type":"turn_context","payload":{"model":"m"}})",
          counted(100, 40, 10, 100, 40, 10, "2025-01-02T09:00:00.000Z"), copiedPatch,
          counted(150, 60, 25, 50, 20, 15, "2025-01-02T09:00:02.000Z"),
          counted(180, 70, 32, 30, 10, 7, "2025-01-02T10:00:05.000Z")}},
        {"no line of the parent's",
         {meta, R"({"type":"turn_context","payload":{"model":"m"}})",
          counted(180, 70, 32, 30, 10, 7, "2025-01-02T10:00:05.000Z")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // State and vectors are fresh for each case, since a base carried over from the previous
        // one would change the increase.
        CodexFileState state;
        std::vector<TokenEvent> tokens;
        std::vector<LineEvent> lines;
        for (const std::string &line : c.lines)
            state.apply(*parseCodexLine(line), tokens, lines);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].delta, (TokenTotals{30, 10, 7}));
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(state.forkedFromId, "P");
        EXPECT_EQ(state.forkedAt, "2025-01-02T10:00:00.000Z");
        EXPECT_EQ(state.lastTotals, (TokenTotals{180, 70, 32}));
        CodexScannerCache cache;
        cache.files[QStringLiteral("/f.jsonl")] = state;
        EXPECT_EQ(CodexScannerCache::decode(cache.encode()), cache);
    }
}

TEST(CodexEventsTest, EditsCountFromOneKindPerHistoryMode) {
    const std::string patch =
        R"({"type":"response_item","timestamp":"T","payload":{"type":"custom_tool_call","name":"apply_patch",)"
        R"("status":"completed","input":"+a\n-b"}})";
    const std::string change =
        R"({"type":"event_msg","timestamp":"T","payload":{"type":"item_completed","item":)"
        R"({"type":"FileChange","status":"completed","changes":{"f":{"type":"add","content":"x"}}}}})";
    // Both kinds of edit line are applied in both modes, so a single LineEvent shows that the
    // other kind was ignored. The removed count tells which one was taken: the patch has 1 added
    // and 1 removed, the file change 1 added and none removed.
    for (const bool paginated : {false, true}) {
        CodexFileState state;
        std::vector<TokenEvent> tokens;
        std::vector<LineEvent> lines;
        Json meta{{"type", "session_meta"}, {"payload", {{"id", "S"}}}};
        // The mode is read from session_meta, so it has to be applied before the edits. Without
        // history_mode the patch is the one counted.
        if (paginated)
            meta["payload"]["history_mode"] = "paginated";
        state.apply(*parseCodexLine(meta.dump()), tokens, lines);
        state.apply(*parseCodexLine(R"({"type":"turn_context","payload":{"model":"m"}})"), tokens, lines);
        state.apply(*parseCodexLine(patch), tokens, lines);
        state.apply(*parseCodexLine(change), tokens, lines);
        ASSERT_EQ(lines.size(), 1u) << paginated;
        EXPECT_EQ(lines[0].added, 1);
        EXPECT_EQ(lines[0].removed, paginated ? 0 : 1);
    }
}

TEST(CodexEventsTest, MetricsBody) {
    // The first event has 5 cached tokens against 3 input, so no uncached input remains and
    // cacheRead is its one data point; zero counts get no point. The second shares session S but
    // is all zero, so neither its unreadable time nor its originator reaches the body.
    const std::vector<TokenEvent> tokens{{"2025-01-02T03:04:05Z", "m", "S", {3, 5, 0}, std::nullopt},
                                         {"bad", "m", "S", {0, 0, 0}, "cli"},
                                         {"2025-01-02T03:04:05Z", "m", "S2", {10, 4, 2}, "cli"}};
    const std::vector<LineEvent> lines{{"2025-01-02T03:04:05Z", "m", "S", 0, 0, std::nullopt},
                                       {"2025-01-02T03:04:05Z", "m", "S2", 2, 0, "cli"}};
    const Json body = CodexMetrics::makeCodexOTLPPayload(tokens, lines);
    const Json &entries = body.at("resourceMetrics");
    // One entry each for the tokens of S, the tokens of S2 and the lines of S2. The line event of
    // S has no added or removed lines and makes no entry.
    ASSERT_EQ(entries.size(), 3u);
    const Json &first = entries[0].at("scopeMetrics")[0].at("metrics")[0];
    EXPECT_EQ(first.at("name"), "codex.token.usage");
    EXPECT_EQ(first.at("sum").at("aggregationTemporality"), 2);
    ASSERT_EQ(first.at("sum").at("dataPoints").size(), 1u);
    // OTLP's JSON form writes 64-bit integers as strings, hence "5" and not 5; the nanosecond time
    // below follows the same rule.
    EXPECT_EQ(first.at("sum").at("dataPoints")[0].at("asInt"), "5");
    EXPECT_EQ(first.at("sum").at("dataPoints")[0].at("attributes")[0].at("value").at("stringValue"), "cacheRead");
    EXPECT_EQ(entries[0].at("resource").at("attributes").size(), 2u); // the zero event's originator is dropped with it
    EXPECT_EQ(entries[1].at("resource").at("attributes")[2].at("value").at("stringValue"), "cli");
    const Json &lineMetric = entries[2].at("scopeMetrics")[0].at("metrics")[0];
    EXPECT_EQ(lineMetric.at("name"), "codex.lines_of_code.count");
    EXPECT_EQ(lineMetric.at("sum").at("aggregationTemporality"), 1);
    EXPECT_EQ(lineMetric.at("sum").at("dataPoints")[0].at("asInt"), "2");
    EXPECT_EQ(lineMetric.at("sum").at("dataPoints")[0].at("timeUnixNano"), "1735787045000000000");
}

TEST(CodexEventsTest, QuotaSnapshotBody) {
    // The missing primary window must leave its keys out of the body altogether, not send them as
    // null. The reset time goes in as epoch seconds and comes out as a UTC string.
    const CodexRateLimits onlySecondary{std::nullopt, CodexRateWindow{42.0, 10080, 1735787045}, "pro"};
    EXPECT_EQ(CodexQuotaSnapshotPayload(onlySecondary).toJson(),
              Json::parse(R"({"provider":"codex","codex_secondary_pct":42.0,)"
                          R"("codex_secondary_resets_at":"2025-01-02T03:04:05Z","codex_plan_type":"pro"})"));
}

TEST(CodexEventsTest, CacheRoundTripAndStrictReading) {
    CodexScannerCache cache;
    cache.lastScanUnixMs = 7;
    CodexFileState state;
    state.parsedBytes = 12;
    state.sessionId = "S";
    state.lastTotals = TokenTotals{1, 2, 3};
    state.lastRateLimits = CodexRateLimits{CodexRateWindow{1.5, 2, 3}, std::nullopt, std::nullopt};
    cache.files[QStringLiteral("/a.jsonl")] = state;
    EXPECT_EQ(CodexScannerCache::decode(cache.encode()), cache);
    // Unset optionals, such as the secondary window and plan type here, are left out of the stored
    // text.
    EXPECT_FALSE(cache.encode().contains("null"));
    // One file entry with missing fields discards the whole cache, lastScanUnixMs included, so a
    // partly read state never serves as a base for increases. Having no stored data gives the same
    // empty cache.
    EXPECT_EQ(CodexScannerCache::load(QByteArray(R"({"lastScanUnixMs":1,"files":{"/a":{"size":1,"parsedBytes":1}}})")),
              CodexScannerCache{});
    EXPECT_EQ(CodexScannerCache::load(std::nullopt), CodexScannerCache{});
}

} // namespace
