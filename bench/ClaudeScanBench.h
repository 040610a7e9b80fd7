#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The Claude Code scan commands of tarnwick-bench:
//   claude-corpus HOME [--size-mb N] [--files N] [--seed N] [--short-lines] [--codex-mb N]
//                                  writes a generated corpus under HOME/.claude/projects (and, with --codex-mb,
//                                  Codex logs under HOME/.codex/sessions)
//   claude-scan HOME [--threads N] [--repeat N] [--chunk-kib N] [--part-kib N]
//                                  the whole first scan as the scanner runs it (file work, records, upload bodies,
//                                  everything released) with its memory, the cache then saved to
//                                  HOME/.cache/tarnwick-bench on a thread of its own as the scanner saves it after
//                                  the scan, then a bare simdjson pass over the same logs, and the ratio of the two
//                                  (also with the cache save's end, and of the part the upload waits for)
//   claude-rescan HOME [--threads N]
//                                  the scanner's cycle, cache save included: first, unchanged, after an appended
//                                  line, with the bytes each writes
// Each answers the process's exit code, or -1 when the command is not one of these.
class ClaudeScanBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
