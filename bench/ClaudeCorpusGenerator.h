#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace tarnwick::bench {

// Writes a corpus of Claude Code session logs that looks like a busy machine's: under
// HOME/.claude/projects/<encoded project>/, one "<uuid>.jsonl" per session (and subagent logs in
// "<uuid>/subagents/agent-*.jsonl" for some), each line one of the kinds Claude Code writes: prompts,
// assistant text, thinking and tool calls with their usage (cache creation split into the one-hour and
// five-minute buckets), tool results carrying file contents and command output, summaries, titles,
// system lines and file-history snapshots. Log sizes are skewed like real ones: many small, a few large.
// Optionally Codex logs too: a session_meta line, then turns of turn context, user messages, reasoning, shell
// calls with their (large) output, assistant messages and token counts between task_started and task_complete.
class ClaudeCorpusGenerator {
public:
    struct Options {
        QString home;                          // the corpus goes under HOME/.claude/projects
        std::int64_t totalBytes = 500'000'000; // about this many bytes in all
        int files = 400;                       // logs in all, subagent logs included
        std::uint64_t seed = 1;
        // Logs of many short lines, as a session of quick tool calls writes them: small prompts and answers,
        // short tool results and progress lines between them.
        bool shortLines = false;
        // Codex logs besides: about this many bytes in all (none by default) in `codexFiles` logs under
        // HOME/.codex/sessions/<year>/<month>/<day>/rollout-*.jsonl.
        std::int64_t codexBytes = 0;
        int codexFiles = 40;
    };
    struct Summary {
        int files = 0;
        int subagentFiles = 0;
        int projects = 0;
        std::int64_t bytes = 0;
        std::int64_t lines = 0;
        std::int64_t largestFile = 0;
        int codexFiles = 0;
        std::int64_t codexBytes = 0;
        std::int64_t codexLines = 0;
    };

    // Throws std::runtime_error when a file cannot be written.
    static Summary generate(const Options &options);

    // One realistic line of the given session, for the microbenchmarks: kind 0 prompt, 1 assistant text with
    // usage, 2 tool call, 3 tool result with a file's content, 4 summary.
    static std::string sampleLine(int kind, std::uint64_t seed);
};

} // namespace tarnwick::bench
