/*
 * Generates session logs in the formats of Claude Code and Codex, with sizes and contents drawn
 * from a seed. generate() shares a byte total out among the files by random weights, and
 * writeLog() has a Session or CodexSession append lines until its share is reached. All sessions
 * of a run draw from one Writer, so adding, dropping or moving a draw changes everything generated
 * after it. Text is pasted into the JSON without an escaping step, so each piece must already be
 * escaped.
 */
#include "ClaudeCorpusGenerator.h"

#include "usage/ClaudeProjectFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace tarnwick::bench {

namespace {

// Plain lower-case words without quotes or backslashes: they go unescaped into JSON strings, and
// also into file paths and branch names.
const char *const words[] = {
    "the",    "parser",   "reads",   "each",      "line",    "of",       "session", "log",     "and",     "folds",
    "tokens", "into",     "state",   "function",  "returns", "value",    "test",    "fails",   "because", "buffer",
    "chunk",  "offset",   "file",    "error",     "handle",  "cache",    "build",   "compile", "warning", "fix",
    "update", "refactor", "module",  "interface", "class",   "method",   "thread",  "worker",  "queue",   "lock",
    "memory", "pointer",  "string",  "vector",    "map",     "iterator", "range",   "result",  "option",  "config",
    "import", "export",   "request", "response",  "server",  "client",   "timeout", "retry",   "branch",  "commit",
};

// The order counts: a main session picks from the first two, a subagent from all three.
const char *const models[] = {"claude-sonnet-4-20250514", "claude-opus-4-1-20250805", "claude-3-5-haiku-20241022"};
// A small corpus uses only the front of this list; see projectCount in generate().
const char *const projects[] = {"app",     "api",    "web",      "infra",  "tools", "docs",    "mobile",
                                "backend", "engine", "frontend", "cli",    "sdk",   "scripts", "data",
                                "ml",      "site",   "plugins",  "server", "core",  "lab"};

// The source of all random choices in the text. A seed repeats its output within one build, but
// the standard leaves the algorithms of the distributions to the library, so another standard
// library may give other text.
class Writer {
public:
    explicit Writer(std::uint64_t seed)
        : random_(seed) {}

    std::uint64_t next() { return random_(); }
    // Both ends are included: between(0, 3) can give 0, 1, 2 or 3.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    // A size drawn from a log-normal spread around `median`, within [low, high].
    int sizeAround(double median, double spread, int low, int high) {
        // The logarithm of the median is the mean of the underlying normal distribution, so half
        // the draws lie below `median`, which must be above 0. With a median of 160 and a spread
        // of 1.0, one standard deviation up is 160 * e, about 435.
        const double value = std::lognormal_distribution<double>(std::log(median), spread)(random_);
        return std::clamp(static_cast<int>(value), low, high);
    }

    std::string uuid() {
        static const char hex[] = "0123456789abcdef";
        std::string id(36, '-');
        for (int i = 0; i < 36; ++i) {
            // The string starts as 36 dashes, and skipping these four places leaves the usual
            // 8-4-4-4-12 grouping. The other 32 are plain random hex digits, with no version or
            // variant set.
            if (i == 8 || i == 13 || i == 18 || i == 23)
                continue;
            id[std::size_t(i)] = hex[next() & 15];
        }
        return id;
    }

    // The prefix and 24 letters or digits. An empty prefix gives the 24 alone, which serves for
    // commit hashes and agent names.
    std::string idOf(const char *prefix) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string id = prefix;
        for (int i = 0; i < 24; ++i)
            id += alphabet[next() % 62];
        return id;
    }

    // JSON-escaped prose of about `bytes` bytes: words, punctuation, line breaks, quotes and now and then a
    // character outside ASCII.
    void prose(std::string &out, int bytes) {
        // The length is tested before each word, so the text runs over by at most one word and
        // what follows it. `bytes` is added to what `out` already holds, so callers can append to
        // a line they have begun.
        const std::size_t end = out.size() + std::size_t(bytes);
        while (out.size() < end) {
            out += words[next() % std::size(words)];
            // Of 40 outcomes, five give something special and 35 a plain space. The escapes are
            // written as backslash sequences, so a line break in the prose never ends the log
            // line.
            const auto r = next() % 40;
            if (r == 0)
                out += "\\n\\n";
            else if (r == 1)
                out += ". ";
            else if (r == 2)
                out += " \\\"quoted\\\" ";
            else if (r == 3)
                out += " caf\xc3\xa9 ";
            else if (r == 4)
                out += " `code` ";
            else
                out += ' ';
        }
    }

    // JSON-escaped source text of about `bytes` bytes, numbered the way the file-reading tool numbers lines.
    void code(std::string &out, int bytes) {
        const std::size_t end = out.size() + std::size_t(bytes);
        int line = 1;
        while (out.size() < end) {
            char number[16];
            // Right-aligned in six columns; 16 bytes hold any int with its terminator.
            std::snprintf(number, sizeof number, "%6d", line++);
            out += number;
            out += "\xe2\x86\x92"; // the arrow after the line number
            const int indent = int(next() % 4);
            for (int i = 0; i < indent; ++i)
                out += "    ";
            // The two outcomes left, 4 and 5, share the last branch, so that statement comes twice
            // as often as each of the others.
            const auto r = next() % 6;
            if (r == 0)
                out += "if (value == nullptr) {";
            else if (r == 1)
                out += "return std::make_unique<Worker>(queue, \\\"name\\\");";
            else if (r == 2)
                out += "}";
            else if (r == 3)
                out += "// keeps the offset past the last line feed\\t(see below)";
            else
                out += "const auto result = parser.parse(buffer.data(), buffer.size());";
            // A backslash and an n, not a line feed: a real one would split the JSON record and
            // upset the line counts in write().
            out += "\\n";
        }
    }

    std::string timestamp(std::int64_t &clock) {
        // Each stamp moves the caller's clock on by 1.000 to 40.999 seconds, so stamps taken in
        // turn from one clock move forward.
        clock += between(1, 40) * 1000 + between(0, 999);
        const std::int64_t seconds = clock / 1000;
        char text[40];
        // The clock counts milliseconds. A value of 90,061,500 is 90,061 seconds, one day and
        // 3,661 seconds, and is printed as day 02, 01:01:01.500. Days wrap after 28, which keeps
        // the date valid however long the log grows.
        std::snprintf(text, sizeof text, "2025-07-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                      static_cast<long long>(1 + (seconds / 86400) % 28), static_cast<long long>((seconds / 3600) % 24),
                      static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60),
                      static_cast<long long>(clock % 1000));
        return text;
    }

private:
    std::mt19937_64 random_;
};

// The lines of one session log, written until it holds `bytes` bytes.
class Session {
public:
    Session(Writer &writer, std::string sessionId, std::string cwd, std::optional<std::string> agentId,
            bool shortLines = false)
        : w_(writer)
        , short_(shortLines)
        , sessionId_(std::move(sessionId))
        , cwd_(std::move(cwd))
        , agentId_(std::move(agentId)) {
        // Subagents may also draw the third model; main sessions choose between the first two.
        model_ = models[w_.next() % (agentId_ ? 3 : 2)];
        // A start within the first 20 days leaves at least eight before the day number wraps.
        clock_ = std::int64_t(w_.between(0, 20 * 86400)) * 1000;
    }

    // Opens a record and leaves its braces open for the caller to add fields; tail() closes it. A
    // null type leaves the field out, for lines that write it further on.
    std::string header(const char *type, bool withParent = true) {
        std::string line = "{\"parentUuid\":";
        // The first line of a log has no parent yet and says null.
        line += withParent && !parent_.empty() ? "\"" + parent_ + "\"" : std::string("null");
        line += ",\"isSidechain\":";
        line += agentId_ ? "true" : "false";
        line += ",\"userType\":\"external\",\"cwd\":\"" + cwd_ + "\",\"sessionId\":\"" + sessionId_ +
                "\",\"version\":\"1.0.83\",\"gitBranch\":\"" + branch_ + "\"";
        if (agentId_)
            line += ",\"agentId\":\"" + *agentId_ + "\"";
        if (type != nullptr) {
            line += ",\"type\":\"";
            line += type;
            line += "\"";
        }
        return line;
    }

    std::string tail() {
        // The new id becomes the parent of the next line, which chains the records. The header
        // must therefore be built before tail() runs, or the line would name itself as its parent.
        parent_ = w_.uuid();
        return ",\"uuid\":\"" + parent_ + "\",\"timestamp\":\"" + w_.timestamp(clock_) + "\"}\n";
    }

    std::string usage() {
        const int created = w_.chance(0.3) ? w_.between(100, 30000) : 0;
        // The one-hour part is taken out of the tokens created: with 1,000 created and 300 for an
        // hour, the five-minute part is 700, and the two add up to the total again.
        const int oneHour = created > 0 && w_.chance(0.4) ? w_.between(0, created) : 0;
        // Grows from message to message, as a cached conversation does, and stops at 180,000.
        cacheRead_ = std::min(cacheRead_ + w_.between(0, 4000), 180000);
        return ",\"usage\":{\"input_tokens\":" + std::to_string(w_.between(1, 12)) +
               ",\"cache_creation_input_tokens\":" + std::to_string(created) +
               ",\"cache_read_input_tokens\":" + std::to_string(cacheRead_) +
               ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" + std::to_string(created - oneHour) +
               ",\"ephemeral_1h_input_tokens\":" + std::to_string(oneHour) +
               "},\"output_tokens\":" + std::to_string(w_.between(1, 1500)) + ",\"service_tier\":\"standard\"}";
    }

    std::string prompt() {
        std::string line = header("user") + ",\"message\":{\"role\":\"user\",\"content\":\"";
        // The short setting lowers the median from 160 to 40 bytes and the cap from 6,000 to 300.
        w_.prose(line, short_ ? w_.sizeAround(40, 0.6, 4, 300) : w_.sizeAround(160, 1.0, 8, 6000));
        line += "\"}";
        return line + tail();
    }

    // One block of an assistant message: Claude Code writes each content block on its own line, with the
    // message's usage repeated.
    std::string assistant(const std::string &block) {
        // The message comes before "type" in assistant lines.
        std::string line = header(nullptr);
        // The ids and the usage come from newMessage(), which must have run before. Lines of one
        // message repeat them all, so adding up the usage of every line would count a message's
        // tokens several times.
        line += ",\"message\":{\"id\":\"" + messageId_ + "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"" +
                model_ + "\",\"content\":[" + block + "],\"stop_reason\":null,\"stop_sequence\":null" + usage_ +
                "},\"requestId\":\"" + requestId_ + "\",\"type\":\"assistant\"";
        return line + tail();
    }

    // Begins a new message: the blocks written until the next call share its id, request and
    // usage.
    void newMessage() {
        messageId_ = w_.idOf("msg_01");
        requestId_ = w_.idOf("req_011C");
        usage_ = usage();
    }

    std::string text() {
        std::string block = "{\"type\":\"text\",\"text\":\"";
        // Appended straight to the opened block, whose closing quote and brace are added on
        // return.
        w_.prose(block, short_ ? w_.sizeAround(60, 0.7, 4, 400) : w_.sizeAround(400, 1.0, 10, 8000));
        return assistant(block + "\"}");
    }

    std::string thinking() {
        std::string block = "{\"type\":\"thinking\",\"thinking\":\"";
        // Thinking keeps its size in a log of short lines; write() draws it less often there
        // instead.
        w_.prose(block, w_.sizeAround(700, 0.9, 40, 9000));
        block += "\",\"signature\":\"";
        for (int i = 0; i < 300; ++i)
            block += char('A' + w_.next() % 26);
        return assistant(block + "\"}");
    }

    // A tool call and, on the next line, its result.
    std::string toolRound() {
        // The repeated names are weights: of 11 entries Read has three and Bash two.
        static const char *const tools[] = {"Read", "Read", "Read",  "Edit",      "Bash", "Bash",
                                            "Grep", "Glob", "Write", "TodoWrite", "Task"};
        const std::string tool = tools[w_.next() % std::size(tools)];
        // Ties the call, its progress lines and its result together.
        const std::string id = w_.idOf("toolu_01");
        const std::string path =
            cwd_ + "/src/" + words[w_.next() % std::size(words)] + "/" + words[w_.next() % std::size(words)] + ".cpp";
        std::string input;
        if (tool == "Read")
            input = "{\"file_path\":\"" + path + "\"}";
        else if (tool == "Edit")
            input = "{\"file_path\":\"" + path + "\",\"old_string\":\"return 0;\",\"new_string\":\"return result;\"}";
        else if (tool == "Write")
            input = "{\"file_path\":\"" + path + "\",\"content\":\"#pragma once\\n\"}";
        else if (tool == "Grep")
            input = "{\"pattern\":\"parseNewLines\",\"path\":\"" + cwd_ + "/src\",\"output_mode\":\"content\"}";
        else if (tool == "Glob")
            input = "{\"pattern\":\"**/*.cpp\"}";
        else if (tool == "Bash")
            input = "{\"command\":\"cmake --build build -j 8 && ctest\",\"description\":\"Build and test\"}";
        else
            input = "{\"description\":\"Review\",\"prompt\":\"Look at the reader\"}";
        // Built before the result, so that the result's parent is this call or the last progress
        // line after it.
        std::string lines = assistant("{\"type\":\"tool_use\",\"id\":\"" + id + "\",\"name\":\"" + tool +
                                      "\",\"input\":" + input + "}");

        // Progress lines appear only in the short setting, from none to four of them for a call.
        if (short_) {
            const int updates = w_.between(0, 4);
            for (int i = 0; i < updates; ++i)
                lines += progress(id);
        }
        // The result, with the tool's own copy of what it returned.
        const bool failed = w_.chance(0.04);
        // Kept apart from the line because Read and Bash write it twice. Reads are the largest,
        // with a median of 6,000 bytes and a cap of 120,000.
        std::string content;
        if (short_) {
            w_.prose(content, w_.sizeAround(60, 0.8, 4, 600));
        } else if (tool == "Read") {
            w_.code(content, w_.sizeAround(6000, 1.1, 200, 120000));
        } else if (tool == "Bash") {
            w_.prose(content, w_.sizeAround(1200, 1.3, 20, 60000));
        } else {
            w_.prose(content, w_.sizeAround(200, 0.8, 10, 4000));
        }
        std::string line = header("user") + ",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"" + id +
                           "\",\"type\":\"tool_result\",\"content\":\"" + content + "\"" +
                           (failed ? ",\"is_error\":true" : "") + "}]}";
        // Short lines go without the second copy; this empty branch keeps them out of the two
        // below.
        if (short_) {
        } else if (tool == "Read") {
            // The content appears a second time, so a result of 6,000 bytes makes a line of over
            // 12,000. The line count is an estimate at 60 bytes a line: 100 for those 6,000.
            line += ",\"toolUseResult\":{\"type\":\"text\",\"file\":{\"filePath\":\"" + path + "\",\"content\":\"" +
                    content + "\",\"numLines\":" + std::to_string(content.size() / 60) +
                    ",\"startLine\":1,\"totalLines\":" + std::to_string(content.size() / 60) + "}}";
        } else if (tool == "Bash") {
            // The same content again as the command's output. Tools other than Read and Bash get
            // no copy.
            line += ",\"toolUseResult\":{\"stdout\":\"" + content + "\",\"stderr\":\"\",\"interrupted\":false}";
        }
        return lines + line + tail();
    }

    // A progress line of a running tool, between its call and its result.
    std::string progress(const std::string &toolUseId) {
        // Carries a parent and an id like a message, so it takes its place in the chain between
        // the call and the result.
        std::string line = header("progress") + ",\"data\":{\"type\":\"bash_progress\",\"output\":\"";
        w_.prose(line, w_.between(8, 60));
        return line + "\",\"elapsedTimeSeconds\":" + std::to_string(w_.between(1, 90)) + "},\"toolUseID\":\"" +
               toolUseId + "\"" + tail();
    }

    std::string summary() {
        std::string line = "{\"type\":\"summary\",\"summary\":\"";
        w_.prose(line, w_.between(20, 80));
        // Summaries have neither header() nor tail(): they leave the parent and the clock as they
        // were, and the leaf id is a new one that no other line bears.
        return line + "\",\"leafUuid\":\"" + w_.uuid() + "\"}\n";
    }

    std::string title() {
        // Outside the chain like a summary, but naming its session.
        std::string line = "{\"type\":\"custom-title\",\"customTitle\":\"";
        w_.prose(line, w_.between(10, 40));
        return line + "\",\"sessionId\":\"" + sessionId_ + "\"}\n";
    }

    std::string system() {
        // Unlike summaries and titles, this one goes through header() and tail(), so the next line
        // has it as its parent.
        std::string line = header("system") + ",\"subtype\":\"informational\",\"content\":\"";
        w_.prose(line, w_.between(30, 200));
        return line + "\",\"isMeta\":false,\"level\":\"info\"" + tail();
    }

    std::string snapshot() {
        // Drawn once because both places must show the same id. A snapshot moves the clock on but
        // leaves the parent alone.
        const std::string id = w_.uuid();
        return "{\"type\":\"file-history-snapshot\",\"messageId\":\"" + id + "\",\"snapshot\":{\"messageId\":\"" + id +
               "\",\"trackedFileBackups\":{},\"timestamp\":\"" + w_.timestamp(clock_) +
               "\"},\"isSnapshotUpdate\":false}\n";
    }

    // Writes lines until the file holds about `bytes` bytes; returns the lines written.
    std::int64_t write(std::FILE *file, std::int64_t bytes) {
        // The size is tested between blocks, never within one, so a file ends somewhat above
        // `bytes`; even with 0 it gets its opening lines.
        std::int64_t written = 0;
        std::int64_t lines = 0;
        // Counting line feeds gives the number of records, since those within the text are
        // escaped. One call may bring several lines, as a tool round does.
        const auto put = [&](const std::string &text) {
            if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
                throw std::runtime_error("cannot write the corpus");
            written += std::int64_t(text.size());
            lines += std::count(text.begin(), text.end(), '\n');
        };
        // A subagent's log starts directly with its prompt.
        if (!agentId_) {
            put(summary());
            put(snapshot());
        }
        put(prompt());
        while (written < bytes) {
            // About one turn in fifty draws a branch anew, which then holds for all later lines
            // until the next draw.
            if (w_.chance(0.02))
                branch_ = w_.chance(0.5) ? "main" : "feature/" + std::string(words[w_.next() % std::size(words)]);
            // Has to come before the blocks of this turn, which take their ids and usage from it.
            newMessage();
            if (w_.chance(short_ ? 0.05 : 0.3))
                put(thinking());
            if (w_.chance(0.6))
                put(text());
            // Up to three tool rounds belong to the same message; they stop early once the size is
            // reached.
            const int rounds = w_.between(0, 3);
            for (int i = 0; i < rounds && written < bytes; ++i)
                put(toolRound());
            // Of 100 outcomes, 12 give a prompt, two a system line, one a title and two a
            // snapshot; after the other 83 the next message follows at once. In a subagent's log
            // the shares of titles and snapshots add nothing.
            const auto r = w_.next() % 100;
            if (r < 12)
                put(prompt());
            else if (r < 14)
                put(system());
            else if (r < 15 && !agentId_)
                put(title());
            else if (r < 17 && !agentId_)
                put(snapshot());
        }
        return lines;
    }

private:
    // Held by reference, so the Writer must outlive the session.
    Writer &w_;
    bool short_ = false;
    std::string sessionId_;
    std::string cwd_;
    std::optional<std::string> agentId_;
    std::string model_;
    std::string branch_ = "main";
    // The id of the last line that went through tail(), empty before the first.
    std::string parent_;
    std::string messageId_;
    std::string requestId_;
    std::string usage_;
    int cacheRead_ = 0;
    // Milliseconds since the start of the month that timestamp() prints.
    std::int64_t clock_ = 0;
};

// The lines of one Codex session log, written until it holds `bytes` bytes.
class CodexSession {
public:
    CodexSession(Writer &writer, std::string cwd)
        : w_(writer)
        , cwd_(std::move(cwd)) {
        clock_ = std::int64_t(w_.between(0, 20 * 86400)) * 1000;
    }

    // Wraps a payload in the envelope that all Codex records share. Each call takes a stamp and so
    // moves the clock on.
    std::string line(const char *type, const std::string &payload) {
        return "{\"timestamp\":\"" + w_.timestamp(clock_) + "\",\"type\":\"" + type + "\",\"payload\":" + payload +
               "}\n";
    }

    std::string meta() {
        // The payload is built before line() runs, so the time inside it is earlier than the one
        // on the record.
        return line("session_meta", "{\"id\":\"" + w_.uuid() + "\",\"timestamp\":\"" + w_.timestamp(clock_) +
                                        "\",\"cwd\":\"" + cwd_ +
                                        "\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.36.0\","
                                        "\"instructions\":null,\"git\":{\"commit_hash\":\"" +
                                        w_.idOf("") + "\",\"branch\":\"main\"}}");
    }

    std::string turnContext() {
        return line("turn_context", "{\"cwd\":\"" + cwd_ +
                                        "\",\"approval_policy\":\"on-request\",\"sandbox_policy\":{\"mode\":"
                                        "\"workspace-write\"},\"model\":\"gpt-5-codex\",\"effort\":\"medium\","
                                        "\"summary\":\"auto\"}");
    }

    std::string event(const std::string &payload) { return line("event_msg", payload); }
    std::string item(const std::string &payload) { return line("response_item", payload); }

    std::string userTurn() {
        // The text is drawn once and written into two records, the model's input and the event for
        // the user interface.
        std::string text;
        w_.prose(text, w_.sizeAround(160, 1.0, 8, 4000));
        return event("{\"type\":\"task_started\",\"model_context_window\":272000}") +
               item("{\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"" + text +
                    "\"}]}") +
               event("{\"type\":\"user_message\",\"message\":\"" + text + "\",\"images\":[]}");
    }

    std::string reasoning() {
        std::string summary;
        w_.prose(summary, w_.sizeAround(200, 0.8, 20, 2000));
        std::string encrypted = "gAAAAA";
        // The length is drawn once, in the loop's first part; drawn in the condition it would
        // change at every step.
        for (int i = 0, n = w_.sizeAround(1500, 0.6, 200, 8000); i < n; ++i)
            encrypted += char('A' + w_.next() % 26);
        return event("{\"type\":\"agent_reasoning\",\"text\":\"" + summary + "\"}") +
               item("{\"type\":\"reasoning\",\"summary\":[{\"type\":\"summary_text\",\"text\":\"" + summary +
                    "\"}],\"content\":null,\"encrypted_content\":\"" + encrypted + "\"}");
    }

    std::string shell() {
        // The call and its output are matched by this id.
        const std::string id = w_.idOf("call_");
        std::string output;
        if (w_.chance(0.5))
            w_.code(output, w_.sizeAround(4000, 1.1, 100, 80000));
        else
            w_.prose(output, w_.sizeAround(800, 1.2, 20, 40000));
        // The arguments are a JSON object held in a JSON string, so their quotes carry one more
        // level of escaping, also around the working folder.
        return item("{\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"bash\\\","
                    "\\\"-lc\\\",\\\"sed -n 1,200p src/main.rs\\\"],\\\"workdir\\\":\\\"" +
                    cwd_ + "\\\"}\",\"call_id\":\"" + id + "\"}") +
               item("{\"type\":\"function_call_output\",\"call_id\":\"" + id + "\",\"output\":\"" + output + "\"}");
    }

    std::string tokens() {
        // Every count is an independent draw: the total is not the sum of the other counts, and
        // the overall usage is not built up from the last one.
        const auto usage = [&] {
            return "{\"input_tokens\":" + std::to_string(w_.between(1000, 90000)) +
                   ",\"cached_input_tokens\":" + std::to_string(w_.between(0, 80000)) +
                   ",\"output_tokens\":" + std::to_string(w_.between(10, 4000)) +
                   ",\"reasoning_output_tokens\":" + std::to_string(w_.between(0, 2000)) +
                   ",\"total_tokens\":" + std::to_string(w_.between(1000, 95000)) + "}";
        };
        return event("{\"type\":\"token_count\",\"info\":{\"total_token_usage\":" + usage() +
                     ",\"last_token_usage\":" + usage() +
                     ",\"model_context_window\":272000},\"rate_limits\":{\"primary\":{\"used_percent\":12.0,"
                     "\"window_minutes\":300,\"resets_in_seconds\":4000},\"secondary\":{\"used_percent\":3.0,"
                     "\"window_minutes\":10080,\"resets_in_seconds\":400000}}}");
    }

    std::string answer() {
        // Written twice like the user's text, as an event and as a response item.
        std::string text;
        w_.prose(text, w_.sizeAround(400, 1.0, 10, 6000));
        return event("{\"type\":\"agent_message\",\"message\":\"" + text + "\"}") +
               item("{\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"" +
                    text + "\"}]}");
    }

    std::int64_t write(std::FILE *file, std::int64_t bytes) {
        std::int64_t written = 0;
        std::int64_t lines = 0;
        const auto put = [&](const std::string &text) {
            if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
                throw std::runtime_error("cannot write the corpus");
            written += std::int64_t(text.size());
            lines += std::count(text.begin(), text.end(), '\n');
        };
        // Written once and first, whatever the size asked for.
        put(meta());
        while (written < bytes) {
            put(turnContext());
            put(userTurn());
            const int steps = w_.between(1, 8);
            // Reaching the size stops further steps, but the answer, the token count and the
            // closing event still follow, so every turn in the file is complete.
            for (int i = 0; i < steps && written < bytes; ++i) {
                if (w_.chance(0.7))
                    put(reasoning());
                put(shell());
                put(tokens());
            }
            put(answer());
            put(tokens());
            // One turn in twenty ends as interrupted.
            put(event(w_.chance(0.05) ? "{\"type\":\"turn_aborted\",\"reason\":\"interrupted\"}"
                                      : "{\"type\":\"task_complete\",\"last_agent_message\":\"Done.\"}"));
        }
        return lines;
    }

private:
    Writer &w_;
    std::string cwd_;
    std::int64_t clock_ = 0;
};

// Log is any type whose write() takes an open file and a size and returns the lines written. The
// folder is created first, and a file already at the path is overwritten.
template <typename Log>
void writeLog(const QString &path, Log &session, std::int64_t bytes, ClaudeCorpusGenerator::Summary &summary) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The deleter closes the file also when write() throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "wb"),
                                                          &std::fclose);
    if (!file)
        throw std::runtime_error("cannot create " + path.toStdString());
    summary.lines += session.write(file.get(), bytes);
    // The position after writing from the start is the real size, which differs from the share
    // asked for, so the totals add up what was written.
    const std::int64_t size = std::ftell(file.get());
    summary.bytes += size;
    summary.largestFile = std::max(summary.largestFile, size);
    ++summary.files;
}

} // namespace

ClaudeCorpusGenerator::Summary ClaudeCorpusGenerator::generate(const Options &options) {
    Writer w(options.seed);
    Summary summary;
    const QString projectsDir = options.home + QStringLiteral("/.claude/projects");
    const int files = std::max(1, options.files);

    // Sizes skewed like real logs (a heavy tail), scaled to the total.
    std::mt19937_64 sizes(options.seed * 7919 + 1);
    // The sizes have their own generator, apart from the Writer's, so changes to how text is drawn
    // leave the shares of the files as they were.
    std::lognormal_distribution<double> spread(0, 1.3);
    std::vector<double> weights;
    double sum = 0;
    for (int i = 0; i < files; ++i) {
        // All weights are needed before the first file is written, because each share is total *
        // weight / sum: weights of 1 and 3 split 100 MB into 25 and 75.
        weights.push_back(spread(sizes));
        sum += weights.back();
    }

    // Some sessions have one to three subagent logs.
    const int projectCount = std::min<int>(int(std::size(projects)), std::max(1, files / 20));
    int index = 0;
    while (index < files) {
        // One project for every 20 files, from one up to the 20 names: 10 files use one project,
        // 100 use five and 400 or more use all. The second remainder limits the choice to the
        // front of the list.
        const QString project = QString::fromUtf8(projects[w.next() % std::size(projects) % std::size_t(projectCount)]);
        // One session in twenty works in a worktree below the project, which gives it another
        // working folder.
        const bool worktree = w.chance(0.05);
        const QString cwdPath = options.home + QStringLiteral("/code/") + project +
                                (worktree ? QStringLiteral("/.claude/worktrees/feature") : QString());
        const QString folder = projectsDir + QLatin1Char('/') + ClaudeProjectFolder::encodedFolderName(cwdPath);
        // The subagents of this session carry the same id and lie in a folder named after it.
        const std::string sessionId = w.uuid();
        const std::string cwd = cwdPath.toStdString();
        Session parent(w, sessionId, cwd, std::nullopt, options.shortLines);
        const QString parentPath =
            folder + QLatin1Char('/') + QString::fromStdString(sessionId) + QStringLiteral(".jsonl");
        writeLog(parentPath, parent, std::int64_t(double(options.totalBytes) * weights[std::size_t(index)] / sum),
                 summary);
        // Every file, main or subagent, uses up one weight, so `index` must advance once for each.
        ++index;
        const int subagents = w.chance(0.1) ? w.between(1, 3) : 0;
        // Subagents count towards the number of files, so the last session may get fewer than it
        // drew.
        for (int s = 0; s < subagents && index < files; ++s, ++index) {
            const std::string agent = w.idOf("").substr(0, 8);
            Session sub(w, sessionId, cwd, agent, options.shortLines);
            writeLog(folder + QLatin1Char('/') + QString::fromStdString(sessionId) +
                         QStringLiteral("/subagents/agent-") + QString::fromStdString(agent) + QStringLiteral(".jsonl"),
                     sub, std::int64_t(double(options.totalBytes) * weights[std::size_t(index)] / sum), summary);
            ++summary.subagentFiles;
        }
    }
    // Counted on disk, so project folders left there by an earlier run are included.
    summary.projects = int(QDir(projectsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());

    if (options.codexBytes > 0) {
        const int codexFiles = std::max(1, options.codexFiles);
        std::vector<double> codexWeights;
        double codexSum = 0;
        for (int i = 0; i < codexFiles; ++i) {
            // Continues the generator of the sizes above, so the number of Claude files also
            // affects how the Codex bytes are shared out.
            codexWeights.push_back(spread(sizes));
            codexSum += codexWeights.back();
        }
        // A summary of its own keeps the Codex files out of the main totals and out of the largest
        // file.
        Summary codex;
        for (int i = 0; i < codexFiles; ++i) {
            const QString project = QString::fromUtf8(projects[w.next() % std::size(projects)]);
            CodexSession session(w, (options.home + QStringLiteral("/code/") + project).toStdString());
            // The day runs through 1 to 28 and the hour through 0 to 23: file 30 gets day 03 and
            // hour 06. The id at the end keeps names apart when both repeat.
            const QString path =
                options.home + QStringLiteral("/.codex/sessions/2025/07/%1/rollout-2025-07-%1T%2-%3.jsonl")
                                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                   .arg(i % 24, 2, 10, QLatin1Char('0'))
                                   .arg(QString::fromStdString(w.uuid()));
            writeLog(path, session, std::int64_t(double(options.codexBytes) * codexWeights[std::size_t(i)] / codexSum),
                     codex);
        }
        summary.codexFiles = codex.files;
        summary.codexBytes = codex.bytes;
        summary.codexLines = codex.lines;
    }
    return summary;
}

std::string ClaudeCorpusGenerator::sampleLine(int kind, std::uint64_t seed) {
    Writer w(seed);
    // Everything is built anew from the seed, so the same kind and seed give the same line,
    // whatever was asked for before.
    Session session(w, w.uuid(), "/home/alice/code/app", std::nullopt);
    // Without this the lines of kinds 1 to 3 would have empty ids and no usage.
    session.newMessage();
    switch (kind) {
    case 0:
        return session.prompt();
    case 1:
        return session.text();
    case 2:
    case 3: {
        // Exactly two lines, since progress lines need the short setting. Kind 2 is the call up to
        // and including its line feed, kind 3 the result after it; asked for with the same seed,
        // they carry the same tool id.
        const std::string round = session.toolRound();
        const auto split = round.find('\n');
        return kind == 2 ? round.substr(0, split + 1) : round.substr(split + 1);
    }
    // Any other number, negative ones included, gives a summary line.
    default:
        return session.summary();
    }
}

} // namespace tarnwick::bench
