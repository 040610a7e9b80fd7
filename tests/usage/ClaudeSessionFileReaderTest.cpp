#include "usage/ClaudeSessionFileReader.h"

#include "TempHome.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tarnwick::ClaudeFileState;
using tarnwick::ClaudeSessionFileReader;
using tarnwick::ModelTokenRecord;
using tarnwick::ToolCallRecord;
using tarnwick::test::TempHome;

namespace {

std::string assistant(int input, int output, const std::string &extra = {}, const std::string &model = "m") {
    const std::string modelMember = model.empty() ? std::string() : R"("model":")" + model + R"(",)";
    return R"({"type":"assistant","message":{)" + modelMember + R"("usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":)" + std::to_string(output) + "}}" + extra + "}";
}

std::string toolUse(const std::string &id, const std::string &name, const std::string &path = {}) {
    const std::string input = path.empty() ? std::string() : R"(,"input":{"file_path":")" + path + R"("})";
    return R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":")" + id + R"(","name":")" + name +
           R"(")" + input + "}]}}";
}

std::string failedResult(const std::string &id) {
    return R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
           R"(","is_error":true}]}})";
}

std::string prompt(const std::string &text) {
    return R"({"type":"user","message":{"content":")" + text + R"("}})";
}

std::string metadata(const std::string &members) {
    return "{" + members + "}";
}

class ClaudeSessionFileReaderTest : public ::testing::Test {
protected:
    QString write(const std::string &text) {
        return home.write(QStringLiteral("log.jsonl"), QByteArray::fromStdString(text));
    }
    void append(const std::string &text) {
        QFile file(home.file(QStringLiteral("log.jsonl")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text.data(), qint64(text.size()));
    }
    // Moves the log's modification time so that a change test sees it even within one clock tick.
    void setTime(std::int64_t seconds, long nanoseconds = 0) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }
    QString path() const { return home.file(QStringLiteral("log.jsonl")); }
    ClaudeFileState read(ClaudeFileState state = {}, const std::optional<std::string> &filter = std::nullopt) {
        ClaudeSessionFileReader::parseNewLines(path(), state, filter);
        return state;
    }
    // Checks the state of `lines` read at once, then read after every line, the state going through the cache's JSON
    // in between; gives the second.
    ClaudeFileState readWholeAndLineByLine(const std::vector<std::string> &lines,
                                           const std::function<void(const ClaudeFileState &)> &check) {
        write(tarnwick::test::joinedLines(lines));
        {
            SCOPED_TRACE("in one read");
            check(read());
        }
        write(std::string());
        ClaudeFileState state;
        for (const std::string &line : lines) {
            append(line + "\n");
            state = read(tarnwick::test::throughCache(state));
        }
        SCOPED_TRACE("a line at a time, through the cache");
        check(state);
        return state;
    }

    TempHome home;
};

TEST_F(ClaudeSessionFileReaderTest, FoldsTheFactsOfEveryCompleteLine) {
    write(metadata(R"("sessionId":"S","timestamp":"T1","gitBranch":"main","entrypoint":"cli")") + "\n" +
          assistant(12, 3, R"(,"sessionId":"S","timestamp":"T2")") + "\n" + prompt("first") + "\n" +
          R"({"type":"custom-title","customTitle":"Title"})" + "\n" + metadata(R"("entrypoint":"sdk")") + "\n");
    const ClaudeFileState state = read();
    EXPECT_EQ(state.sessionId, "S");
    EXPECT_EQ(state.startedAt, "T1");
    EXPECT_EQ(state.gitBranch, "main");
    EXPECT_EQ(state.entrypoint, "cli");
    EXPECT_EQ(state.inputTokens, 12);
    EXPECT_EQ(state.outputTokens, 3);
    EXPECT_EQ(state.executionTurns, 1);
    EXPECT_EQ(state.primaryModel, "m");
    EXPECT_EQ(state.modelUsage.at("m"), (ModelTokenRecord{12, 3, 0, 0, 0, 1}));
    EXPECT_EQ(state.firstPrompt, "first");
    EXPECT_EQ(state.sessionTitle, "Title");
    EXPECT_EQ(state.parsedBytes, QFile(path()).size());
    EXPECT_EQ(state.size, QFile(path()).size());
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(path(), state));
}

TEST_F(ClaudeSessionFileReaderTest, HalfALineWaitsForItsLineFeed) {
    const std::string first = assistant(1, 1);
    const std::string second = assistant(10, 10);
    write(first + "\n" + second.substr(0, 20));
    setTime(1700000000);
    ClaudeFileState state = read();
    EXPECT_EQ(state.inputTokens, 1);
    EXPECT_EQ(state.parsedBytes, std::int64_t(first.size() + 1));
    EXPECT_EQ(state.size, std::int64_t(first.size() + 1 + 20));
    EXPECT_EQ(state.mtimeUnixMs, 1700000000000);
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(path(), state));

    // More of the line: still nothing folded, but the attributes are taken again.
    append(second.substr(20, 10));
    setTime(1700000001);
    state = read(state);
    EXPECT_EQ(state.inputTokens, 1);
    EXPECT_EQ(state.parsedBytes, std::int64_t(first.size() + 1));
    EXPECT_EQ(state.size, std::int64_t(first.size() + 1 + 30));
    EXPECT_EQ(state.mtimeUnixMs, 1700000001000);
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(path(), state));

    append(second.substr(30) + "\n");
    EXPECT_FALSE(ClaudeSessionFileReader::isUnchanged(path(), state));
    state = read(state);
    EXPECT_EQ(state.inputTokens, 11);
    EXPECT_EQ(state.executionTurns, 2);
    EXPECT_EQ(state.parsedBytes, QFile(path()).size());
}

TEST_F(ClaudeSessionFileReaderTest, ThreeLinesTheLastWithoutLineFeed) {
    const std::string a = assistant(1, 0), b = assistant(2, 0), c = assistant(4, 0);
    write(a + "\n" + b + "\n" + c);
    const ClaudeFileState state = read();
    EXPECT_EQ(state.inputTokens, 3);
    EXPECT_EQ(state.parsedBytes, std::int64_t(a.size() + b.size() + 2));
}

TEST_F(ClaudeSessionFileReaderTest, AShorterFileIsReadAgainFromItsStart) {
    write(assistant(100, 100) + "\n" + assistant(100, 100) + "\n");
    ClaudeFileState state = read();
    state.lastUploadedTokens = 400;
    state.countsEveryLine = true;
    state.sessionId = "S";
    ASSERT_EQ(state.inputTokens, 200);

    write(assistant(5, 6) + "\n");
    state = read(state);
    EXPECT_EQ(state.inputTokens, 5);
    EXPECT_EQ(state.outputTokens, 6);
    EXPECT_EQ(state.executionTurns, 1);
    EXPECT_EQ(state.lastUploadedTokens, 0);
    EXPECT_FALSE(state.countsEveryLine);
    EXPECT_FALSE(state.sessionId);
    EXPECT_EQ(state.parsedBytes, QFile(path()).size());

    // Cut to nothing: the state starts over and, with nothing to read, stays fresh.
    write("");
    state = read(state);
    EXPECT_EQ(state, ClaudeFileState{});
}

TEST_F(ClaudeSessionFileReaderTest, ANewTimeWithoutNewBytesChangesNothing) {
    write(assistant(1, 1) + "\n");
    const ClaudeFileState before = read();
    setTime(1800000000);
    EXPECT_FALSE(ClaudeSessionFileReader::isUnchanged(path(), before));
    const ClaudeFileState after = read(before);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(ClaudeSessionFileReader::isUnchanged(path(), after));
}

TEST_F(ClaudeSessionFileReaderTest, MalformedAndEmptyLinesAreSkippedWithoutLosingTheRest) {
    const std::string text = assistant(1, 0) + "\n\n" + "{not json\n" +
                             R"({"type":"assistant","message":{"usage":{"input_tokens":)" + "\n" + "[1,2]\n" +
                             assistant(2, 0) + "\r\n" + "\xff\xfe\n" + "   \n" + assistant(4, 0) + "\n";
    write(text);
    const ClaudeFileState state = read();
    EXPECT_EQ(state.inputTokens, 7);
    EXPECT_EQ(state.executionTurns, 3);
    EXPECT_EQ(state.parsedBytes, std::int64_t(text.size()));
}

TEST_F(ClaudeSessionFileReaderTest, AFilterSkipsWholeLinesOfOtherSessions) {
    write(assistant(1, 1, R"(,"sessionId":"S")") + "\n" + assistant(50, 50, R"(,"sessionId":"OTHER","gitBranch":"x")") +
          "\n" + toolUse("t", "Write", "/other") + "\n" + assistant(2, 2) + "\n");
    const ClaudeFileState filtered = read({}, std::string("S"));
    EXPECT_EQ(filtered.inputTokens, 3);
    EXPECT_EQ(filtered.sessionId, "S");
    EXPECT_FALSE(filtered.gitBranch);
    EXPECT_EQ(filtered.toolCallCount, 1); // the tool line names no session
    const ClaudeFileState unfiltered = read();
    EXPECT_EQ(unfiltered.inputTokens, 53);
    EXPECT_EQ(unfiltered.gitBranch, "x");
}

TEST_F(ClaudeSessionFileReaderTest, AssistantUsageWithAndWithoutModel) {
    write(
        R"({"type":"assistant","message":{"usage":{"input_tokens":4,"output_tokens":5,"cache_read_input_tokens":6,"cache_creation_input_tokens":7}}})"
        "\n");
    ClaudeFileState state = read();
    EXPECT_EQ(state.inputTokens, 4);
    EXPECT_EQ(state.cacheReadTokens, 6);
    EXPECT_EQ(state.cacheCreationTokens, 7);
    EXPECT_EQ(state.cacheCreation1hTokens, 0); // present once an assistant message is counted, even at 0
    EXPECT_EQ(state.executionTurns, 1);
    EXPECT_FALSE(state.primaryModel);
    EXPECT_TRUE(state.modelUsage.empty());

    append(
        R"({"type":"assistant","message":{"model":"a","usage":{"input_tokens":1,"cache_creation":{"ephemeral_1h_input_tokens":3}}}})"
        "\n" +
        assistant(1, 1, {}, "b") + "\n" + assistant(1, 1, {}, "") + "\n");
    state = read(state);
    EXPECT_EQ(state.cacheCreation1hTokens, 3);
    EXPECT_EQ(state.primaryModel, "b"); // the latest message that named one
    EXPECT_EQ(state.modelUsage.at("a"), (ModelTokenRecord{1, 0, 0, 0, 3, 1}));
    EXPECT_EQ(state.modelUsage.at("b"), (ModelTokenRecord{1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(state.executionTurns, 4);
}

// One line of a reply as Claude Code writes it: a content block, with the reply's usage as it stood then.
std::string replyLine(const std::string &id, const std::string &model, int input, int output, int cacheRead = 0,
                      const std::string &block = R"({"type":"text","text":"ok"})", const std::string &extra = {}) {
    std::string modelMember = model.empty() ? std::string() : R"("model":")" + model + R"(",)";
    return R"({"type":"assistant","message":{"id":")" + id + R"(",)" + modelMember + R"("content":[)" + block +
           R"(],"usage":{"input_tokens":)" + std::to_string(input) + R"(,"output_tokens":)" + std::to_string(output) +
           R"(,"cache_read_input_tokens":)" + std::to_string(cacheRead) + "}}" + extra + "}";
}

// A reply's line written at `time` (seconds after 2025-06-01 10:00:00 UTC), as a subagent wrote it into the main
// file of an older log.
std::string timedReplyLine(const std::string &id, int output, int time) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2025-06-%02dT%02d:%02d:%02d.250Z", 1 + (36000 + time) / 86400,
                  (36000 + time) % 86400 / 3600, (36000 + time) % 3600 / 60, (36000 + time) % 60);
    return replyLine(id, "opus", 1004, output, 0, R"({"type":"text","text":"ok"})",
                     std::string(R"(,"isSidechain":true,"sessionId":"S","timestamp":")") + stamp + R"(")");
}

// Each reply counts once, with its last line's usage, however its lines fall across reads; a line without an id
// is a reply of its own.
TEST_F(ClaudeSessionFileReaderTest, AReplyOverSeveralLinesCountsOnce) {
    const std::string toolBlock = R"({"type":"tool_use","id":"toolu_1","name":"Read","input":{"file_path":"/a"}})";
    const std::vector<std::string> lines = {
        replyLine("msg_A", "opus", 1234, 1, 2000, R"({"type":"thinking","thinking":"hm"})"),
        replyLine("msg_A", "opus", 1234, 1, 2000),
        replyLine("msg_A", "opus", 1234, 30, 2000, toolBlock),
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_1"}]}})",
        replyLine("msg_B", "opus", 1300, 20, 2000),
        assistant(7, 2, {}, "opus"),
    };
    const auto check = [](const ClaudeFileState &state) {
        EXPECT_EQ(state.inputTokens, 1234 + 1300 + 7);
        EXPECT_EQ(state.outputTokens, 30 + 20 + 2);
        EXPECT_EQ(state.cacheReadTokens, 4000);
        EXPECT_EQ(state.executionTurns, 3);
        EXPECT_EQ(state.toolCallCount, 1);
        EXPECT_EQ(state.modelUsage.at("opus"), (ModelTokenRecord{2541, 52, 4000, 0, 0, 3}));
    };
    const ClaudeFileState state = readWholeAndLineByLine(lines, check);
    EXPECT_EQ(state.recentReplies, (std::vector<tarnwick::CountedReply>{{"msg_A", "opus", 1234, 30, 2000, 0, 0},
                                                                        {"msg_B", "opus", 1300, 20, 2000, 0, 0}}));
}

// Lines of replies that interleave, as subagents running side by side wrote them into older logs, still count
// each reply once; a reply that changes model between its lines is counted under its last one. In logs whose lines
// carry no time, the held replies are bounded by number: a line of one older than those counts again.
TEST_F(ClaudeSessionFileReaderTest, InterleavedRepliesAndTheHeldReplies) {
    write(replyLine("msg_A", "a", 10, 1) + "\n" + replyLine("msg_B", "b", 100, 1) + "\n" +
          replyLine("msg_A", "a", 10, 5) + "\n" + replyLine("msg_B", "", 100, 9) + "\n" +
          replyLine("msg_C", "a", 1, 1) + "\n" + replyLine("msg_C", "c", 1, 2) + "\n");
    ClaudeFileState state = read();
    EXPECT_EQ(state.inputTokens, 111);
    EXPECT_EQ(state.outputTokens, 16);
    EXPECT_EQ(state.executionTurns, 3);
    EXPECT_EQ(state.modelUsage.at("a"), (ModelTokenRecord{10, 5, 0, 0, 0, 1}));
    EXPECT_EQ(state.modelUsage.at("b"), (ModelTokenRecord{100, 9, 0, 0, 0, 1})); // a line naming no model stays b's
    EXPECT_EQ(state.modelUsage.at("c"), (ModelTokenRecord{1, 2, 0, 0, 0, 1}));
    EXPECT_EQ(state.primaryModel, "c");

    std::string more;
    for (std::size_t i = 0; i < ClaudeFileState::maxRecentReplies; ++i)
        more += replyLine("msg_N" + std::to_string(i), "a", 1, 0) + "\n";
    append(more);
    state = read(state);
    ASSERT_EQ(state.recentReplies.size(), ClaudeFileState::maxRecentReplies);
    EXPECT_EQ(state.recentReplies.front().messageId, "msg_N0");
    const std::int64_t turns = state.executionTurns;
    append(replyLine("msg_N0", "a", 1, 3) + "\n" + replyLine("msg_A", "a", 10, 5) + "\n");
    state = read(state);
    EXPECT_EQ(state.executionTurns, turns + 1); // msg_N0 is held still; msg_A no longer is
    EXPECT_EQ(state.outputTokens, 16 + 5 + 3);

    // A new reply that takes the oldest one's place keeps nothing of it: no model when its line names none. Ids of
    // one length that end alike are still told apart.
    append(replyLine("msg_Z", "", 2, 2) + "\n" + replyLine("aa_long_id", "d", 4, 4) + "\n" +
           replyLine("bb_long_id", "e", 8, 8) + "\n");
    state = read(state);
    ASSERT_EQ(state.recentReplies.size(), ClaudeFileState::maxRecentReplies);
    EXPECT_EQ(state.executionTurns, turns + 4);
    const std::vector<tarnwick::CountedReply> newest(state.recentReplies.end() - 3, state.recentReplies.end());
    EXPECT_EQ(newest, (std::vector<tarnwick::CountedReply>{{"msg_Z", std::nullopt, 2, 2, 0, 0, 0},
                                                           {"aa_long_id", "d", 4, 4, 0, 0, 0},
                                                           {"bb_long_id", "e", 8, 8, 0, 0, 0}}));
}

// A reply is held for as long as its lines can still come: however many other replies' lines come between them
// (nine subagents and more, in an older log), read at once or a line at a time, it counts once; once the log has
// gone on for longer than a reply can stream, the reply is let go, and a line with its id counts as a reply again.
TEST_F(ClaudeSessionFileReaderTest, AReplyIsHeldWhileItsLinesCanStillCome) {
    constexpr int replies = 40;
    std::vector<std::string> lines;
    for (int k = 0; k < replies; ++k)
        lines.push_back(timedReplyLine("msg_S" + std::to_string(k), 1, k));
    for (int k = 0; k < replies; ++k)
        lines.push_back(timedReplyLine("msg_S" + std::to_string(k), 20, 600 + k));
    const auto check = [&](const ClaudeFileState &state) {
        EXPECT_EQ(state.inputTokens, 1004 * replies);
        EXPECT_EQ(state.outputTokens, 20 * replies);
        EXPECT_EQ(state.executionTurns, replies);
        EXPECT_EQ(state.modelUsage.at("opus").messageCount, replies);
    };
    ClaudeFileState state = readWholeAndLineByLine(lines, check);

    // Half an hour and more later nothing of those replies can come: none is held any longer.
    constexpr int later = 600 + replies + ClaudeFileState::replyWindowSeconds + 1;
    append(timedReplyLine("msg_T", 5, later) + "\n");
    state = read(tarnwick::test::throughCache(state));
    ASSERT_EQ(state.recentReplies.size(), 1u);
    EXPECT_EQ(state.recentReplies[0].messageId, "msg_T");
    EXPECT_EQ(state.recentReplies[0].seenAt, 1748772000 + later);
    append(timedReplyLine("msg_S0", 7, later + 1) + "\n");
    state = read(state);
    EXPECT_EQ(state.executionTurns, replies + 2);
    EXPECT_EQ(state.outputTokens, 20 * replies + 5 + 7);
}

// Replies whose lines interleave (all first lines, then all second lines, as many subagents in an older log write
// them), with times or without, on a steady clock or with one line stamped two hours ahead, and above the bound of
// held replies: each counts once, read at once, in two reads (the first lines, then the second ones) or, for the
// few, a line at a time. A reply let go at the bound counts once, with the figures it had then. A reply whose two
// lines lie two hours apart, eleven others' lines between them, is one reply too.
TEST_F(ClaudeSessionFileReaderTest, InterleavedRepliesCountOnceHoweverManyAndWhateverTheirTimes) {
    struct Case {
        int replies;
        bool timed;
        bool jump;
    };
    std::vector<Case> cases;
    for (const int replies : {9, 513, 600})
        for (const bool timed : {true, false})
            for (const bool jump : {false, true})
                cases.push_back({replies, timed, jump});
    cases.push_back({int(ClaudeFileState::maxRecentReplies) + 100, false, false});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.replies) + (c.timed ? " timed" : " untimed") + (c.jump ? ", a jump" : ""));
        const auto line = [&](int k, int output, int time) {
            const std::string id = "msg_I" + std::to_string(k);
            if (c.timed || (c.jump && time > 3600))
                return timedReplyLine(id, output, time);
            return replyLine(id, "opus", 1004, output, 0, R"({"type":"text","text":"ok"})",
                             R"(,"isSidechain":true,"sessionId":"S")");
        };
        std::vector<std::string> lines;
        // Within twenty minutes; the jump is the first of the second lines, stamped two hours ahead.
        for (int k = 0; k < c.replies; ++k)
            lines.push_back(line(k, 1, k * 1200 / (2 * c.replies)));
        for (int k = 0; k < c.replies; ++k)
            lines.push_back(line(k, 20, 600 + k * 1200 / (2 * c.replies)));
        if (c.jump)
            lines[std::size_t(c.replies)] = line(0, 20, 2 * 3600 + 600);
        const std::int64_t letGo =
            std::max<std::int64_t>(0, c.replies - std::int64_t(ClaudeFileState::maxRecentReplies));
        const auto check = [&](const ClaudeFileState &state) {
            EXPECT_EQ(state.inputTokens, std::int64_t(1004) * c.replies);
            EXPECT_EQ(state.outputTokens, std::int64_t(20) * (c.replies - letGo) + letGo);
            EXPECT_EQ(state.executionTurns, c.replies);
        };
        if (c.replies < 10) {
            readWholeAndLineByLine(lines, check);
            continue;
        }
        write(tarnwick::test::joinedLines(lines));
        check(read());
        if (letGo > 0)
            continue; // what is let go is remembered within one read only
        SCOPED_TRACE("in two reads");
        write(tarnwick::test::joinedLines({lines.begin(), lines.begin() + c.replies}));
        ClaudeFileState state = read();
        append(tarnwick::test::joinedLines({lines.begin() + c.replies, lines.end()}));
        check(read(tarnwick::test::throughCache(state)));
    }

    // Two hours between a reply's lines, eleven replies' lines between them.
    std::vector<std::string> apart{timedReplyLine("msg_far", 1, 0)};
    for (int k = 0; k < 11; ++k)
        apart.push_back(timedReplyLine("msg_mid" + std::to_string(k), 20, 10 + k));
    apart.push_back(timedReplyLine("msg_far", 20, 2 * 3600));
    readWholeAndLineByLine(apart, [](const ClaudeFileState &state) {
        EXPECT_EQ(state.executionTurns, 12);
        EXPECT_EQ(state.inputTokens, 1004 * 12);
        EXPECT_EQ(state.outputTokens, 20 * 12);
    });
}

// A forked session's log opens with its parent's lines, copied under the fork's session id with the parent's as the
// one whose request they answer: none of their replies, calls, results or prompts count in the fork, nor their
// times; the fork's own lines do, whether they name their own session as the request's or none.
TEST_F(ClaudeSessionFileReaderTest, LinesAForkCopiedFromItsParentCountInTheParentOnly) {
    const std::string copied = R"(,"sessionId":"F","requestSessionId":"P","timestamp":"2025-06-01T10:00:00.000Z")";
    const std::string own = R"(,"sessionId":"F","timestamp":"2025-06-01T11:00:00.000Z")";
    const std::string ownNamed = R"(,"sessionId":"F","requestSessionId":"F","timestamp":"2025-06-01T11:00:05.000Z")";
    const std::string toolBlock = R"({"type":"tool_use","id":"toolu_p","name":"Edit","input":{"file_path":"/p"}})";
    write(R"({"type":"user","message":{"content":"the parent's prompt"})" + copied + "}\n" +
          replyLine("msg_P1", "opus", 5000, 40, 0, toolBlock, copied) + "\n" +
          R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_p","is_error":true}]})" +
          copied + "}\n" + replyLine("msg_P2", "opus", 5100, 10, 0, R"({"type":"text","text":"ok"})", copied) + "\n" +
          R"({"type":"user","message":{"content":"the fork's prompt"})" + own + "}\n" +
          replyLine("msg_F1", "sonnet", 1442, 11, 0, R"({"type":"text","text":"ok"})", own) + "\n" +
          replyLine("msg_F2", "sonnet", 1500, 3, 0, R"({"type":"text","text":"ok"})", ownNamed) + "\n");
    for (const std::optional<std::string> &filter : {std::optional<std::string>(), std::optional<std::string>("F")}) {
        SCOPED_TRACE(filter ? "filtered by its session" : "every line");
        const ClaudeFileState state = read({}, filter);
        EXPECT_EQ(state.sessionId, "F");
        EXPECT_EQ(state.inputTokens, 1442 + 1500);
        EXPECT_EQ(state.outputTokens, 14);
        EXPECT_EQ(state.executionTurns, 2);
        EXPECT_EQ(state.toolCallCount, 0);
        EXPECT_EQ(state.toolErrorCount, 0);
        EXPECT_TRUE(state.filesModified.empty());
        EXPECT_EQ(state.firstPrompt, "the fork's prompt");
        EXPECT_EQ(state.startedAt, "2025-06-01T11:00:00.000Z");
        EXPECT_EQ(state.primaryModel, "sonnet");
        EXPECT_FALSE(state.modelUsage.contains("opus"));
    }
}

// Lines stamped before a log's first one (a clock set back) with no copied reply among them are the log's own: its
// prompts, replies and tool errors count, held or not, read at once or a line at a time.
TEST_F(ClaudeSessionFileReaderTest, LinesFromBeforeTheFirstWithoutACopiedReplyAreTheLogsOwn) {
    const auto at = [](const char *time) {
        return std::string(R"(,"sessionId":"S","timestamp":"2025-06-01T)") + time + R"(.000Z")";
    };
    const std::string toolBlock = R"({"type":"tool_use","id":"toolu_b","name":"Bash","input":{}})";
    const std::vector<std::string> lines{
        R"({"type":"user","permissionMode":"plan","message":{"content":"the first prompt"})" + at("11:00:00") + "}",
        replyLine("msg_A", "opus", 100, 5, 0, toolBlock, at("10:00:00")),
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_b","is_error":true}]})" +
            at("10:00:01") + "}",
        R"({"type":"user","permissionMode":"plan","message":{"content":"a second prompt"})" + at("10:00:02") + "}",
        replyLine("msg_B", "opus", 200, 7, 0, R"({"type":"text","text":"ok"})", at("11:00:05")),
    };
    readWholeAndLineByLine(lines, [](const ClaudeFileState &state) {
        EXPECT_EQ(state.firstPrompt, "the first prompt");
        EXPECT_EQ(state.startedAt, "2025-06-01T11:00:00.000Z");
        EXPECT_EQ(state.executionTurns, 2);
        EXPECT_EQ(state.inputTokens, 300);
        EXPECT_EQ(state.toolCallCount, 1);
        EXPECT_EQ(state.toolErrorCount, 1);
        EXPECT_EQ(state.planModeTurns, 2);
    });
}

// Claude Code's own answer to a failed request is no reply: not a turn, no model's, not the primary model even as
// the log's last line.
TEST_F(ClaudeSessionFileReaderTest, AnApiErrorAnswerIsNoReply) {
    write(replyLine("msg_A", "opus", 1234, 30) + "\n" +
          replyLine("e0c7", "<synthetic>", 0, 0, 0, R"({"type":"text","text":"API Error: 500"})",
                    R"(,"isApiErrorMessage":true)") +
          "\n");
    const ClaudeFileState state = read();
    EXPECT_EQ(state.executionTurns, 1);
    EXPECT_EQ(state.primaryModel, "opus");
    EXPECT_EQ(state.modelUsage.size(), 1u);
    EXPECT_EQ(state.inputTokens, 1234);
}

// A state kept by a release that counted by older rules (each line of a reply as a reply) starts over once its log
// changes: the log is read again from its start, so its totals are what these rules count; what was last uploaded
// and how its lines are filtered stay.
TEST_F(ClaudeSessionFileReaderTest, AStateCountedByOlderRulesIsReadAgainFromItsStart) {
    const std::string twoLines =
        replyLine("msg_A", "opus", 1234, 1) + "\n" + replyLine("msg_A", "opus", 1234, 30) + "\n";
    write(twoLines);
    ClaudeFileState old = read();
    old.countingRules = 0;
    old.inputTokens = 2468; // what counting every line made of it
    old.outputTokens = 31;
    old.executionTurns = 2;
    old.lastUploadedTokens = 2499;
    old.countsEveryLine = true;
    old.recentReplies.clear();
    append(replyLine("msg_B", "opus", 1300, 20) + "\n");
    const ClaudeFileState state = read(tarnwick::test::throughCache(old));
    EXPECT_EQ(state.countingRules, ClaudeFileState::currentCountingRules);
    EXPECT_EQ(state.inputTokens, 1234 + 1300);
    EXPECT_EQ(state.outputTokens, 50);
    EXPECT_EQ(state.executionTurns, 2);
    EXPECT_EQ(state.lastUploadedTokens, 2499);
    EXPECT_EQ(state.countsEveryLine, true);
    EXPECT_EQ(state.parsedBytes, QFileInfo(path()).size());

    // One counted by these rules reads on from where it was.
    ClaudeFileState current = state;
    current.inputTokens += 1;
    append(replyLine("msg_C", "opus", 1, 1) + "\n");
    EXPECT_EQ(read(tarnwick::test::throughCache(current)).inputTokens, 1234 + 1300 + 1 + 1);
}

TEST_F(ClaudeSessionFileReaderTest, ModifiedFilesCountWritesAndEditsOnce) {
    write(toolUse("1", "Read", "/a") + "\n" + toolUse("2", "Edit", "/b") + "\n" + toolUse("3", "Edit", "/b") + "\n" +
          toolUse("4", "Write", "/c") + "\n" +
          R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Glob","input":{"pattern":"/d"}}]}})" +
          "\n");
    const ClaudeFileState state = read();
    EXPECT_EQ(state.toolCallCount, 5);
    EXPECT_EQ(state.filesModified, (std::set<std::string, std::less<>>{"/b", "/c"}));
    EXPECT_EQ(state.filesModifiedCount, 2);
    ASSERT_EQ(state.toolCalls.size(), 5u);
    EXPECT_EQ(state.toolCalls[0], (ToolCallRecord{"Read", false, "/a", {}}));
    EXPECT_EQ(state.toolCalls[4], (ToolCallRecord{"Glob", false, "/d", {}}));
}

TEST_F(ClaudeSessionFileReaderTest, FailedResultsMarkTheirCall) {
    // With no calls at all only the count grows.
    write(failedResult("x") + "\n");
    ClaudeFileState state = read();
    EXPECT_EQ(state.toolErrorCount, 1);
    EXPECT_TRUE(state.toolCalls.empty());

    // An id of this read marks its own call; an unknown id marks the newest; a success marks nothing.
    append(toolUse("a", "Bash") + "\n" + toolUse("b", "Bash") + "\n" + toolUse("c", "Bash") + "\n" + failedResult("a") +
           "\n" + failedResult("zzz") + "\n" +
           R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"b"}]}})" + "\n");
    state = read(state);
    EXPECT_EQ(state.toolErrorCount, 3);
    ASSERT_EQ(state.toolCalls.size(), 3u);
    EXPECT_TRUE(state.toolCalls[0].isError);
    EXPECT_FALSE(state.toolCalls[1].isError);
    EXPECT_TRUE(state.toolCalls[2].isError);

    // The index lives for one read: a result for a call of an earlier read marks the newest call instead.
    append(toolUse("d", "Bash") + "\n" + failedResult("b") + "\n");
    state = read(state);
    ASSERT_EQ(state.toolCalls.size(), 4u);
    EXPECT_FALSE(state.toolCalls[1].isError);
    EXPECT_TRUE(state.toolCalls[3].isError);

    // A repeated id points to the newer call.
    append(toolUse("e", "Read") + "\n" + toolUse("e", "Grep") + "\n" + toolUse("f", "Bash") + "\n" + failedResult("e") +
           "\n");
    state = read(state);
    ASSERT_EQ(state.toolCalls.size(), 7u);
    EXPECT_FALSE(state.toolCalls[4].isError);
    EXPECT_TRUE(state.toolCalls[5].isError);
    EXPECT_FALSE(state.toolCalls[6].isError);
}

TEST_F(ClaudeSessionFileReaderTest, OnlyTheNewest500ToolCallsAreKept) {
    std::string text;
    for (int i = 0; i < 501; ++i)
        text += toolUse("t" + std::to_string(i), "Bash") + "\n";
    write(text);
    const ClaudeFileState state = read();
    EXPECT_EQ(state.toolCallCount, 501);
    ASSERT_EQ(state.toolCalls.size(), 500u);
    // The oldest is gone; the first kept is the second call.
    EXPECT_EQ(state.toolCalls.front(), (ToolCallRecord{"Bash", false, {}, {}}));
}

TEST_F(ClaudeSessionFileReaderTest, ResultsForCallsDroppedDuringALongReadMarkNothing) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += toolUse("t" + std::to_string(i), i == 1200 ? "Write" : "Bash", i == 1200 ? "/kept" : "") + "\n";
    // t10 was dropped as one of the oldest: it is still a known id, so the newest call is not marked for it.
    text += failedResult("t10") + "\n" + failedResult("t1200") + "\n";
    write(text);
    const ClaudeFileState state = read();
    EXPECT_EQ(state.toolCallCount, 1500);
    EXPECT_EQ(state.toolErrorCount, 2);
    ASSERT_EQ(state.toolCalls.size(), 500u);
    for (std::size_t i = 0; i < state.toolCalls.size(); ++i)
        EXPECT_EQ(state.toolCalls[i].isError, i == 200) << i; // call 1200 is the 201st of the newest 500
    EXPECT_EQ(state.toolCalls[200].filePath, "/kept");
    EXPECT_FALSE(state.toolCalls.back().isError);
}

TEST_F(ClaudeSessionFileReaderTest, TheFirstPromptStaysAndIsCut) {
    write(prompt(std::string(300, 'x') + std::string(300, 'y')) + "\n" + prompt("second") + "\n");
    const ClaudeFileState state = read();
    EXPECT_EQ(state.firstPrompt, std::string(300, 'x') + std::string(200, 'y'));
}

TEST_F(ClaudeSessionFileReaderTest, FirstAndLastValuesOfMetadata) {
    write(metadata(R"("sessionId":"A","gitBranch":"one","timestamp":"T1","permissionMode":"plan")") + "\n" +
          metadata(R"("sessionId":"B","gitBranch":"two","timestamp":"T2","permissionMode":"plan")") + "\n" +
          metadata(R"("permissionMode":"default")") + "\n" + metadata(R"("permissionMode":"Plan")") + "\n" +
          R"({"type":"custom-title","customTitle":"first"})" + "\n" +
          R"({"type":"custom-title","customTitle":"second"})" + "\n");
    const ClaudeFileState state = read();
    EXPECT_EQ(state.sessionId, "A");
    EXPECT_EQ(state.gitBranch, "two");
    EXPECT_EQ(state.startedAt, "T1");
    EXPECT_EQ(state.planModeTurns, 2);
    EXPECT_EQ(state.sessionTitle, "second");
}

TEST_F(ClaudeSessionFileReaderTest, LogsThatCannotBeReadLeaveTheStateAlone) {
    ClaudeFileState state;
    state.parsedBytes = 7;
    state.inputTokens = 9;
    const ClaudeFileState before = state;
    // Missing.
    ClaudeSessionFileReader::parseNewLines(home.file(QStringLiteral("missing.jsonl")), state, std::nullopt);
    EXPECT_EQ(state, before);
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(home.file(QStringLiteral("missing.jsonl")), state));
    // A folder where the log should be.
    const QString folder = home.mkdir(QStringLiteral("folder.jsonl"));
    ClaudeSessionFileReader::parseNewLines(folder, state, std::nullopt);
    EXPECT_EQ(state, before);
    // A FIFO: refused without waiting for a writer.
    const QString fifo = home.file(QStringLiteral("fifo.jsonl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ClaudeSessionFileReader::parseNewLines(fifo, state, std::nullopt);
    EXPECT_EQ(state, before);
}

TEST_F(ClaudeSessionFileReaderTest, TheChangeTestComparesTimeAndSize) {
    write(assistant(1, 1) + "\n");
    setTime(1700000000, 123456789);
    const auto attributes = ClaudeSessionFileReader::attributes(path());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->mtimeUnixMs, 1700000000123);
    EXPECT_EQ(attributes->size, QFile(path()).size());
    ClaudeFileState state;
    state.mtimeUnixMs = 1700000000123;
    state.size = attributes->size;
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(path(), state));
    state.size += 1;
    EXPECT_FALSE(ClaudeSessionFileReader::isUnchanged(path(), state));
    state.size -= 1;
    state.mtimeUnixMs += 1;
    EXPECT_FALSE(ClaudeSessionFileReader::isUnchanged(path(), state));
    EXPECT_TRUE(ClaudeSessionFileReader::isUnchanged(std::nullopt, state));
    // Before 1970 the milliseconds are cut toward zero too.
    setTime(-2, 500000000);
    EXPECT_EQ(ClaudeSessionFileReader::attributes(path())->mtimeUnixMs, -1500);
    setTime(-1, 999500000);
    EXPECT_EQ(ClaudeSessionFileReader::attributes(path())->mtimeUnixMs, 0);
}

// Reading through small chunks, with lines far longer than a chunk, gives exactly the state one big read gives.
TEST_F(ClaudeSessionFileReaderTest, ChunkedReadsMatchOneRead) {
    std::vector<std::string> lines = tarnwick::test::sampleLogLines("S", 3000);
    // Some long lines: a prompt of 300 KiB and tool results of 1 MiB and more.
    lines[5] = prompt(std::string(300 << 10, 'p'));
    lines[77] =
        R"({"type":"user","sessionId":"S","message":{"content":[{"type":"tool_result","tool_use_id":"x","content":")" +
        std::string(1 << 20, 'r') + R"("}]}})";
    lines[2500] = assistant(1000, 1000, R"(,"pad":")" + std::string((3 << 20) + 17, 'q') + "\"");
    lines[1000] = "{broken";
    const std::string text = tarnwick::test::joinedLines(lines) + R"({"type":"assistant","partial":)";
    write(text);

    ClaudeSessionFileReader::Context whole(std::size_t(64) << 20);
    ClaudeFileState expected;
    ClaudeSessionFileReader::parseNewLines(path(), expected, std::string("S"), whole);
    EXPECT_EQ(whole.bytesRead(), std::int64_t(text.size()));
    EXPECT_GT(expected.inputTokens, 1000);
    EXPECT_EQ(expected.parsedBytes,
              std::int64_t(text.size() - std::string(R"({"type":"assistant","partial":)").size()));

    for (const std::size_t chunk : {std::size_t(64), std::size_t(1000), std::size_t(4096), std::size_t(1) << 20}) {
        ClaudeSessionFileReader::Context context(chunk);
        ClaudeFileState state;
        ClaudeSessionFileReader::parseNewLines(path(), state, std::string("S"), context);
        EXPECT_EQ(state, expected) << "chunk " << chunk;
        EXPECT_EQ(context.bytesRead(), std::int64_t(text.size()));
        // The same context goes on with another log as if new.
        ClaudeFileState again;
        ClaudeSessionFileReader::parseNewLines(path(), again, std::string("S"), context);
        EXPECT_EQ(again, expected) << "chunk " << chunk << ", second log";
    }
}

// A line longer than a worker holds is passed over like a malformed one; the lines around it still count, and an
// unfinished one at the end still waits.
TEST_F(ClaudeSessionFileReaderTest, LinesTooLongToHoldArePassedOver) {
    const std::string before = assistant(1, 0);
    const std::string huge = assistant(1000, 0, R"(,"pad":")" + std::string(5000, 'x') + "\"");
    const std::string after = assistant(2, 0);
    const std::string unfinished = R"({"type":"assistant","pad":")" + std::string(7000, 'y');
    write(before + "\n" + huge + "\n" + after + "\n" + unfinished);
    ClaudeSessionFileReader::Context context(64, 1000);
    ClaudeFileState state;
    ClaudeSessionFileReader::parseNewLines(path(), state, std::nullopt, context);
    EXPECT_EQ(state.inputTokens, 3);
    EXPECT_EQ(state.executionTurns, 2);
    EXPECT_EQ(state.parsedBytes, std::int64_t(before.size() + huge.size() + after.size() + 3));
    // The same log with room for the line counts it.
    ClaudeFileState roomy;
    ClaudeSessionFileReader::parseNewLines(path(), roomy, std::nullopt);
    EXPECT_EQ(roomy.inputTokens, 1003);
    EXPECT_EQ(roomy.parsedBytes, state.parsedBytes);
}

// The cap is on the line's own length, whatever the buffer has grown to: a line of exactly the cap counts, one
// byte more is passed over, and so is a line that would still fit a doubled buffer.
TEST_F(ClaudeSessionFileReaderTest, TheLineCapIsExact) {
    constexpr std::size_t cap = 1000;
    const auto lineOf = [](std::size_t length) {
        const std::string bare = assistant(5, 0, R"(,"pad":"")");
        return assistant(5, 0, R"(,"pad":")" + std::string(length - bare.size(), 'x') + "\"");
    };
    const struct {
        std::size_t length;
        std::int64_t counted;
    } cases[] = {{cap - 1, 5}, {cap, 5}, {cap + 1, 0}, {cap + 500, 0}, {2 * cap - 1, 0}, {3 * cap, 0}};
    for (const auto &c : cases) {
        const std::string line = lineOf(c.length);
        ASSERT_EQ(line.size(), c.length);
        write(line + "\n" + assistant(1, 0) + "\n");
        for (const std::size_t chunk : {64, 256, 4096}) {
            ClaudeSessionFileReader::Context context(chunk, cap);
            ClaudeFileState state;
            ClaudeSessionFileReader::parseNewLines(path(), state, std::nullopt, context);
            EXPECT_EQ(state.inputTokens, c.counted + 1) << "length " << c.length << ", chunk " << chunk;
            EXPECT_EQ(state.parsedBytes, std::int64_t(line.size() + assistant(1, 0).size() + 2));
        }
    }
}

// A log read as it grows, cut at arbitrary bytes, ends in the state of one read of the whole log; every byte is
// read once, apart from the unfinished line each read stops at.
TEST_F(ClaudeSessionFileReaderTest, ReadingAsTheLogGrowsMatchesOneRead) {
    const std::string text = tarnwick::test::joinedLines(tarnwick::test::sampleLogLines("S", 600));
    write("");
    ClaudeSessionFileReader::Context context(256);
    ClaudeFileState state;
    std::size_t written = 0;
    std::size_t step = 1;
    while (written < text.size()) {
        const std::size_t piece = std::min(text.size() - written, step);
        append(text.substr(written, piece));
        written += piece;
        step = step * 7 % 4093 + 1;
        const std::int64_t before = context.bytesRead();
        const std::int64_t pending = std::int64_t(written) - state.parsedBytes;
        state = ClaudeSessionFileReader::readNewLines(path(), state, std::nullopt, context);
        EXPECT_EQ(context.bytesRead() - before, pending);
    }
    ClaudeFileState expected;
    ClaudeSessionFileReader::parseNewLines(path(), expected, std::nullopt);
    // The index of tool calls lives for one read, so results may mark other calls: compare all but those marks.
    for (auto *s : {&state, &expected}) {
        for (auto &call : s->toolCalls)
            call.isError = false;
    }
    EXPECT_EQ(state, expected);
}

// How the other workers of a scan treat the parts of a large log offered to them. `sharedQueue`: a thread of their
// own takes them one by one from a queue the reading worker also takes from while it waits for the thread.
enum class Takers { none, allAtOnce, everySecond, ownThread, sharedQueue };

class PartHelpers final : public ClaudeSessionFileReader::Helpers {
public:
    explicit PartHelpers(Takers takers)
        : takers_(takers) {}
    ~PartHelpers() override {
        if (thread_.joinable())
            thread_.join();
    }

    void offer(std::vector<std::shared_ptr<ClaudeSessionFileReader::Part>> parts) override {
        switch (takers_) {
        case Takers::none:
            break;
        case Takers::allAtOnce:
            for (const auto &part : parts)
                part->run(context_);
            break;
        case Takers::everySecond:
            for (std::size_t i = 0; i < parts.size(); i += 2)
                parts[i]->run(context_);
            break;
        case Takers::ownThread:
            if (thread_.joinable())
                thread_.join();
            // From the last part back, while the reading worker goes forward: they meet somewhere in between.
            thread_ = std::thread([this, parts] {
                for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                    (*it)->run(context_);
            });
            break;
        case Takers::sharedQueue:
            if (thread_.joinable())
                thread_.join();
            {
                const std::lock_guard<std::mutex> hold(lock_);
                queue_.assign(parts.begin(), parts.end());
            }
            thread_ = std::thread([this] {
                while (const auto part = next())
                    part->run(context_);
            });
            break;
        }
    }
    bool runWaiting(ClaudeSessionFileReader::Context &context) override {
        const auto part = takers_ == Takers::sharedQueue ? next() : nullptr;
        if (part)
            part->run(context);
        return part != nullptr;
    }
    std::int64_t bytesRead() const { return context_.bytesRead(); }

private:
    std::shared_ptr<ClaudeSessionFileReader::Part> next() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (queue_.empty())
            return nullptr;
        auto part = std::move(queue_.front());
        queue_.pop_front();
        return part;
    }

    Takers takers_;
    ClaudeSessionFileReader::Context context_{64};
    std::thread thread_;
    std::mutex lock_;
    std::deque<std::shared_ptr<ClaudeSessionFileReader::Part>> queue_;
};

std::string withMessageId(std::string line, const std::string &id) {
    const std::string message = R"("message":{)";
    return line.insert(line.find(message) + message.size(), R"("id":")" + id + R"(",)");
}

// The lines a cut must not change anything of, first in the log so that the cuts of the part sizes below fall on
// every byte of them: a reply over two lines, a call whose failure comes after many other lines, CRLF line ends,
// characters of two, three and four bytes, an empty line, a line that is not JSON and one of another session.
std::string awkwardLines() {
    return metadata(R"("sessionId":"S","timestamp":"T0","entrypoint":"cli")") + "\n" +
           prompt("Grüße — 日本語 ✓ 🙂 über") + "\r\n" +
           withMessageId(assistant(5, 1, R"(,"sessionId":"S")"), "msg_split") + "\n" + "\n" +
           toolUse("toolu_far", "Edit", "/src/ä.cpp") + "\r\n" + "{not json\n" +
           withMessageId(assistant(7, 2, R"(,"sessionId":"S")"), "msg_split") + "\r\n" +
           assistant(100, 100, R"(,"sessionId":"other")") + "\n" + R"({"type":"custom-title","customTitle":"日本")" +
           "\xe2\x9c\x93" + R"(titel"})" + "\n";
}

// A log read in parts by several workers gives exactly the state of one pass over it, wherever the cuts fall:
// inside a line, on a CR, inside a multi-byte character, on a line feed; also when the last line has no line
// feed yet, and when the read starts from a state part way through the log.
TEST_F(ClaudeSessionFileReaderTest, ALogReadInPartsMatchesOnePass) {
    std::string text = awkwardLines() + tarnwick::test::joinedLines(tarnwick::test::sampleLogLines("S", 14));
    text += failedResult("toolu_far") + "\r\n" + assistant(9, 9, R"(,"sessionId":"S")") + "\n";
    text += assistant(3, 4, R"(,"sessionId":"S")"); // unfinished: waits for its line feed
    const std::size_t awkward = awkwardLines().size();

    struct Case {
        const char *name;
        std::optional<std::string> filter;
        std::size_t resumeAt; // bytes read in one pass before the parted read, 0: none
    };
    const std::vector<Case> cases = {
        {"whole log, no filter", std::nullopt, 0},
        {"whole log, filtered", "S", 0},
        {"from part way", "S", awkward},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeFileState base;
        if (c.resumeAt > 0) {
            write(text.substr(0, c.resumeAt));
            base = read({}, c.filter);
            ASSERT_EQ(base.parsedBytes, std::int64_t(c.resumeAt));
        }
        write(text);
        const ClaudeFileState expected = read(base, c.filter);
        ASSERT_GT(expected.inputTokens, 0);
        ASSERT_LT(expected.parsedBytes, std::int64_t(text.size()));

        for (const Takers takers :
             {Takers::none, Takers::allAtOnce, Takers::everySecond, Takers::ownThread, Takers::sharedQueue}) {
            // From cuts on every byte of the awkward lines to parts of a few lines each; the mixed ways of taking
            // parts on fewer sizes.
            const std::size_t step = takers == Takers::none || takers == Takers::allAtOnce ? 1 : 5;
            for (std::size_t partSize = 64; partSize < awkward + 200; partSize += step) {
                SCOPED_TRACE(testing::Message() << "takers " << int(takers) << ", part size " << partSize);
                PartHelpers helpers(takers);
                ClaudeSessionFileReader::Context context(64);
                context.setHelpers(&helpers, partSize);
                ClaudeFileState state = base;
                ClaudeSessionFileReader::parseNewLines(path(), state, c.filter, context);
                ASSERT_EQ(state, expected);
                ASSERT_EQ(context.bytesRead() + helpers.bytesRead(), std::int64_t(text.size() - c.resumeAt));
            }
        }
    }
}

} // namespace
