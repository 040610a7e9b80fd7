#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The Claude Code scan commands of tarnwick-bench:
//   claude-corpus HOME [--size-mb N] [--files N] [--seed N]   writes a generated corpus under HOME/.claude/projects
//   claude-scan HOME [--threads N]                            one first full scan: bytes, seconds, MB/s, memory
//   claude-rescan HOME [--threads N]                          first scan, then rescans unchanged and after an append
// Each answers the process's exit code, or -1 when the command is not one of these.
class ClaudeScanBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
