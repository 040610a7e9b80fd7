/*
 * Feeds single log lines of Claude Code and Codex to the tracker and compares what it keeps per
 * log path, and the session list it makes from that, with entries written out by hand. Small
 * builders make the lines from a number of seconds after one fixed start, and the same numbers
 * build the expected entries, so nothing depends on the clock. A line has two times, the timestamp
 * inside it and the batch time passed to the ingest call, and many cases set them apart to show
 * which one counts. The later tests take the entries further: states by age, order, last activity
 * and pruning.
 */
#include "awake/AwakeSessionTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using tarnwick::AwakeSession;
using tarnwick::AwakeSessionTracker;
using Entry = AwakeSessionTracker::Entry;
using State = AwakeSession::State;
using Tool = AwakeSession::Tool;

namespace {

// The zero of all the seconds in this file: at(5) is 10:00:05 UTC.
const QDateTime t0 = QDateTime::fromString(QStringLiteral("2025-06-01T10:00:00.000Z"), Qt::ISODateWithMs);
// The folder is a path with its slashes turned into hyphens. On its own it only yields "app", the
// part after the last hyphen, so a project called "web-app" in an expected entry shows that the
// name came from the line's working folder.
const QString claudeLog = QStringLiteral("/home/me/.claude/projects/-home-me-src-web-app/0a1b2c.jsonl");
// This log and the next belong to background agents, and each is recognised differently: this one
// by its subagents folder, the next by a file name that starts with "agent-".
const QString subagentLog = QStringLiteral("/home/me/.claude/projects/-home-me-src-web-app/0a1b2c/subagents/x.jsonl");
const QString agentLog = QStringLiteral("/home/me/.claude/projects/-home-me-src-web-app/agent-5f.jsonl");
// The folder that holds a Codex log is the day, so a session whose working folder is unknown is
// called "01".
const QString codexLog = QStringLiteral("/home/me/.codex/sessions/2025/06/01/rollout-2025-06-01T10-00-00.jsonl");

QDateTime at(double seconds) {
    // Kept to the millisecond, so that fractions work: 3.5 becomes 3500 ms. The tests just past an
    // age limit need this.
    return t0.addMSecs(static_cast<qint64>(seconds * 1000));
}

std::string stamp(double seconds) {
    // Writes the fraction and the Z even for whole seconds. The tracker does not accept a
    // timestamp without a fraction and would use the batch's time instead.
    return at(seconds).toString(Qt::ISODateWithMs).toStdString();
}

// Claude Code lines as the agent writes them.
std::string prompt(double s, const std::string &content = R"("Fix the build")", const std::string &extra = "") {
    // `content` is raw JSON, so a plain text needs its own quotes and a list can be passed as it
    // is. `extra` starts with a comma and lands beside "message" at the top level, not inside it.
    return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/me/src/web-app",)"
           R"("sessionId":"0a1b2c","version":"1.0.0","type":"user","message":{"role":"user","content":)" +
           content + "}" + extra + R"(,"uuid":"u1","timestamp":")" + stamp(s) + R"("})";
}

std::string assistant(double s, const std::string &stopReason, const std::string &tools = "") {
    // The stop reason is raw JSON as well, which lets a case pass null or a number. Tool calls
    // follow a text item, and several of them are joined with commas by the caller.
    std::string content = R"([{"type":"text","text":"On it."})";
    if (!tools.empty())
        content += "," + tools;
    content += "]";
    return R"({"parentUuid":"u1","isSidechain":false,"cwd":"/home/me/src/web-app","type":"assistant",)"
           R"("message":{"id":"msg_1","type":"message","role":"assistant","model":"claude-x","content":)" +
           content + R"(,"stop_reason":)" + stopReason +
           R"(,"usage":{"input_tokens":3,"output_tokens":9}},"timestamp":")" + stamp(s) + R"("})";
}

std::string toolUse(const std::string &name) {
    return R"({"type":"tool_use","id":"toolu_1","name":")" + name + R"(","input":{"command":"make"}})";
}

std::string toolResult(double s) {
    // Has the type "user" like a prompt but must not be taken for one. It carries no working
    // folder, so a log that starts with it is named after its folder.
    return R"({"parentUuid":"a1","isSidechain":false,"type":"user","message":{"role":"user","content":)"
           R"([{"tool_use_id":"toolu_1","type":"tool_result","content":"ok","is_error":false}]},)"
           R"("timestamp":")" +
           stamp(s) + R"("})";
}

std::string stopHook(double s, const std::string &prevented) {
    // `prevented` is a whole member with its trailing comma, or empty to leave the member out.
    return R"({"type":"system","subtype":"stop_hook_summary",)" + prevented + R"("level":"info","timestamp":")" +
           stamp(s) + R"("})";
}

std::string codex(double s, const std::string &type, const std::string &payload) {
    // The payload goes in unquoted, so a case can pass null where an object is expected.
    return R"({"timestamp":")" + stamp(s) + R"(","type":")" + type + R"(","payload":)" + payload + "}";
}

std::string codexEvent(double s, const std::string &kind) {
    return codex(s, "event_msg", R"({"type":")" + kind + R"("})");
}

// All times are in seconds after t0. Without a token time the field stays empty, which is not the
// same as a token at 0.
Entry entry(Tool tool, const QString &project, bool working, const QString &doing, double since, double lastLine,
            std::optional<double> lastToken = std::nullopt, bool background = false) {
    Entry e;
    e.tool = tool;
    e.project = project;
    e.working = working;
    e.doing = doing;
    e.since = at(since);
    e.lastLine = at(lastLine);
    if (lastToken)
        e.lastToken = at(*lastToken);
    e.background = background;
    return e;
}

// A line and the time the engine gives its batch.
struct Line {
    // The batch time is the fallback for a line whose own timestamp can't be used, and for some
    // kinds of line it is the time that counts.
    std::string bytes;
    double now;
};

struct Case {
    const char *name;
    std::vector<Line> lines;
    std::optional<Entry> expected; // none: the log has no entry
};

// Each case starts with an empty tracker and gets its lines in order, all for the same log. A
// fatal failure leaves the function, so the cases after it are not run.
void runClaude(const std::vector<Case> &cases, const QString &path = claudeLog) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AwakeSessionTracker tracker;
        for (const Line &line : c.lines)
            tracker.ingestClaude(line.bytes, path, at(line.now));
        if (c.expected) {
            // Checked first because value() gives a default entry for a path that is not there,
            // which would make the comparison below hard to read.
            ASSERT_TRUE(tracker.entries.contains(path));
            EXPECT_EQ(tracker.entries.value(path), *c.expected);
            // Nothing may be stored under another path either.
            EXPECT_EQ(tracker.entries.size(), 1);
        } else {
            EXPECT_TRUE(tracker.entries.isEmpty());
        }
    }
}

} // namespace

// The rules of a Claude Code turn. A prompt starts one, even while another is running. The stop
// reasons "tool_use" and "pause_turn", and a missing or non-text one, keep it going, while
// "end_turn" ends it. An interruption also ends it, under its own phrase. Meta lines, summaries
// and markup leave everything as it was, including the time of the last line.
TEST(AwakeSessionTracker, ClaudeCodeLines) {
    // The name from the working folder in the built lines. Cases that expect "app" instead use
    // lines without a usable folder.
    const QString app = QStringLiteral("web-app");
    // The numbers are the start of the state, the last line and the last token. A prompt at 0 and
    // a tool call at 5 read 0, 5, 5: the turn still counts from the prompt.
    const auto claude = [&](bool working, const char *doing, double since, double lastLine,
                            std::optional<double> token = std::nullopt) {
        return entry(Tool::claude, app, working, doing, since, lastLine, token);
    };
    // Which time counts: a prompt stamped 0 in a batch at 100 is entered at 0, but a tool result
    // stamped 1 in a batch at 9 is entered at 9. 12:00:03.500 at +02:00 is 3.5 seconds after t0.
    // An assistant line stamped 4 after a prompt at 10 sets the token to 4 and leaves the last
    // line at 10. A log that starts with a tool result is working but still has the phrase of a
    // new entry, "Turn ended".
    runClaude({
        {"a prompt", {{prompt(0), 100}}, claude(true, "Thinking", 0, 0)},
        {"a tool call",
         {{prompt(0), 0}, {assistant(5, R"("tool_use")", toolUse("Bash")), 5}},
         claude(true, "Running a command", 0, 5, 5)},
        {"its tool result, applied at the batch's time",
         {{prompt(0), 0}, {assistant(5, R"("tool_use")", toolUse("Bash")), 5}, {toolResult(1), 9}},
         claude(true, "Running a command", 0, 9, 5)},
        {"text with a null stop reason keeps the phrase",
         {{prompt(0), 0}, {assistant(5, "null"), 5}},
         claude(true, "Thinking", 0, 5, 5)},
        {"no stop reason at all",
         {{prompt(0), 0}, {R"({"type":"assistant","message":{"content":[]},"timestamp":")" + stamp(5) + R"("})", 5}},
         claude(true, "Thinking", 0, 5, 5)},
        {"a stop reason that is not text", {{prompt(0), 0}, {assistant(5, "7"), 5}}, claude(true, "Thinking", 0, 5, 5)},
        {"pause_turn",
         {{prompt(0), 0}, {assistant(5, R"("pause_turn")", toolUse("Read")), 5}},
         claude(true, "Reading", 0, 5, 5)},
        {"the last of several tool calls names the phrase",
         {{prompt(0), 0}, {assistant(5, R"("tool_use")", toolUse("Read") + "," + toolUse("Edit")), 5}},
         claude(true, "Editing files", 0, 5, 5)},
        {"a tool call without a text name",
         {{prompt(0), 0}, {assistant(5, R"("tool_use")", toolUse("Grep") + R"(,{"type":"tool_use","name":null})"), 5}},
         claude(true, "Reading", 0, 5, 5)},
        {"a turn's end",
         {{prompt(0), 0}, {assistant(5, R"("end_turn")", toolUse("Bash")), 5}},
         claude(false, "Turn ended", 5, 5, 5)},
        {"a second prompt while working starts the turn again",
         {{prompt(0), 0}, {prompt(20), 20}},
         claude(true, "Thinking", 20, 20)},
        {"an interruption",
         {{prompt(0), 0}, {prompt(5, R"("[Request interrupted by user]")"), 5}},
         claude(false, "Stopped by you", 5, 5)},
        {"an interruption in a list",
         {{prompt(0), 0}, {prompt(5, R"([{"type":"text","text":"[Request interrupted by user for tool use]"}])"), 5}},
         claude(false, "Stopped by you", 5, 5)},
        {"a line of markup changes nothing, not even the last line",
         {{prompt(0), 0}, {prompt(5, R"("<command-name>/clear</command-name>")"), 5}},
         claude(true, "Thinking", 0, 0)},
        {"a meta line",
         {{prompt(0), 0}, {prompt(5, R"("Caveat")", R"(,"isMeta":true)"), 5}},
         claude(true, "Thinking", 0, 0)},
        {"a compact summary",
         {{assistant(0, R"("end_turn")"), 0}, {prompt(5, R"("Summary")", R"(,"isCompactSummary":true)"), 5}},
         claude(false, "Turn ended", 0, 0, 0)},
        {"isMeta null is not true", {{prompt(5, R"("go")", R"(,"isMeta":null)"), 5}}, claude(true, "Thinking", 5, 5)},
        {"an empty text is a prompt", {{prompt(5, R"("")"), 5}}, claude(true, "Thinking", 5, 5)},
        {"the first text item decides",
         {{prompt(5, R"([{"type":"image","source":{}},{"type":"text","text":"<ide>"},{"type":"text","text":"go"}])"),
           5}},
         std::nullopt},
        {"a first text item whose text is null",
         {{prompt(5, R"([{"type":"text","text":null},{"type":"text","text":"go"}])"), 5}},
         std::nullopt},
        {"a list that is not all objects", {{prompt(5, R"(["go",{"type":"text","text":"go"}])"), 5}}, std::nullopt},
        {"content that is neither", {{prompt(5, "42"), 5}}, std::nullopt},
        {"no message", {{R"({"type":"user","timestamp":")" + stamp(5) + R"("})", 5}}, std::nullopt},
        {"a stop hook that prevented continuing",
         {{prompt(0), 0}, {stopHook(5, R"("preventedContinuation":true,)"), 5}},
         claude(true, "Thinking", 0, 0)},
        {"a stop hook that did not",
         {{prompt(0), 0}, {stopHook(5, R"("preventedContinuation":false,)"), 5}},
         entry(Tool::claude, app, false, "Turn ended", 5, 5)},
        {"a stop hook without the member",
         {{prompt(0), 0}, {stopHook(5, ""), 5}},
         entry(Tool::claude, app, false, "Turn ended", 5, 5)},
        {"another system line",
         {{R"({"type":"system","subtype":"compact_boundary","timestamp":")" + stamp(5) + R"("})", 5}},
         std::nullopt},
        {"an api request, whatever else it holds",
         {{R"({"type":"api-request","note":)" + prompt(1) + "}", 5}},
         std::nullopt},
        {"a line without markers", {{R"({"type":"summary","summary":"Build fix","leafUuid":"u1"})", 5}}, std::nullopt},
        {"a snapshot", {{R"({"type":"file-history-snapshot","messageId":"m","snapshot":{}})", 5}}, std::nullopt},
        {"a tool result for a new log", {{toolResult(1), 7}}, entry(Tool::claude, "app", true, "Turn ended", 7, 7)},
        {"a timestamp without a fraction falls back to the batch's time",
         {{R"({"type":"user","message":{"content":"go"},"timestamp":"2025-06-01T10:00:03Z"})", 8}},
         entry(Tool::claude, "app", true, "Thinking", 8, 8)},
        {"a timestamp that is null",
         {{R"({"type":"user","message":{"content":"go"},"timestamp":null})", 8}},
         entry(Tool::claude, "app", true, "Thinking", 8, 8)},
        {"a timestamp with an offset",
         {{R"({"type":"user","message":{"content":"go"},"timestamp":"2025-06-01T12:00:03.500+02:00"})", 8}},
         entry(Tool::claude, "app", true, "Thinking", 3.5, 3.5)},
        {"a type that is null", {{R"({"type":null,"x":{"type":"user"},"message":{"content":"go"}})", 8}}, std::nullopt},
        {"an empty working folder keeps the folder's name",
         {{R"({"type":"user","cwd":"","message":{"content":"go"},"timestamp":")" + stamp(1) + R"("})", 8}},
         entry(Tool::claude, "app", true, "Thinking", 1, 1)},
        {"an older line does not move the last line back",
         {{prompt(10), 10}, {assistant(4, "null"), 11}},
         claude(true, "Thinking", 10, 10, 4)},
    });
}

// A log can be read while its last line is still being written, so a line must be well formed to
// its end before any of it is applied.
TEST(AwakeSessionTracker, MalformedLinesLeaveTheTrackerAsItWas) {
    // Each line holds text that looks like a real event, so a search for markers alone would
    // accept it. They lack a closing brace, go on after the object, have a list at the top, close
    // the wrong bracket, have no object at all, or hold a byte that is not UTF-8.
    const std::vector<std::string> claudeLines = {
        R"({"type":"user","message":{"content":"go"})",
        R"({"type":"user","message":{"content":"go"}} trailing)",
        R"([{"type":"user","message":{"content":"go"}}])",
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"}],"stop_reason":"end_turn"})",
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"]}})",
        R"("type":"user")",
        "{\"type\":\"user\",\"message\":{\"content\":\"\xff\"}}",
    };
    AwakeSessionTracker tracker;
    tracker.ingestClaude(prompt(0), claudeLog, at(0));
    tracker.ingestCodex(codexEvent(0, "task_started"), codexLog, at(0));
    // A full copy to compare with. Both logs have an entry by now, so a change to either of them
    // shows, as does a new one.
    const AwakeSessionTracker before = tracker;
    for (const std::string &line : claudeLines) {
        // The same line goes to a log that has an entry and to one that has none, as the two could
        // go wrong differently: one by a changed entry, the other by an added one.
        tracker.ingestClaude(line, claudeLog, at(50));
        tracker.ingestClaude(line, agentLog, at(50));
        EXPECT_EQ(tracker, before) << line;
    }
    // A missing brace, a brace too many, a list at the top and a comma before the closing brace.
    // Each would end the running task if it were applied.
    const std::vector<std::string> codexLines = {
        R"({"timestamp":"2025-06-01T10:00:09.000Z","type":"event_msg","payload":{"type":"task_complete"})",
        R"({"timestamp":"2025-06-01T10:00:09.000Z","type":"event_msg","payload":{"type":"task_complete"}}})",
        R"([{"type":"event_msg","payload":{"type":"task_complete"}}])",
        R"({"type":"event_msg","payload":{"type":"task_complete"},})",
    };
    for (const std::string &line : codexLines) {
        tracker.ingestCodex(line, codexLog, at(50));
        EXPECT_EQ(tracker, before) << line;
    }
    // The line is stamped 9 and comes after all the bad ones, which shows that they leave nothing
    // behind that blocks the log.
    tracker.ingestClaude(assistant(9, R"("end_turn")"), claudeLog, at(50));
    EXPECT_FALSE(tracker.entries.value(claudeLog).working) << "a later good line is applied";
}

TEST(AwakeSessionTracker, BackgroundLogs) {
    // Hides the Case of the file's other tables inside this test. `listedAs` is about the session
    // list and `background` about the entry, as a background log can have an entry without being
    // listed.
    struct Case {
        const char *name;
        QString path;
        std::vector<std::string> lines;
        std::optional<QString> listedAs; // the session's phrase, none: not listed
        bool background;
    };
    // The builder already writes "isSidechain":false, so this line holds the member twice, with
    // true at the end, and must count as a sidechain line.
    const std::string sidechainPrompt = prompt(1, R"("Look around")", R"(,"isSidechain":true)");
    // A background log is listed only while it works, with a prefix to its phrase. One sidechain
    // line makes a log a background log for good: the later line with false does not turn it back.
    // In a path, "agent-" counts only at the start of the file's name, not in a folder's.
    const Case cases[] = {
        {"a subagent log while working", subagentLog, {prompt(1)}, "Background agent · Thinking", true},
        {"an agent- log while working",
         agentLog,
         {prompt(1), assistant(2, R"("tool_use")", toolUse("WebFetch"))},
         "Background agent · Looking something up",
         true},
        {"after its turn ends", subagentLog, {prompt(1), assistant(2, R"("end_turn")")}, std::nullopt, true},
        {"after one of its tool results", agentLog, {prompt(1), toolResult(2)}, std::nullopt, true},
        {"a foreground log", claudeLog, {prompt(1)}, "Thinking", false},
        {"a file named agent- elsewhere in the path is foreground",
         "/home/me/.claude/projects/agent-x/0a1b.jsonl",
         {prompt(1)},
         "Thinking",
         false},
        {"one sidechain line, for good",
         claudeLog,
         {sidechainPrompt, prompt(2, R"("Go on")", R"(,"isSidechain":false)")},
         "Background agent · Thinking",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AwakeSessionTracker tracker;
        for (const std::string &line : c.lines)
            tracker.ingestClaude(line, c.path, at(3));
        EXPECT_EQ(tracker.entries.value(c.path).background, c.background);
        // Well within every age limit, so a missing session is due to the background rule and not
        // to its age.
        const QList<AwakeSession> sessions = tracker.sessions(at(10), {});
        if (c.listedAs) {
            ASSERT_EQ(sessions.size(), 1);
            EXPECT_EQ(sessions.at(0).doing, *c.listedAs);
            EXPECT_EQ(sessions.at(0).state, State::working);
        } else {
            EXPECT_TRUE(sessions.isEmpty());
        }
    }
    // In a foreground log a tool result keeps the turn working. In a background log it ends the
    // work under the phrase "Between steps", and the next prompt or assistant line has to start it
    // again.
    AwakeSessionTracker tracker;
    tracker.ingestClaude(prompt(1), subagentLog, at(1));
    tracker.ingestClaude(toolResult(2), subagentLog, at(2));
    EXPECT_EQ(tracker.entries.value(subagentLog),
              entry(Tool::claude, "web-app", false, "Between steps", 2, 2, std::nullopt, true));
}

TEST(AwakeSessionTracker, CodexLines) {
    // The payload has a timestamp of its own, which is no date here. The outer one counts, so the
    // entry starts at 0 even though its batch comes at 50.
    const std::string meta =
        codex(0, "session_meta", R"({"id":"s1","timestamp":"x","cwd":"/home/me/src/api","originator":"codex_cli"})");
    const auto codexEntry = [](const char *project, bool working, const char *doing, double since, double lastLine,
                               std::optional<double> token = std::nullopt) {
        return entry(Tool::codex, project, working, doing, since, lastLine, token);
    };
    const std::vector<Case> cases = {
        {"a session's first line names the project", {{meta, 50}}, codexEntry("api", false, "Turn ended", 0, 0)},
        {"without it the dated folder names it",
         {{codexEvent(3, "task_started"), 50}},
         codexEntry("01", true, "Working", 3, 3)},
        {"a second start while working keeps since",
         {{codexEvent(3, "task_started"), 3}, {codexEvent(8, "task_started"), 8}},
         codexEntry("01", true, "Working", 3, 8)},
        {"a user message", {{meta, 0}, {codexEvent(4, "user_message"), 4}}, codexEntry("api", true, "Working", 4, 4)},
        {"a finished task",
         {{codexEvent(3, "task_started"), 3}, {codexEvent(9, "task_complete"), 9}},
         codexEntry("01", false, "Turn ended", 9, 9)},
        {"an aborted turn",
         {{codexEvent(3, "task_started"), 3}, {codexEvent(9, "turn_aborted"), 9}},
         codexEntry("01", false, "Stopped by you", 9, 9)},
        {"a token count",
         {{codexEvent(3, "task_started"), 3}, {codexEvent(6, "token_count"), 6}},
         codexEntry("01", true, "Working", 3, 6, 6)},
        {"a response item for a new log creates nothing",
         {{codex(3, "response_item", R"({"type":"message","role":"assistant"})"), 9}},
         std::nullopt},
        {"a response item touches a known log at the batch's time",
         {{meta, 0}, {codex(100, "response_item", R"({"type":"reasoning"})"), 20}},
         codexEntry("api", false, "Turn ended", 0, 20)},
        {"a response item never moves the last line back",
         {{codexEvent(30, "task_started"), 30}, {codex(100, "response_item", R"({"type":"reasoning"})"), 20}},
         codexEntry("01", true, "Working", 30, 30)},
        {"another event touches a known log",
         {{meta, 0}, {codexEvent(12, "agent_message"), 50}},
         codexEntry("api", false, "Turn ended", 0, 12)},
        {"another event creates nothing", {{codexEvent(12, "agent_message"), 50}}, std::nullopt},
        {"a payload without a type touches",
         {{meta, 0}, {codex(12, "event_msg", R"({"type":null})"), 50}},
         codexEntry("api", false, "Turn ended", 0, 12)},
        {"no payload object", {{codex(12, "event_msg", "null"), 50}}, std::nullopt},
        {"a session_meta without a usable working folder",
         {{codex(2, "session_meta", R"({"cwd":null})"), 50}, {codex(3, "session_meta", R"({"cwd":""})"), 50}},
         codexEntry("01", false, "Turn ended", 2, 3)},
        {"the marker elsewhere than the top-level type",
         {{R"({"timestamp":")" + stamp(4) + R"(","kind":{"type":"event_msg"},"payload":{"type":"task_started"}})", 50}},
         codexEntry("01", true, "Working", 4, 4)},
        {"a line without markers",
         {{R"({"timestamp":"x","type":"turn_context","payload":{"type":"task_started"}})", 5}},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AwakeSessionTracker tracker;
        for (const Line &line : c.lines)
            tracker.ingestCodex(line.bytes, codexLog, at(line.now));
        if (c.expected) {
            EXPECT_EQ(tracker.entries.value(codexLog), *c.expected);
        } else {
            EXPECT_TRUE(tracker.entries.isEmpty());
        }
    }

    // The first line alone already makes a finished session, though no turn has run. It is listed
    // for two hours, with 7200 seconds still inside the limit and one millisecond more outside it.
    AwakeSessionTracker onlyMeta;
    onlyMeta.ingestCodex(meta, codexLog, at(0));
    ASSERT_EQ(onlyMeta.sessions(at(7200), {}).size(), 1);
    EXPECT_EQ(onlyMeta.sessions(at(7200), {}).at(0).state, State::finished);
    EXPECT_EQ(onlyMeta.sessions(at(7200), {}).at(0).doing, "Turn ended");
    EXPECT_TRUE(onlyMeta.sessions(at(7200.001), {}).isEmpty());
}

// The last line is at 10, and the ages count from there. A working session stays so for 5400
// seconds, the limit included. After that it counts as ended and stays listed until 12600 seconds,
// which is two hours more.
TEST(AwakeSessionTracker, SessionStatesByAge) {
    AwakeSessionTracker tracker;
    tracker.ingestClaude(prompt(0), claudeLog, at(0));
    tracker.ingestClaude(assistant(10, R"("tool_use")", toolUse("Task")), claudeLog, at(10));
    struct Case {
        double now;
        std::optional<State> state;
        QString doing;
        double since;
    };
    const QString silent = QStringLiteral("Nothing written for 90 minutes");
    // Once ended, the session counts from its last line at 10 and no longer from the prompt at 0,
    // and the phrase gives the silence as the reason.
    const Case cases[] = {
        {10 + 5400, State::working, "Running an agent", 0},
        {10 + 5400.001, State::ended, silent, 10},
        {10 + 5401, State::ended, silent, 10},
        {10 + 12600, State::ended, silent, 10},
        {10 + 12601, std::nullopt, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        const QList<AwakeSession> sessions = tracker.sessions(at(c.now), {});
        if (!c.state) {
            EXPECT_TRUE(sessions.isEmpty());
            continue;
        }
        ASSERT_EQ(sessions.size(), 1);
        const AwakeSession expected{claudeLog, Tool::claude, "web-app", *c.state, c.doing, at(c.since), at(10), false};
        EXPECT_EQ(sessions.at(0), expected);
    }

    // An ended turn follows the other rule: it is finished at once and stays listed for 7200
    // seconds from its end at 20.
    tracker.ingestClaude(assistant(20, R"("end_turn")"), claudeLog, at(20));
    EXPECT_EQ(tracker.sessions(at(20 + 7200), {}).size(), 1);
    EXPECT_EQ(tracker.sessions(at(20 + 7200), {}).at(0).state, State::finished);
    EXPECT_TRUE(tracker.sessions(at(20 + 7201), {}).isEmpty());
    // A log in the ignored set is still listed and only marked, so the page can offer to wait for
    // it again.
    EXPECT_TRUE(tracker.sessions(at(20), {claudeLog}).at(0).ignored);
}

// The order goes by the start of the state, across both tools and whatever the order of arrival.
// Two sessions share the time 40 and may come either way round, so only their times are compared.
TEST(AwakeSessionTracker, SessionsComeLatestSinceFirst) {
    AwakeSessionTracker tracker;
    tracker.ingestClaude(prompt(20), "/p/-a-one/1.jsonl", at(20));
    tracker.ingestClaude(prompt(40), "/p/-a-two/2.jsonl", at(40));
    tracker.ingestCodex(codexEvent(30, "task_started"), codexLog, at(30));
    tracker.ingestClaude(prompt(40), "/p/-a-three/3.jsonl", at(40));
    const QList<AwakeSession> sessions = tracker.sessions(at(60), {});
    ASSERT_EQ(sessions.size(), 4);
    EXPECT_EQ(sessions.at(0).since, at(40));
    EXPECT_EQ(sessions.at(1).since, at(40));
    EXPECT_EQ(sessions.at(2).id, codexLog);
    EXPECT_EQ(sessions.at(2).tool, Tool::codex);
    EXPECT_EQ(sessions.at(3).id, "/p/-a-one/1.jsonl");
}

// The last activity is the latest line or token among the logs that are not ignored and whose tool
// is watched. If none is left there is no time at all, not a zero one.
TEST(AwakeSessionTracker, LastActivityAndPruning) {
    AwakeSessionTracker tracker;
    EXPECT_EQ(tracker.lastActivity({}), std::nullopt);
    tracker.ingestClaude(prompt(10), claudeLog, at(10));
    tracker.ingestCodex(codexEvent(20, "task_started"), codexLog, at(20));
    tracker.ingestCodex(codexEvent(25, "token_count"), codexLog, at(25));
    EXPECT_EQ(tracker.lastActivity({}), at(25));
    // With the Codex log ignored, its times at 20 and 25 drop out and the prompt at 10 is the
    // latest.
    EXPECT_EQ(tracker.lastActivity({codexLog}), at(10));
    EXPECT_EQ(tracker.lastActivity({codexLog, claudeLog}), std::nullopt);
    EXPECT_EQ(tracker.lastActivity({}, {Tool::claude}), at(10)) << "only the watched tools";
    EXPECT_EQ(tracker.lastActivity({claudeLog}, {Tool::claude}), std::nullopt);

    // A token time later than the last line counts.
    tracker.entries[codexLog].lastToken = at(90);
    EXPECT_EQ(tracker.lastActivity({}), at(90));

    // An entry goes once its last line is a full day old. At 86399 seconds the Claude Code log
    // stays, at 86400 it goes. The Codex log, with its last line at 25, is then 15 seconds short
    // of a day.
    tracker.prune(at(10 + 86399));
    EXPECT_EQ(tracker.entries.size(), 2);
    tracker.prune(at(10 + 86400));
    EXPECT_EQ(tracker.entries.keys(), QStringList{codexLog});
    tracker.prune(at(0)); // a last line after now stays
    EXPECT_EQ(tracker.entries.size(), 1);
}

TEST(AwakeSessionTracker, ProjectNamesPhrasesAndTimes) {
    // The name is the last part of the folder's name that is not empty when it is cut at the
    // hyphens, so "trailing-" gives "trailing". A name of hyphens alone has no such part and is
    // kept whole. Without a folder the name is empty, and for a file at the root it is "/".
    const std::pair<const char *, const char *> projects[] = {
        {"/home/me/.claude/projects/-home-me-src-web-app/s.jsonl", "app"},
        {"/home/me/.codex/sessions/2025/06/01/rollout.jsonl", "01"},
        {"/p/---/s.jsonl", "---"},
        {"/p/plain/s.jsonl", "plain"},
        {"/p/trailing-/s.jsonl", "trailing"},
        {"s.jsonl", ""},
        {"/s.jsonl", "/"},
    };
    for (const auto &[path, name] : projects)
        EXPECT_EQ(AwakeSessionTracker::projectName(path), name) << path;

    // The names must match exactly, including case: "bash" is not "Bash" and gets the general
    // phrase, as does a tool that is not in the list.
    const std::pair<const char *, const char *> phrases[] = {
        {"Bash", "Running a command"},
        {"Edit", "Editing files"},
        {"MultiEdit", "Editing files"},
        {"Write", "Editing files"},
        {"NotebookEdit", "Editing files"},
        {"Read", "Reading"},
        {"Grep", "Reading"},
        {"Glob", "Reading"},
        {"Task", "Running an agent"},
        {"Agent", "Running an agent"},
        {"WebSearch", "Looking something up"},
        {"WebFetch", "Looking something up"},
        {"bash", "Working"},
        {"TodoWrite", "Working"},
    };
    for (const auto &[name, phrase] : phrases)
        EXPECT_EQ(AwakeSessionTracker::doingPhrase(name), phrase) << name;

    EXPECT_EQ(AwakeSessionTracker::parseTime("2025-06-01T09:30:12.345Z"),
              QDateTime::fromString("2025-06-01T09:30:12.345Z", Qt::ISODateWithMs));
    // 11:30 at +02:00 is 09:30 UTC. The comparison is between instants, so the offset itself need
    // not be kept.
    EXPECT_EQ(AwakeSessionTracker::parseTime("2025-06-01T11:30:12.345+02:00"),
              QDateTime::fromString("2025-06-01T09:30:12.345Z", Qt::ISODateWithMs));
    // In turn: no fraction, a space in place of the T, no zone, and nothing at all. Each gives no
    // time, and the caller then takes the batch's time.
    for (const char *bad : {"2025-06-01T09:30:12Z", "2025-06-01 09:30:12.345Z", "2025-06-01T09:30:12.345", ""})
        EXPECT_EQ(AwakeSessionTracker::parseTime(bad), std::nullopt) << bad;
}

// Calls the step for assistant lines directly, on an entry whose turn has ended, to check it apart
// from any JSON.
TEST(AwakeSessionTracker, NoteAssistantRaisesTheLastLineBeforeTheToken) {
    Entry e = entry(Tool::claude, "p", false, "Turn ended", 0, 0);
    // No stop reason means that the turn goes on, so the ended entry works again from 5. The last
    // tool name, "Read", gives the phrase.
    AwakeSessionTracker::noteAssistant(e, std::nullopt, {"Bash", "Read"}, at(5));
    EXPECT_EQ(e, entry(Tool::claude, "p", true, "Reading", 5, 5, 5));
    // Running out of tokens ends the turn just as "end_turn" does, and all three times move to 6.
    AwakeSessionTracker::noteAssistant(e, std::string_view("max_tokens"), {}, at(6));
    EXPECT_EQ(e, entry(Tool::claude, "p", false, "Turn ended", 6, 6, 6));
}
