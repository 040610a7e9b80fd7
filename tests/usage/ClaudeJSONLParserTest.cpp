/*
 * Checks how ClaudeJSONLParser turns one JSON line into an ordered list of facts: usage, tool
 * calls, tool results, prompts, titles, entry point and metadata. A table pairs input lines with
 * the facts they must give, and one parameterised test runs the owning parse over each row.
 * Separate tests cover a realistic line, very deep or very long input, a line cut out of a larger
 * buffer, and one context reused for many lines. The view tests turn each view into an owned fact
 * through toOwned, so both ways of parsing are compared by the same equality. The expected facts
 * are positional aggregates, so their values must follow the member order of the parser's types.
 */
#include "usage/ClaudeJSONLParser.h"

#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tarnwick::ClaudeJSONLParser;
using Line = ClaudeJSONLParser::ParsedLine;
using Usage = Line::AssistantUsage;
using ToolUse = Line::ToolUse;
using ToolResult = Line::ToolResult;
using Prompt = Line::HumanPrompt;
using Metadata = Line::Metadata;
using Title = Line::SessionTitle;
using Entrypoint = Line::Entrypoint;

namespace {

// Wraps bare facts as the parser's line type, so that a test can list plain Usage or Prompt values
// and compare the whole result with one vector equality. An empty list gives an empty vector,
// which is how a rejected line is expected to look.
std::vector<Line> facts(std::vector<Line::Kind> kinds) {
    std::vector<Line> lines;
    // The parameter is taken by value, so moving out of it empties only this call's copy; the
    // table row passed in by the parameterised test stays intact. The loop variable must be a
    // non-const reference, or the move would fall back to copying.
    for (auto &kind : kinds)
        lines.push_back(Line{std::move(kind)});
    return lines;
}

// One row of the table. Rows are built by position as name, line, expected facts, so a new member
// belongs at the end or every row must change.
struct Case {
    // Also becomes the last part of the generated test's name, so GoogleTest needs it to be unique
    // in the table and free of spaces and punctuation. Only the pointer is kept, which is enough
    // because the rows use string literals.
    const char *name;
    std::string line;
    // Order matters: usage stands ahead of tool calls, tool results ahead of the prompt, then the
    // entry point, with metadata last. In the row "usage", the numbers 12, 3, 100, 40, 30 are
    // input, output, cache read, cache creation and the one-hour part of that creation; the
    // five-minute count of 10 has no place of its own. An empty list means that the line must give
    // no facts at all.
    std::vector<Line::Kind> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Without it a parameter would be printed as a dump of its bytes, which says nothing about
// which row failed.
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

// Holds no state of its own; it exists to tie the test below to the row type. GoogleTest builds a
// fresh fixture for each row, so rows cannot affect each other through it.
class ParserCases : public ::testing::TestWithParam<Case> {};

// Runs once for each row, under names such as Lines/ParserCases.GivesTheFactsInOrder/emptyObject,
// so a single row can be picked with a filter. Several rows place "message" ahead of "type", or
// repeat "type" after it, so the meaning of a message can be settled only once the last "type" of
// the line is known.
TEST_P(ParserCases, GivesTheFactsInOrder) {
    const Case &c = GetParam();
    // Vector equality checks the number of facts, their order and their contents together, so an
    // extra fact fails as surely as a missing one. For example, the text elements "  first " and "
    // second\n" are joined by a line feed and then trimmed only at the outer ends, giving "first
    // \n second" with the inner spaces kept. The raw line is added to the failure message, since
    // the row's name alone does not show the input.
    EXPECT_EQ(ClaudeJSONLParser::parse(c.line), facts(c.expected)) << c.line;
}

// The metadata of a line whose one metadata key is "sessionId":"S"; the remaining places are
// agent, timestamp, branch, permission mode and the request's session. The table copies this value
// while the file's static objects are being initialised, which happens in order of definition, so
// it has to stay above the table.
const Metadata onlySession{"S", {}, {}, {}, {}, {}};

// clang-format off
const Case cases[] = {
    // Lines that are not one JSON object give nothing.
    {"emptyObject", "{}", {}},
    {"array", R"([{"sessionId":"S"}])", {}},
    {"bareNumber", "42", {}},
    {"blankLine", "", {}},
    {"spacesOnly", "   ", {}},
    {"cutBeforeClosingBrace", R"({"sessionId":"S","timestamp":"t")", {}},
    {"cutInsideString", R"({"sessionId":"S","timestamp":"t)", {}},
    {"cutInsideNestedObject", R"({"sessionId":"S","message":{"usage":{"input_tokens":1})", {}},
    {"trailingContent", R"({"sessionId":"S"} {"sessionId":"T"})", {}},
    {"trailingGarbage", R"({"sessionId":"S"}x)", {}},
    {"badEscape", R"({"sessionId":"S\q"})", {}},
    {"invalidUtf8", "{\"sessionId\":\"\xff\xfe\"}", {}},
    {"controlCharacterInString", "{\"sessionId\":\"a\x01\"}", {}},
    {"string", R"("text")", {}},
    {"null", "null", {}},

    // Metadata.
    {"onlyTimestamp", R"({"timestamp":"2025-01-01T00:00:00Z"})",
     {Metadata{{}, {}, "2025-01-01T00:00:00Z", {}, {}, {}}}},
    {"allMetadata", R"({"sessionId":"S","agentId":"A","timestamp":"T","gitBranch":"main","permissionMode":"plan"})",
     {Metadata{"S", "A", "T", "main", "plan", {}}}},
    {"metadataOfWrongTypeIsAbsent", R"({"sessionId":1,"agentId":null,"timestamp":{},"gitBranch":[],"permissionMode":true})", {}},
    {"carriageReturnIsWhiteSpace", "{\"sessionId\":\"S\"}\r", {onlySession}},
    {"escapedTextIsUnescaped", R"({"sessionId":"a\"b\u00e9\n"})", {Metadata{"a\"b\xc3\xa9\n", {}, {}, {}, {}, {}}}},
    {"escapedKeyIsUnescaped", R"({"session\u0049d":"S"})", {onlySession}},
    {"repeatedKeyLastWins", R"({"sessionId":"A","sessionId":"S"})", {onlySession}},
    // Texts and keys read where they lie: white space around the colons and commas, escapes at every place in a
    // word of eight bytes, an escaped quote or backslash at a text's end.
    {"whiteSpaceAroundEverything", " { \"sessionId\" :\t\"S\" ,\r\n \"gitBranch\" : \"main\" } ",
     {Metadata{"S", {}, {}, "main", {}, {}}}},
    {"emptyKeyAndText", R"({"":"x","sessionId":"","gitBranch":"b"})", {Metadata{"", {}, {}, "b", {}, {}}}},
    {"escapeAfterTheFirstWord", R"({"permissionMod\u0065":"pla\u006e","sessionId":"12345678\u0041"})",
     {Metadata{"12345678A", {}, {}, {}, "plan", {}}}},
    {"escapeAtAWordsEnd", R"({"sessionId":"1234567\"","gitBranch":"123456789012345\\"})",
     {Metadata{"1234567\"", {}, {}, "123456789012345\\", {}, {}}}},
    {"escapedQuoteInAKey", R"({"session\"Id":"X","sessionId":"S"})", {onlySession}},
    {"keyOfSixteenBytesWithAnEscapeAtItsEnd", R"({"abcdefghijklmno\u0070":"x","sessionId":"S"})", {onlySession}},
    // A backslash right after a key's closing quote belongs to its value; a key of fifteen bytes ends within the
    // first sixteen, one of sixteen right after them.
    {"backslashJustAfterAKey", R"({"gitBranch":"\nb","sessionId":"S"})", {Metadata{"S", {}, {}, "\nb", {}, {}}}},
    {"keysOfFifteenAndSixteenBytes", R"({"abcdefghijklmno":1,"abcdefghijklmnop":2,"permissionMode":"plan"})",
     {Metadata{{}, {}, {}, {}, "plan", {}}}},


    // Entry point.
    {"entrypointWithoutType", R"({"sessionId":"S","entrypoint":"cli"})", {Entrypoint{"cli"}, onlySession}},
    {"emptyEntrypoint", R"({"sessionId":"S","entrypoint":""})", {onlySession}},
    {"entrypointOfAnyType", R"({"type":"summary","entrypoint":"sdk-ts"})", {Entrypoint{"sdk-ts"}}},

    // Titles.
    {"title", R"({"type":"custom-title","customTitle":"Fix the build"})", {Title{"Fix the build"}}},
    {"emptyTitle", R"({"type":"custom-title","customTitle":""})", {Title{""}}},
    {"titleWithoutCustomTitle", R"({"type":"custom-title"})", {}},
    {"titleOfWrongType", R"({"type":"custom-title","customTitle":5})", {}},
    {"customTitleOnOtherType", R"({"type":"user","customTitle":"x"})", {}},

    // Assistant usage.
    {"usage",
     R"({"type":"assistant","message":{"model":"claude-opus-4","usage":{"input_tokens":12,"output_tokens":3,"cache_read_input_tokens":100,"cache_creation_input_tokens":40,"cache_creation":{"ephemeral_1h_input_tokens":30,"ephemeral_5m_input_tokens":10}}}})",
     {Usage{"claude-opus-4", 12, 3, 100, 40, 30, {}}}},
    {"usageWithoutCacheCreationObject",
     R"({"type":"assistant","message":{"usage":{"input_tokens":12,"output_tokens":3,"cache_read_input_tokens":100,"cache_creation_input_tokens":40}}})",
     {Usage{{}, 12, 3, 100, 40, 0, {}}}},
    {"cacheCreationNotAnObject",
     R"({"type":"assistant","message":{"usage":{"cache_creation":7,"input_tokens":1}}})", {Usage{{}, 1, 0, 0, 0, 0, {}}}},
    {"messageBeforeType",
     R"({"message":{"usage":{"input_tokens":5},"model":"m"},"type":"assistant","sessionId":"S"})",
     {Usage{"m", 5, 0, 0, 0, 0, {}}, onlySession}},
    {"countsOfOtherTypesAreZero",
     R"({"type":"assistant","message":{"usage":{"input_tokens":"12","output_tokens":true,"cache_read_input_tokens":null,"cache_creation_input_tokens":2.5}}})",
     {Usage{{}, 0, 0, 0, 0, 0, {}}}},
    {"wholeFloatingCountsCount",
     R"({"type":"assistant","message":{"usage":{"input_tokens":12.0,"output_tokens":1e2,"cache_read_input_tokens":-3}}})",
     {Usage{{}, 12, 100, -3, 0, 0, {}}}},
    {"countsBeyond64BitsAreZero",
     R"({"type":"assistant","message":{"usage":{"input_tokens":9223372036854775808,"output_tokens":123456789012345678901234567890,"cache_read_input_tokens":9223372036854775807}}})",
     {Usage{{}, 0, 0, 9223372036854775807, 0, 0, {}}}},
    {"usageNotAnObject", R"({"type":"assistant","message":{"model":"m","usage":[1]}})", {}},
    {"modelOfWrongType", R"({"type":"assistant","message":{"model":7,"usage":{}}})", {Usage{{}, 0, 0, 0, 0, 0, {}}}},
    {"messageNotAnObject", R"({"type":"assistant","message":"hi","sessionId":"S"})", {onlySession}},
    {"usageOnUserLineIgnored", R"({"type":"user","message":{"usage":{"input_tokens":5}}})", {}},
    {"usageWithItsMessageId",
     R"({"type":"assistant","message":{"id":"msg_01Xy","model":"m","usage":{"input_tokens":5,"output_tokens":1}}})",
     {Usage{"m", 5, 1, 0, 0, 0, "msg_01Xy"}}},
    {"messageIdAfterUsageAndEscaped",
     R"({"message":{"usage":{"input_tokens":5},"id":"msg_\u0041"},"type":"assistant"})",
     {Usage{{}, 5, 0, 0, 0, 0, "msg_A"}}},
    {"messageIdOfWrongType", R"({"type":"assistant","message":{"id":7,"usage":{"input_tokens":5}}})",
     {Usage{{}, 5, 0, 0, 0, 0, {}}}},
    {"messageIdWithoutUsage", R"({"type":"assistant","message":{"id":"msg_1","content":"hi"}})", {}},
    // The CLI's own answer to a failed request is no reply: no usage and no model, whichever of the two marks it.
    {"apiErrorAnswer",
     R"({"type":"assistant","message":{"id":"e1","model":"<synthetic>","usage":{"input_tokens":0,"output_tokens":0},"content":[{"type":"text","text":"API Error: 500"}]},"isApiErrorMessage":true,"sessionId":"S"})",
     {onlySession}},
    {"apiErrorMarkBeforeTheMessage",
     R"({"isApiErrorMessage":true,"type":"assistant","message":{"model":"claude-opus-4","usage":{"input_tokens":3}}})", {}},
    {"syntheticModel", R"({"type":"assistant","message":{"model":"<synthetic>","usage":{"input_tokens":0}}})", {}},
    {"apiErrorMarkFalse",
     R"({"type":"assistant","isApiErrorMessage":false,"message":{"model":"m","usage":{"input_tokens":3}}})",
     {Usage{"m", 3, 0, 0, 0, 0, {}}}},
    // A forked session's copy of its parent's line names the parent's session as the request's.
    {"requestSessionId",
     R"({"type":"assistant","sessionId":"F","requestSessionId":"P","message":{"model":"m","usage":{"input_tokens":3}}})",
     {Usage{"m", 3, 0, 0, 0, 0, {}}, Metadata{"F", {}, {}, {}, {}, "P"}}},
    {"requestSessionIdAlone", R"({"requestSessionId":"P"})", {Metadata{{}, {}, {}, {}, {}, "P"}}},

    // Tool calls.
    {"toolUseWithoutUsage",
     R"({"type":"assistant","timestamp":"T","message":{"content":[{"type":"tool_use","id":"t1","name":"Write","input":{"file_path":"/f"}}]}})",
     {ToolUse{"t1", "Write", "/f", "T"}, Metadata{{}, {}, "T", {}, {}, {}}}},
    {"toolUseWithoutNameOrId", R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})",
     {ToolUse{{}, "unknown", {}, {}}}},
    {"bashCarriesNoPath",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash","input":{"file_path":"/f","command":"ls"}}]}})",
     {ToolUse{{}, "Bash", {}, {}}}},
    {"globCarriesItsPattern",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Glob","input":{"pattern":"**/*.h","path":"/p"}}]}})",
     {ToolUse{{}, "Glob", "**/*.h", {}}}},
    {"grepCarriesItsPath",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Grep","input":{"pattern":"x","path":"/src"}}]}})",
     {ToolUse{{}, "Grep", "/src", {}}}},
    {"readEditCarryFilePath",
     R"({"type":"assistant","message":{"content":[{"name":"Read","type":"tool_use","input":{"file_path":"/a"}},{"input":{"file_path":"/b"},"type":"tool_use","name":"Edit"}]}})",
     {ToolUse{{}, "Read", "/a", {}}, ToolUse{{}, "Edit", "/b", {}}}},
    {"toolNameComparedExactly",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"write","input":{"file_path":"/f"}}]}})",
     {ToolUse{{}, "write", {}, {}}}},
    {"pathOfWrongType",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Write","input":{"file_path":3}}]}})",
     {ToolUse{{}, "Write", {}, {}}}},
    {"inputNotAnObject",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Write","input":"/f"}]}})",
     {ToolUse{{}, "Write", {}, {}}}},
    {"usageThenToolsInContentOrder",
     R"({"type":"assistant","message":{"content":[{"type":"text","text":"x"},{"type":"tool_use","id":"a","name":"Read"},{"type":"thinking","thinking":"..."},{"type":"tool_use","id":"b","name":"Bash"}],"usage":{"output_tokens":2}}})",
     {Usage{{}, 0, 2, 0, 0, 0, {}}, ToolUse{"a", "Read", {}, {}}, ToolUse{"b", "Bash", {}, {}}}},
    {"contentWithANonObjectGivesNoTools",
     R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Read"},"text"],"usage":{}}})",
     {Usage{{}, 0, 0, 0, 0, 0, {}}}},
    {"toolUseOnUserLineIgnored", R"({"type":"user","message":{"content":[{"type":"tool_use","name":"Read"}]}})", {}},

    // Tool results.
    {"onlyToolResultsNoPrompt",
     R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true},{"type":"tool_result","tool_use_id":"t2"}]}})",
     {ToolResult{"t1", true}, ToolResult{"t2", false}}},
    {"resultsThenPrompt",
     R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"},{"type":"text","text":"go on"}]}})",
     {ToolResult{"t1", false}, Prompt{"go on", {}}}},
    {"isErrorAsString",
     R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":"true"}]}})",
     {ToolResult{"t1", false}}},
    {"resultWithoutId", R"({"type":"user","message":{"content":[{"type":"tool_result"}]}})", {ToolResult{"", false}}},
    {"contentWithAStringGivesNoResults",
     R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"},"x",{"type":"text","text":"p"}]}})", {}},
    {"contentWithANestedArrayGivesNothing",
     R"({"type":"user","message":{"content":[{"type":"text","text":"p"},[1]]}})", {}},
    {"resultOnAssistantLineIgnored",
     R"({"type":"assistant","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true}]}})", {}},

    // Prompts.
    {"stringPromptKeepsItsSpaces", R"({"type":"user","timestamp":"T","message":{"content":"  fix it  "}})",
     {Prompt{"  fix it  ", "T"}, Metadata{{}, {}, "T", {}, {}, {}}}},
    {"emptyStringPrompt", R"({"type":"user","message":{"content":""}})", {}},
    {"textElementsJoinedAndTrimmed",
     R"({"type":"user","message":{"content":[{"type":"text","text":"  first "},{"type":"image"},{"type":"text","text":" second\n"}]}})",
     {Prompt{"first \n second", {}}}},
    {"unicodeWhiteSpaceTrimmed",
     "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"\\u00a0\\u2028\\t x\\u3000\\u0085\"}]}}",
     {Prompt{"x", {}}}},
    {"onlyWhiteSpaceIsNoPrompt",
     R"({"type":"user","message":{"content":[{"type":"text","text":" \n "},{"type":"text","text":"\t"}]}})", {}},
    {"textOfWrongTypeSkipped",
     R"({"type":"user","message":{"content":[{"type":"text","text":5},{"type":"text","text":"b"}]}})",
     {Prompt{"b", {}}}},
    {"textElementBeforeItsType",
     R"({"message":{"content":[{"text":"hello","type":"text"}]},"type":"user"})", {Prompt{"hello", {}}}},
    {"elementsWithoutTypeStillPrompt",
     R"({"type":"user","message":{"content":[{"text":"x"},{"type":"text","text":"y"}]}})", {Prompt{"y", {}}}},
    {"sidechainNeverPrompts",
     R"({"type":"user","isSidechain":true,"message":{"content":[{"type":"tool_result","tool_use_id":"t"},{"type":"text","text":"p"}]}})",
     {ToolResult{"t", false}}},
    {"toolUserNeverPrompts", R"({"type":"user","userType":"tool","message":{"content":"p"}})", {}},
    {"externalUserPrompts", R"({"type":"user","userType":"external","isSidechain":false,"message":{"content":"p"}})",
     {Prompt{"p", {}}}},
    {"sidechainOfWrongTypeCountsAsFalse", R"({"type":"user","isSidechain":"yes","message":{"content":"p"}})",
     {Prompt{"p", {}}}},
    {"contentNumberNoPrompt", R"({"type":"user","message":{"content":5}})", {}},
    {"messageMissingNoPrompt", R"({"type":"user","sessionId":"S"})", {onlySession}},
    {"emptyContentArrayNoPrompt", R"({"type":"user","message":{"content":[]}})", {}},

    // Lines of other types give only entry point and metadata.
    {"summaryLine", R"({"type":"summary","summary":"Fixed it","leafUuid":"u"})", {}},
    {"otherTypeMessageIgnored",
     R"({"type":"system","sessionId":"S","message":{"content":"p","usage":{"input_tokens":4}}})", {onlySession}},
    {"repeatedTypeAfterMessage",
     R"({"type":"system","message":{"content":"p","usage":{"input_tokens":4}},"type":"assistant"})",
     {Usage{{}, 4, 0, 0, 0, 0, {}}}},
    {"escapesEverywhereAndReadTwice",
     R"({"message":{"model":"m\u0031","usage":{"input_tokens":1},"content":[{"type":"tool_\u0075se","name":"Wr\u0069te","id":"i\"d","input":{"file_path":"\/f\\g"}}]},"type":"system","timestamp":"t\n","type":"assistant"})",
     {Usage{"m1", 1, 0, 0, 0, 0, {}}, ToolUse{"i\"d", "Write", "/f\\g", "t\n"}, Metadata{{}, {}, "t\n", {}, {}, {}}}},
    {"typeOfWrongType", R"({"type":1,"message":{"usage":{"input_tokens":4}}})", {}},
    {"escapedKeysAreUnescaped",
     R"({"\u0074ype":"assistant","message":{"us\u0061ge":{"input_\u0074okens":3}},"session\u0049d":"S"})",
     {Usage{{}, 3, 0, 0, 0, 0, {}}, onlySession}},
    {"keysWithQuotesAndBackslashes", R"({"a\"b":1,"c\\":{"sessionId":"T"},"\"sessionId":"U","sessionId":"S"})",
     {onlySession}},

    // The full order of one line.
    {"fullOrder",
     R"({"type":"user","entrypoint":"cli","sessionId":"S","message":{"content":[{"type":"tool_result","tool_use_id":"x","is_error":true},{"type":"text","text":"p"}]}})",
     {ToolResult{"x", true}, Prompt{"p", {}}, Entrypoint{"cli"}, onlySession}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, ParserCases, ::testing::ValuesIn(cases),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Puts together in one line what the table mostly checks apart. The message comes before the
// line's own "type" and "timestamp", and carries a nested "type":"message" that must not be taken
// for the line's type. The content also precedes the usage, yet the usage fact is expected first.
TEST(ClaudeJSONLParser, ARealisticAssistantLineGivesUsageToolsAndMetadata) {
    // The adjacent raw literals are joined by the compiler with nothing between them, so the JSON
    // stays on one line even where a piece ends between a key and its number, as before 9000 and
    // 80.
    const std::string line =
        R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/home/alice/code/app","sessionId":"S1",)"
        R"("version":"1.0.0","gitBranch":"main","message":{"id":"msg_1","type":"message","role":"assistant",)"
        R"("model":"claude-sonnet-4","content":[{"type":"text","text":"Let me look."},{"type":"tool_use",)"
        R"("id":"toolu_1","name":"Read","input":{"file_path":"/home/alice/code/app/a.cpp","limit":20}}],)"
        R"("stop_reason":null,"usage":{"input_tokens":4,"cache_creation_input_tokens":300,"cache_read_input_tokens":)"
        R"(9000,"cache_creation":{"ephemeral_5m_input_tokens":100,"ephemeral_1h_input_tokens":200},"output_tokens":)"
        R"(80,"service_tier":"standard"}},"requestId":"r","type":"assistant","uuid":"u","timestamp":"2025-06-01T10:00:00.000Z"})";
    // The 300 cache creation tokens are the total of 100 five-minute and 200 one-hour tokens, and
    // only the total and the 200 are expected. The tool call takes its time from the line's
    // timestamp, although that key comes after the whole message. The text element gives no prompt
    // because the line is an assistant's, and keys such as "cwd" and "limit" leave no trace.
    EXPECT_EQ(ClaudeJSONLParser::parse(line),
              facts({Usage{"claude-sonnet-4", 4, 80, 9000, 300, 200, "msg_1"},
                     ToolUse{"toolu_1", "Read", "/home/alice/code/app/a.cpp", "2025-06-01T10:00:00.000Z"},
                     Metadata{"S1", {}, "2025-06-01T10:00:00.000Z", "main", {}, {}}}));
}

// Covers two extremes of size: nesting 5000 arrays deep under a key that gives no fact, and a
// single string of three MiB. Each is followed by a further parse, which shows that the extreme
// input does not spoil the next call.
TEST(ClaudeJSONLParser, DeepNestingOrHugeLinesDoNotBreakIt) {
    // The session id is placed ahead of the deep value, so a fact has already been seen when the
    // nesting starts. The unbalanced variant below must still give nothing, which means that facts
    // may be reported only after the whole line has proved to be valid.
    std::string deep = R"({"sessionId":"S","x":)";
    // A reader that applied a nesting limit below 5000 to skipped values would lose the session id
    // here.
    for (int i = 0; i < 5000; ++i)
        deep += '[';
    for (int i = 0; i < 5000; ++i)
        deep += ']';
    // Completes the balanced line. The unbalanced variant cuts off the last two characters, one
    // bracket and this brace, and puts the brace back, leaving 5000 opening brackets against 4999
    // closing ones.
    deep += '}';
    // A deep value the parser does not read is skipped whole.
    EXPECT_EQ(ClaudeJSONLParser::parse(deep), facts({onlySession}));
    // Unbalanced deep nesting is not JSON.
    EXPECT_TRUE(ClaudeJSONLParser::parse(deep.substr(0, deep.size() - 2) + "}").empty());

    // A line far larger than usual (several MiB of prompt) is read whole.
    const std::string text(3 << 20, 'a');
    // The text is 3 × 1048576 = 3145728 letters with nothing to escape or trim, so the prompt must
    // come back with exactly the same length.
    const std::string huge = R"({"type":"user","message":{"content":")" + text + R"("},"sessionId":"S"})";
    const auto lines = ClaudeJSONLParser::parse(huge);
    // One prompt and one metadata fact. This has to be an assertion that stops the test, because
    // the next check indexes the first element.
    ASSERT_EQ(lines.size(), 2u);
    // Compares lengths rather than texts, so a failure does not print megabytes. If the first fact
    // were not a prompt, std::get would throw and the test would fail there.
    EXPECT_EQ(std::get<Prompt>(lines[0].kind).text.size(), text.size());
    // And the next, ordinary line still parses.
    EXPECT_EQ(ClaudeJSONLParser::parse(R"({"sessionId":"S"})"), facts({onlySession}));
}

// In a read buffer the bytes after a line are the next lines, not zeros; the parser must stop at the line's end.
TEST(ClaudeJSONLParser, ViewParsingStopsAtTheLineEndInsideABuffer) {
    // Stops just before the object's closing brace, so the same string serves both as a cut line
    // and, with one more byte taken from the buffer, as a complete one.
    const std::string first = R"({"type":"user","message":{"content":"one"},"sessionId":"S")";
    // The brace, a line feed, a second object and 64 spaces follow the first line. The second
    // object has session "T", so anything read from beyond the first line would show up as a wrong
    // session or as trailing content.
    const std::string buffer = first + "}\n" + R"({"sessionId":"T"})" + std::string(64, ' ');
    // Used first for the rejected line and then for the complete one, so the test also shows that
    // a failed parse leaves the context usable.
    ClaudeJSONLParser::Context context;
    // The first line without its closing brace: the next bytes hold one, but they are not part of it.
    EXPECT_TRUE(context.parseView(buffer.data(), first.size(), buffer.size()).empty());
    // One more byte takes in the closing brace but not the line feed. The second argument is the
    // line's length and the third the extent of the buffer; the line starts at the buffer's first
    // byte, so the buffer's size needs no correction here. The views are read while the buffer is
    // alive and before the context gets another line, so the test does not rely on them lasting
    // longer.
    const auto &views = context.parseView(buffer.data(), first.size() + 1, buffer.size());
    // Stops the test if the count is wrong, as both elements are indexed below.
    ASSERT_EQ(views.size(), 2u);
    // Wrapping the expected prompt as a Kind makes the comparison cover which sort of fact it is
    // as well as its contents. The line has no timestamp, so the prompt's second value is empty.
    EXPECT_EQ(ClaudeJSONLParser::toOwned(views[0]), Line::Kind(Prompt{"one", {}}));
    EXPECT_EQ(ClaudeJSONLParser::toOwned(views[1]), Line::Kind(onlySession));
}

// Uses the stateless parse as the reference for the view interface. It proves only that the two
// agree, not that the facts are right, which is the table's task.
TEST(ClaudeJSONLParser, ManyLinesThroughOneContextMatchTheStatelessParse) {
    const std::vector<std::string> lines = tarnwick::test::sampleLogLines("S", 200);
    // Must stay outside the loop: sharing one context is the point, since anything left over from
    // an earlier line would then appear as a difference in a later one.
    ClaudeJSONLParser::Context context;
    for (const std::string &line : lines) {
        // Starts empty for each line, so that the comparison covers this line's facts alone.
        std::vector<Line> viaContext;
        // Each view is turned into an owned fact before the context parses the next line, so the
        // collected facts do not depend on what the context does with its storage afterwards.
        for (const auto &view : context.parseView(line))
            viaContext.push_back(Line{ClaudeJSONLParser::toOwned(view)});
        // Checks line by line and goes on after a failure, printing the line concerned, so one run
        // shows every line on which the two ways differ.
        EXPECT_EQ(viaContext, ClaudeJSONLParser::parse(line)) << line;
    }
}

} // namespace
